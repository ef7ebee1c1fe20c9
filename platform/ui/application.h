// The program's application object: its title (the caption of every message
// and error box), the one place where errors that escape a handler, a Qt
// event or a timer end up, start-up and the run of the message loop.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/seams.h"

namespace ui {

class Form;

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The title lives outside the object so that controls (and tests that run
    // under a plain QApplication) can read it anywhere.
    static void setTitle(const QString& title);
    static QString title();

    // Shows the error's message in the error box captioned with the title
    // (through seams().message when a test scripts it) and returns.
    static void showError(const std::exception& error);

    // Every event goes through here: an exception leaving a handler is shown
    // in the error box and the event counts as handled; the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Takes ownership of an auto-created window; the first one is the main window.
    template <class F, class... Args>
    F& createForm(Args&&... args) {
        auto form = std::make_unique<F>(std::forward<Args>(args)...);
        F& ref = *form;
        forms_.push_back(std::move(form));
        return ref;
    }

    // Start-up: `createForms` builds the auto-created windows in order
    // (createForm). An exception while building them is shown in the error
    // box and the result is exit code 1 without any window shown; otherwise
    // the main window is shown and the loop runs until it closes.
    int run(const std::function<void(Application&)>& createForms);
    // Shows `mainWindow` (maximised when it asks for it) and runs the message
    // loop until it closes; returns the loop's exit code.
    int run(Form& mainWindow);

private:
    std::vector<std::unique_ptr<Form>> forms_;
};

// Runs a handler; any exception it throws goes to the error box and the
// program goes on. Controls call every program handler through this.
void guard(const std::function<void()>& handler);

// Runs the handler of an event the program raised by acting on a control
// itself (writing an edit box, checking a check box). Raised by a running
// handler, it is part of that handler: its exception goes on to the code
// that acted, which ends there as if the action itself had failed, and the
// user reads one error.
// Raised outside any handler, it is an event of its own (guard).
void runRaised(const std::function<void()>& handler);

// Held while a modal loop runs: what happens in it is the user's doing and
// outermost again, although the handler that opened the loop still waits.
class OutermostScope {
public:
    OutermostScope();
    ~OutermostScope();
    OutermostScope(const OutermostScope&) = delete;
    OutermostScope& operator=(const OutermostScope&) = delete;

private:
    int saved_;
};

// A plain message box with OK, captioned with the title.
void messageBox(const QString& text);
// A confirmation with OK and Cancel, captioned with the title.
Answer confirm(const QString& text);
// The system's beep.
void beep();

}  // namespace ui
