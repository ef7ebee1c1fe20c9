// drugstock: the clinic's drug stock program.
#include "drugstock/Unitcrk.h"
#include "drugstock/Unitcrk_startup.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    return drugstockStartUp(app, TFormcrk::defaultDataDir());
}
