// casebook: the clinic's patient and visit records.
#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    return casebookStartUp(app, TFormQorvanbldjxt::defaultDataDir());
}
