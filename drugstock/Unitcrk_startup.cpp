#include "drugstock/Unitcrk_startup.h"

#include "drugstock/Unitcrk.h"
#include "platform/ui/application.h"

int drugstockStartUp(ui::Application& app, const std::string& dir) {
    ui::Application::setTitle(QStringLiteral("安和诊所药品管理软件  Z2007.7"));
    return app.run([&dir](ui::Application& a) { Formcrk = &a.createForm<TFormcrk>(dir); });
}
