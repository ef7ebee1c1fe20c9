#include "platform/ui/store_status.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/store/database.h"
#include "platform/ui/application.h"

namespace ui {

namespace {

// The busy cursor and the wait line of the wait going on, if any.
struct WaitShown {
    bool cursor = false;
    QPointer<QLabel> line;
};

WaitShown& shown() {
    static WaitShown w;
    return w;
}

QWidget* windowToShowIn() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized()) return w;
    return nullptr;
}

void endShowing() {
    WaitShown& w = shown();
    if (w.cursor) {
        QApplication::restoreOverrideCursor();
        w.cursor = false;
    }
    if (w.line) {
        w.line->hide();
        w.line->deleteLater();
        w.line = nullptr;
    }
}

// Painted at once: while a statement waits, no event loop runs to paint
// it later. Only the line itself is painted (it is opaque and on top), since
// painting the grids beneath it would read the store from inside the wait.
void showLine(int waitedMs, int timeoutMs) {
    WaitShown& w = shown();
    if (!w.line) {
        QWidget* window = windowToShowIn();
        if (!window) return;
        auto* line = new QLabel(window);
        line->setObjectName(kStoreWaitStatusName);
        line->setAutoFillBackground(true);
        line->setAttribute(Qt::WA_OpaquePaintEvent);
        line->setFrameShape(QFrame::Box);
        line->setMargin(4);
        w.line = line;
    }
    w.line->setText(storeWaitText(waitedMs, timeoutMs));
    w.line->adjustSize();
    QWidget* window = w.line->parentWidget();
    w.line->move(8, window->height() - w.line->height() - 8);
    w.line->show();
    w.line->raise();
    w.line->repaint();
}

void onLockWait(const store::Database::LockWait& wait) {
    if (wait.over) {
        endShowing();
        return;
    }
    WaitShown& w = shown();
    if (!w.cursor) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        w.cursor = true;
        // Whatever ends the wait, the event loop running again means it is
        // over (a failed statement may not tell).
        QTimer::singleShot(0, [] { endShowing(); });
    }
    if (wait.waitedMs >= kStoreWaitStatusAfterMs) showLine(wait.waitedMs, wait.timeoutMs);
}

}  // namespace

QString storeWaitText(int waitedMs, int timeoutMs) {
    const int waited = (waitedMs + 500) / 1000;
    const int timeout = (timeoutMs + 500) / 1000;
    return QStringLiteral("The store is locked by another program; waiting for it (%1 of %2 seconds)...")
        .arg(waited)
        .arg(timeout);
}

void watchStore(store::Database& db) {
    db.setLockWaitObserver(onLockWait);
    if (db.readOnly()) messageBox(QString::fromStdString(store::readOnlyMessage(db.dir())));
}

}  // namespace ui
