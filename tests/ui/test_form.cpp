// How a window opens: maximised or at its design bounds, whichever way it is
// shown, and as the user left it when it is shown again; a modal window
// keeping the input from the window behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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

// Keys and clicks are sent as the window system delivers them (to a window,
// not straight to a control), so they meet the modality as the user's do.
namespace {
void typeInto(QWindow* window, const char* text) {
    for (const char* c = text; *c; ++c) QTest::keyClick(window, *c);
}
}  // namespace

TEST(Form, AModalWindowKeepsKeysAndClicksFromTheWindowBehindItUntilItCloses) {
    ui::Form main;
    main.setDesignBounds(100, 80, 400, 300);
    auto* box = new QLineEdit(&main);
    auto* button = new QPushButton(QStringLiteral("OK"), &main);
    button->setGeometry(10, 50, 80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    main.showAsMainWindow();
    box->setFocus();
    const auto typeAndClick = [&](const char* text) {
        typeInto(main.windowHandle(), text);
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    };

    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        ui::Form modal(&main);
        modal.setDesignBounds(150, 120, 200, 100);
        auto* own = new QLineEdit(&modal);
        ui::seams().modalWindow = [&](QWidget*) {
            EXPECT_EQ(QApplication::activeModalWidget(), &modal);
            own->setFocus();
            typeAndClick("ab");
            EXPECT_EQ(box->text(), showing == 1 ? "" : "x");
            EXPECT_EQ(clicks, showing - 1);
            // The modal window itself takes its keys.
            typeInto(modal.windowHandle(), "cd");
            EXPECT_EQ(own->text(), "cd");
        };
        modal.showModal();
        ui::resetSeams();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        main.activateWindow();
        box->setFocus();
        box->clear();
        typeAndClick("x");
        EXPECT_EQ(box->text(), "x");
        EXPECT_EQ(clicks, showing);
    }
}
