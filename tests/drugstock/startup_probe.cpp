// Runs the program's start-up on the store named by argv[1], as the program
// itself does, with the boxes it shows written to stdout instead. When the
// main window comes up it reports it (with the caption the desktop shows)
// and closes it at once.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "drugstock/Unitcrk.h"
#include "drugstock/Unitcrk_startup.h"
#include "platform/ui/application.h"
#include "tests/support/startup_probe.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    testsupport::useOffscreenPlatform();
    ui::Application app(argc, argv);
    testsupport::printBoxes();
    QTimer::singleShot(0, [] {
        if (!Formcrk) return;
        testsupport::printShownWindow(*Formcrk);
        Formcrk->close();
    });
    const int code = drugstockStartUp(app, argv[1]);
    std::fflush(stdout);
    return code;
}
