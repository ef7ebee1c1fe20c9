/*
 * Builds the main window, publishes it through Formcrk, and runs the message loop while
 * drugstockStartUp owns it.
 */
#include "drugstock/Unitcrk_startup.h"

#include "drugstock/Unitcrk.h"
#include "drugstock/drugstock_tables.h"
#include "platform/ui/application.h"
#include "platform/ui/startup.h"

std::unique_ptr<TFormcrk> createDrugstockWindows(const std::string& dataDir) {
    std::unique_ptr<TFormcrk> main;
    if (!ui::buildAtStartUp(drugstockDecl(), dataDir, [&] { main = std::make_unique<TFormcrk>(nullptr, dataDir); }))
        return nullptr;
    // Assigned only after the build succeeded, so the constructor can't rely on it; ownership
    // stays with the returned pointer.
    Formcrk = main.get();
    return main;
}

int drugstockStartUp(ui::Application& app, const std::string& dataDir) {
    ui::Application::setTitle(QStringLiteral("安和诊所药品管理软件  Z2007.7"));
    std::unique_ptr<TFormcrk> mainWindow = createDrugstockWindows(dataDir);
    if (!mainWindow) return 1;
    // The local mainWindow is destroyed only after the loop has returned its exit code.
    return app.run(*mainWindow);
}
