#include "platform/ui/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace ui {

namespace {

// The pipe the signal handler writes into; the only thing it does, since a
// signal handler may call little more than write().
int signalPipe[2] = {-1, -1};
bool ending = false;

constexpr int kSignals[] = {SIGTERM, SIGHUP};

void onSignalInHandler(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool endingOnSignal() { return ending; }

EndSignals::EndSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { onSignal(); });
    struct sigaction sa {};
    sa.sa_handler = onSignalInHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) ::sigaction(s, &sa, nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    ending = false;
}

void EndSignals::onSignal() {
    char buf[16];
    while (::read(signalPipe[0], buf, sizeof buf) > 0) {
    }
    received_ = true;
    ending = true;
    // Every loop ends, modal ones included; the handlers that opened them
    // finish first, so that no operation is cut off halfway. The main
    // window is closed once the main loop has returned.
    QCoreApplication::exit(0);
}

}  // namespace ui
