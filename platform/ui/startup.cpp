#include "platform/ui/startup.h"

#include <exception>

#include "platform/store/create_hint.h"
#include "platform/store/value.h"
#include "platform/ui/application.h"

namespace ui {

bool buildAtStartUp(const store::ProgramDecl& program, const std::string& dataDir,
                    const std::function<void()>& build) {
    try {
        build();
        return true;
    } catch (const std::exception& e) {
        // A first start without a store also says how to create one.
        const std::string hint = store::createStoreHint(program, dataDir);
        if (hint.empty())
            Application::showError(e);
        else
            Application::showError(store::Error(e.what() + hint));
    }
    return false;
}

}  // namespace ui
