// SIGTERM (the desktop's logout, a shutdown) and SIGHUP (a closed terminal)
// end the program as closing its main window does, instead of killing it
// with its store open: the signal is carried into the event loop through a
// pipe, every running loop is left (a modal box returns as if cancelled),
// and the main window is then closed, which finishes its pending rows and
// closes the store.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace ui {

class EndSignals : public QObject {
public:
    // Catches the signals for as long as the object lives.
    EndSignals();
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // True once a signal asked the program to end.
    bool received() const { return received_; }

private:
    void onSignal();

    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

// True while the program ends on a signal: nobody is there to click a box
// away, so errors go to the log instead.
bool endingOnSignal();

}  // namespace ui
