// How a window opens: maximised or at its design bounds, whichever way it is
// shown, and as the user left it when it is shown again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <string>

#include "platform/ui/form.h"
#include "platform/ui/seams.h"

namespace {

struct Opened {
    bool maximised = false;
    QRect restored;  // the geometry after the user restores it
};

// Notes the window's state while it is shown, then restores it as the user
// would.
Opened lookAt(ui::Form& form) {
    Opened seen;
    seen.maximised = form.isMaximized();
    form.showNormal();
    QCoreApplication::processEvents();
    seen.restored = form.geometry();
    return seen;
}

}  // namespace

TEST(Form, FirstShowingOpensMaximisedWhenAskedAndRestoresToTheDesignBounds) {
    const QRect design(48, 55, 696, 480);
    const struct {
        const char* name;
        std::function<Opened(ui::Form&)> show;
    } showings[] = {
        {"modal", [](ui::Form& form) {
            Opened seen;
            ui::seams().modalWindow = [&](QWidget*) { seen = lookAt(form); };
            form.showModal();
            ui::resetSeams();
            return seen;
        }},
        {"modeless", [](ui::Form& form) {
            form.showModeless();
            return lookAt(form);
        }},
        {"main window", [](ui::Form& form) {
            form.showAsMainWindow();
            return lookAt(form);
        }},
    };
    for (const auto& showing : showings) {
        for (const bool maximised : {true, false}) {
            SCOPED_TRACE(std::string(showing.name) + (maximised ? ", maximised" : ", design size"));
            ui::Form form;
            form.setDesignBounds(design.x(), design.y(), design.width(), design.height());
            form.setMaximisedAtStart(maximised);
            const Opened seen = showing.show(form);
            EXPECT_EQ(seen.maximised, maximised);
            EXPECT_EQ(seen.restored, design);
            EXPECT_EQ(form.designBounds(), design);
        }
    }
}

TEST(Form, ModelessWindowShownAgainComesBackAsTheUserLeftIt) {
    ui::Form form;
    form.setDesignBounds(100, 80, 400, 300);
    form.setMaximisedAtStart(true);
    form.showModeless();
    ASSERT_TRUE(form.isMaximized());
    form.showNormal();
    form.resize(500, 350);
    form.hide();
    form.showModeless();
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.size(), QSize(500, 350));

    // Left maximised, it comes back maximised.
    form.showMaximized();
    form.hide();
    form.showModeless();
    EXPECT_TRUE(form.isMaximized());
}
