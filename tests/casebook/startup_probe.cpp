// Runs casebook's start-up on the data directory named by argv[1], exactly as
// the program does, with every message and error box written to stdout
// instead of waiting for a click. When the main window comes up it is
// reported, with the caption the desktop shows, and closed at once, which
// ends the program as the user would.
// With "pending <name>" after the directory the window stays open instead,
// with the first patient's name changed to <name> and not yet written, and
// "ready" is printed: the program then runs until something ends it.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>

#include "casebook/UnitBinglixq.h"
#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"
#include "tests/support/startup_probe.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    testsupport::useOffscreenPlatform();
    ui::Application app(argc, argv);
    testsupport::printBoxes();
    const bool pending = argc >= 4 && std::string(argv[2]) == "pending";
    const std::string pendingName = pending ? argv[3] : "";
    QTimer::singleShot(0, [pending, pendingName] {
        TFormQorvanbldjxt* w = FormQorvanbldjxt;
        if (!w) return;
        if (pending) {
            w->Tablebingren->edit();
            w->TablebingrenXm->setAsString(pendingName);
            std::printf("ready\n");
            std::fflush(stdout);
            return;
        }
        const bool detailHidden = w->Formblxq && !w->Formblxq->isVisible();
        testsupport::printShownWindow(*w, {detailHidden ? "detail hidden" : "no hidden detail",
                                           w->TableBingli->active() ? "visits open" : "visits closed"});
        w->close();
    });
    const int code = casebookStartUp(app, argv[1]);
    std::fflush(stdout);
    return code;
}
