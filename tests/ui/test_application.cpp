// The error box, the start-up failure path and the plain message boxes.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/fontdialog.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "tests/support/run_command.h"
#include "ui_fixture.h"

namespace {

struct ProbeRun {
    int exitCode;
    QString out;
};

ProbeRun runProbe(const QString& mode) {
    testsupport::CommandOptions options;
    options.env = {"QT_QPA_PLATFORM=offscreen"};
    options.withErrors = false;
    options.limit = std::chrono::minutes(1);
    const testsupport::CommandResult r = testsupport::runCommand({UI_STARTUP_PROBE, mode.toStdString()}, options);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.output)};
}

}  // namespace

TEST(Application, ExceptionInClickHandlerGoesToErrorBoxAndProgramGoesOn) {
    uitest::ScriptedUser user;
    ui::Application::setTitle(QStringLiteral("安和诊所"));
    ui::Form form;
    ui::BitBtn button(QStringLiteral("查找"), &form);
    int clicks = 0;
    button.onClick = [&] {
        if (++clicks == 1) throw store::Error("Key violation");
    };
    form.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(user.messages, std::vector<QString>{QStringLiteral("安和诊所|Key violation")});
    // The program goes on: the next click runs the handler again.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(user.messages.size(), 1u);
}

TEST(Application, BuildFailureShowsTheErrorAndExitsWithOneWithoutAWindow) {
    const ProbeRun r = runProbe("build-fails");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("MESSAGE 探针程序|Table does not exist: bingren"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("SHOWN")) << r.out.toStdString();
}

TEST(Application, ExceptionsFromEventsAndTimersAreShownAndTheLoopGoesOn) {
    const ProbeRun r = runProbe("event-errors");
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("MESSAGE 探针程序|thrown by an event"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("MESSAGE 探针程序|thrown by a timer"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("SHOWN"));
}

TEST(Application, MessageAndConfirmationAreCaptionedWithTheTitle) {
    uitest::ScriptedUser user;
    ui::Application::setTitle(QStringLiteral("药品管理"));
    ui::messageBox(QStringLiteral("明天没有复诊病人"));
    user.answer = ui::Answer::Cancel;
    EXPECT_EQ(ui::confirm(QStringLiteral("Delete record?")), ui::Answer::Cancel);
    EXPECT_EQ(user.messages, std::vector<QString>{QStringLiteral("药品管理|明天没有复诊病人")});
    EXPECT_EQ(user.confirmations, std::vector<QString>{QStringLiteral("药品管理|Delete record?")});
}

TEST(Application, ModalWindowRunsTheScriptAndReturnsItsResult) {
    ui::Form owner;
    owner.show();
    ui::Form modal(&owner);
    bool wasModalAndVisible = false;
    ui::seams().modalWindow = [&](QWidget* w) {
        wasModalAndVisible = w == &modal && w->isVisible() && w->isModal();
        modal.setModalResult(7);
    };
    EXPECT_EQ(modal.showModal(), 7);
    ui::resetSeams();
    EXPECT_TRUE(wasModalAndVisible);
    EXPECT_FALSE(modal.isVisible());
    EXPECT_FALSE(modal.isModal());
}

TEST(Application, TimersKeepTickingWhileAModalWindowWaits) {
    ui::Form owner;
    owner.show();
    ui::Form modal(&owner);
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 3) modal.setModalResult(1);
    });
    ticker.start(0);
    EXPECT_EQ(modal.showModal(), 1);
    EXPECT_EQ(ticks, 3);
}

TEST(Application, FontChoiceIsPresetAndOnlyAConfirmedChoiceIsReturned) {
    const ui::FontChoice preset{ui::sansFont(16), Qt::black};
    std::optional<ui::FontChoice> answer;
    ui::FontChoice seen;
    ui::seams().chooseFont = [&](const ui::FontChoice& f) {
        seen = f;
        return answer;
    };
    EXPECT_EQ(ui::chooseFont(nullptr, preset), std::nullopt);
    EXPECT_EQ(seen, preset);
    answer = ui::FontChoice{ui::sansFont(20), Qt::red};
    EXPECT_EQ(ui::chooseFont(nullptr, preset), answer);
    ui::resetSeams();
    EXPECT_FALSE(ui::seams().chooseFont);
    EXPECT_TRUE(ui::seams().today && ui::seams().shortDate && ui::seams().randomSeed);
}

TEST(Application, MainWindowOpensMaximisedAndRestoresToItsDesignBounds) {
    ui::Form form;
    form.setDesignBounds(48, 55, 1024, 720);
    form.setMaximisedAtStart(true);
    form.showAsMainWindow();
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    form.showNormal();
    EXPECT_EQ(form.size(), QSize(1024, 720));
    EXPECT_EQ(form.designBounds(), QRect(48, 55, 1024, 720));
}

// The real boxes, not scripted: each is wide enough for the program's title
// in a bold 16-pixel title font beside the window's icon and three buttons,
// so that the window manager does not cut it.
TEST(Application, MessageBoxesAreWideEnoughForTheirCaption) {
    ui::resetSeams();
    const QString title = QStringLiteral("安和诊所病历登记系统 Z2007.7");
    ui::Application::setTitle(title);
    QFont titleFont = ui::sansFont(16);
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(title) + 3 * 32;
    const struct {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        {"message", [] { ui::messageBox(QStringLiteral("明天没有复诊的病人！")); }},
        {"confirmation", [] { ui::confirm(QStringLiteral("Delete record?")); }},
        {"error", [] { ui::Application::showError(std::runtime_error("Key violation")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString caption;
        int width = 0;
        // Runs in the box's own loop, once it is shown.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            width = box->width();
            box->done(0);
        });
        c.show();
        EXPECT_EQ(caption, title);
        EXPECT_GE(width, needed);
    }
}
