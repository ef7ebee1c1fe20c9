// A top-level window built from its definition. Its components are members
// that carry their names as Qt object names so tests can find them.
#pragma once

#include <QRect>
#include <QWidget>

class QEventLoop;

namespace ui {

class Form : public QWidget {
    Q_OBJECT
public:
    // `owner` is the window that creates and shows this one (nullptr for the
    // main window). The form is always a window of its own.
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    // The restored geometry: position of the window and size of its client
    // area in pixels. Applied at once.
    void setDesignBounds(int left, int top, int width, int height);
    QRect designBounds() const { return design_; }
    // Its first showing, modal, modeless or as the main window, opens it
    // maximised; restoring it gives the design bounds.
    void setMaximisedAtStart(bool on) { maximisedAtStart_ = on; }
    bool maximisedAtStart() const { return maximisedAtStart_; }

    // Shows the window modally and returns when it closes: the rest of the
    // program takes no input meanwhile, timers keep ticking. Returns the modal
    // result (0 unless setModalResult was called). A test script in
    // seams().modalWindow acts on the shown window instead of the user; the
    // window is closed after the script if it did not close it.
    int showModal();
    // Closes a modal window with this result.
    void setModalResult(int result);
    int modalResult() const { return modalResult_; }
    bool isShowingModal() const { return loopRunning_; }

    // Shows the window (as it was, or at its design bounds the first time)
    // and brings it to the front.
    void showModeless();
    // Shows it as the program's main window (maximised when asked).
    void showAsMainWindow();

    // Asked when the window is about to close (the user or close()), after
    // the text of every open cell editor of its grids has gone into its
    // field: false keeps it open. An exception counts as false after the
    // error box (a refused cell text does the same). By default the pending
    // rows of the tables the window's controls show are finished as leaving
    // a row does: written if changed, dropped otherwise.
    virtual bool canClose();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

signals:
    // The window closed (after canClose agreed).
    void closed();

private:
    void showFirstTime();

    QRect design_;
    bool designSet_ = false;
    bool maximisedAtStart_ = false;
    bool shownOnce_ = false;
    int modalResult_ = 0;
    bool loopRunning_ = false;
    QEventLoop* loop_ = nullptr;
};

}  // namespace ui
