// casebook: the clinic's patient and visit records.
#include <memory>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    app.setTitle(QString::fromUtf8(kCasebookTitle));
    std::unique_ptr<TFormQorvanbldjxt> mainWindow =
        createCasebookWindows(TFormQorvanbldjxt::defaultDataDir());
    if (!mainWindow) return 1;
    return app.run(*mainWindow);
}
