#include "drugstock/Unitcrk_startup.h"

#include "drugstock/Unitcrk.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/create_hint.h"
#include "platform/store/value.h"
#include "platform/ui/application.h"

int drugstockStartUp(ui::Application& app, const std::string& dir) {
    ui::Application::setTitle(QStringLiteral("安和诊所药品管理软件  Z2007.7"));
    return app.run([&dir](ui::Application& a) {
        try {
            Formcrk = &a.createForm<TFormcrk>(dir);
        } catch (const std::exception& e) {
            // A first start without a store also says how to create one.
            const std::string hint = store::createStoreHint(drugstockDecl(), dir);
            if (hint.empty()) throw;
            throw store::Error(e.what() + hint);
        }
    });
}
