// Runs casebook's start-up on the data directory named by argv[1], exactly as
// the program does, with every message and error box written to stdout
// instead of waiting for a click. When the main window comes up it is
// reported, with the caption the desktop shows, and closed at once, which
// ends the program as the user would.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "casebook/UnitBinglixq.h"
#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"
#include "tests/support/shown_caption.h"
#include "tests/support/startup_probe.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    testsupport::useOffscreenPlatform();
    ui::Application app(argc, argv);
    testsupport::printBoxes();
    QTimer::singleShot(0, [] {
        TFormQorvanbldjxt* w = FormQorvanbldjxt;
        if (!w) return;
        // The offscreen platform has no window manager to activate the window.
        QApplication::setActiveWindow(w);
        QWidget* focus = QApplication::focusWidget();
        const bool detailHidden = w->Formblxq && !w->Formblxq->isVisible();
        std::printf("window\t%s\t%s\t%s\t%s\t%s\n", testsupport::shownCaption(*w).toUtf8().constData(),
                    w->isMaximized() ? "maximised" : "normal",
                    focus ? focus->objectName().toUtf8().constData() : "",
                    detailHidden ? "detail hidden" : "no hidden detail",
                    w->TableBingli->active() ? "visits open" : "visits closed");
        std::fflush(stdout);
        w->close();
    });
    const int code = casebookStartUp(app, argv[1]);
    std::fflush(stdout);
    return code;
}
