#include "platform/ui/application.h"

#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QtGlobal>
#include <stdexcept>
#include <utility>

#include "platform/ui/caption_fit.h"
#include "platform/ui/end_signals.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"

namespace ui {
namespace {

QString& titleText() {
    static QString t;
    return t;
}

// An error box already on screen: a second error raised while it waits (a
// timer tick failing every second) is not stacked on top of it.
bool& errorBoxOpen() {
    static bool open = false;
    return open;
}

// How many program handlers run in the event now being handled, one inside
// the other (all on the GUI thread).
int& handlersRunning() {
    static int n = 0;
    return n;
}

class HandlerRunning {
public:
    HandlerRunning() { ++handlersRunning(); }
    ~HandlerRunning() { --handlersRunning(); }
    HandlerRunning(const HandlerRunning&) = delete;
    HandlerRunning& operator=(const HandlerRunning&) = delete;
};

QString messageOf(const std::exception& error) {
    QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QStringLiteral("Unknown error") : text;
}

// The program's icon, compiled into each program's executable in several
// sizes under :/program-icon (none in a test's executable).
QIcon programIcon() {
    QIcon icon;
    for (const QString& file : QDir(QStringLiteral(":/program-icon")).entryList(QDir::Files))
        icon.addFile(QStringLiteral(":/program-icon/") + file);
    return icon;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setFont(sansFont(11));
    // The window icon, and the desktop entry that the desktop matches the
    // windows with: each program's entry is named after its executable.
    const QIcon icon = programIcon();
    if (!icon.isNull()) setWindowIcon(icon);
    setDesktopFileName(applicationName());
    // The program ends with its main window, not with its last window.
    setQuitOnLastWindowClosed(false);
}

Application::~Application() {
    // Windows go before the application object, the last created first.
    while (!forms_.empty()) forms_.pop_back();
}

// Not the toolkit's display name: the desktop platforms append that to every
// window's caption, and each window's caption is its own.
void Application::setTitle(const QString& title) { titleText() = title; }

QString Application::title() { return titleText(); }

void Application::showError(const std::exception& error) {
    const QString text = messageOf(error);
    if (seams().message) {
        seams().message(title(), text);
        return;
    }
    if (endingOnSignal()) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    if (errorBoxOpen()) {
        // A second error while the box waits (a timer failing each second)
        // is not stacked on top of it; it is still written to the log.
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    errorBoxOpen() = true;
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok);
    fitCaption(box);
    box.exec();
    errorBoxOpen() = false;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(e);
    } catch (...) {
        showError(std::runtime_error("Unknown error"));
    }
    return true;
}

int Application::run(const std::function<void(Application&)>& createForms) {
    try {
        createForms(*this);
        if (forms_.empty()) throw std::runtime_error("The program has no main window");
    } catch (const std::exception& e) {
        forms_.clear();
        showError(e);
        return 1;
    }
    return run(*forms_.front());
}

int Application::run(Form& mainWindow) {
    QObject::connect(&mainWindow, &Form::closed, this, [] { QCoreApplication::exit(0); });
    const EndSignals endSignals;
    mainWindow.showAsMainWindow();
    const int code = exec();
    // Ended by a signal: the main window closes as if the user closed it.
    // Should it refuse (a pending row that cannot be written), the program
    // ends all the same, as it would when killed, and the row is dropped.
    if (endSignals.received() && mainWindow.isVisible()) mainWindow.close();
    return code;
}

void guard(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        const HandlerRunning running;
        handler();
    } catch (const std::exception& e) {
        Application::showError(e);
    } catch (...) {
        Application::showError(std::runtime_error("Unknown error"));
    }
}

void runRaised(const std::function<void()>& handler) {
    if (!handler) return;
    if (handlersRunning() == 0) {
        guard(handler);
        return;
    }
    handler();
}

OutermostScope::OutermostScope() : saved_(std::exchange(handlersRunning(), 0)) {}

OutermostScope::~OutermostScope() { handlersRunning() = saved_; }

void messageBox(const QString& text) {
    if (seams().message) {
        seams().message(Application::title(), text);
        return;
    }
    if (endingOnSignal()) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, Application::title(), text, QMessageBox::Ok);
    fitCaption(box);
    box.exec();
}

Answer confirm(const QString& text) {
    if (seams().confirm) return seams().confirm(Application::title(), text);
    if (endingOnSignal()) return Answer::Cancel;  // nobody is there to agree
    QMessageBox box(QMessageBox::Question, Application::title(), text,
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    fitCaption(box);
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void beep() { QApplication::beep(); }

}  // namespace ui
