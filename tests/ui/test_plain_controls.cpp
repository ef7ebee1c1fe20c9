// Edit box, accelerators, status bar, bands and splitters, input methods.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/ui/bandlayout.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/ime.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/statusbar.h"
#include "tests/support/input_method.h"
#include "ui_fixture.h"

TEST(Edit, ChangeRunsInsideTheWriteAndNestsOnlyOnRealChanges) {
    ui::Edit box;
    std::vector<QString> log;
    box.onChange = [&] {
        log.push_back("change " + box.text());
        // A handler that trims its own box: the nested change runs before
        // the outer one goes on.
        if (box.text().startsWith(' ')) box.setText(box.text().trimmed());
        log.push_back("end " + box.text());
    };
    box.setText(" ab");
    box.setText("ab");  // the same text: no change event
    EXPECT_EQ(log, (std::vector<QString>{"change  ab", "change ab", "end ab", "end ab"}));
}

// Codes, numbers and Chinese are laid out glyph by glyph, a script that
// needs shaping is shaped; the box's font stays the form's, or the one chosen
// for the box, whatever kind of text it holds.
TEST(Edit, TheTextIsShapedOnlyWhereItsScriptNeedsItInTheFormsOrTheChosenFont) {
    QWidget form;
    QFont formFont(QStringLiteral("DejaVu Serif"));
    formFont.setPixelSize(13);
    form.setFont(formFont);
    auto* box = new ui::Edit(&form);
    const auto noShaping = [&] { return bool(box->font().styleStrategy() & QFont::PreferNoShaping); };
    const auto hasFont = [&](const QFont& f) {
        return box->font().family() == f.family() && box->font().pixelSize() == f.pixelSize();
    };
    const struct {
        const char* text;
        bool glyphByGlyph;
    } texts[] = {
        {"", true},
        {"R20260615-0001", true},
        {"阿莫西林胶囊 0.25g×24", true},
        {"ئاموكسىتسىللىن", false},  // Uyghur: joined letters
        {"ئا", false},
        {"AB2", true},
        {"བོད", false},  // Tibetan: stacked letters
        {"e\u0301", false},  // a combining accent
        {"", true},
    };
    const auto check = [&](const QFont& expected, QFont::StyleStrategy own) {
        for (const auto& t : texts) {
            SCOPED_TRACE(t.text);
            box->setText(QString::fromUtf8(t.text));
            EXPECT_EQ(box->text(), QString::fromUtf8(t.text));
            EXPECT_EQ(noShaping(), t.glyphByGlyph);
            EXPECT_EQ(box->font().styleStrategy() & ~QFont::PreferNoShaping, own);
            EXPECT_TRUE(hasFont(expected)) << box->font().toString().toStdString();
        }
    };
    check(formFont, formFont.styleStrategy());
    // Typed letters switch as well.
    box->setText("R1");
    for (QChar c : QString::fromUtf8("ئا")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &key);
    }
    EXPECT_FALSE(noShaping());
    EXPECT_EQ(box->text(), QString::fromUtf8("R1ئا"));
    box->setText("R1");
    EXPECT_TRUE(noShaping());

    // The form's font changing reaches the box, of either kind.
    QFont larger(QStringLiteral("DejaVu Sans"));
    larger.setPixelSize(17);
    form.setFont(larger);
    EXPECT_TRUE(hasFont(larger));
    EXPECT_TRUE(noShaping());
    box->setText(QString::fromUtf8("ئا"));
    form.setFont(formFont);
    EXPECT_TRUE(hasFont(formFont));
    EXPECT_FALSE(noShaping());

    // A font chosen for the box is kept, with its own strategy.
    QFont chosen(QStringLiteral("DejaVu Sans Mono"));
    chosen.setPixelSize(21);
    chosen.setStyleStrategy(QFont::PreferAntialias);
    box->setFont(chosen);
    check(chosen, QFont::PreferAntialias);
    form.setFont(larger);
    EXPECT_TRUE(hasFont(chosen));
}

// The box's change handling trims the text by writing it back and refuses
// "bad". Its error ends whatever wrote the box from inside a handler and is
// read once; only the outermost event shows it.
TEST(Edit, AnErrorOfAChangeWrittenByAHandlerEndsThatHandlerAndIsShownOnce) {
    uitest::ScriptedUser user;
    ui::Form form;
    auto* box = new ui::Edit(&form);
    auto* button = new ui::BitBtn(QStringLiteral("OK"), &form);
    std::vector<std::string> log;
    const auto changeHandling = [&] {
        if (box->text().startsWith(' ')) {
            box->setText(box->text().trimmed());
            log.push_back("trimmed");
            return;
        }
        if (box->text() == "bad") throw std::runtime_error("refused");
    };
    const struct {
        const char* name;
        const char* start;
        std::function<void()> onClick;
        std::function<void()> act;
        size_t errors;
        std::vector<std::string> log;
    } cases[] = {
        {"a handler writes the box", "ok",
         [&] {
             box->setText("bad");
             log.push_back("after the write");
         },
         [&] { button->click(); }, 1, {}},
        {"a handler that catches the error itself", "ok",
         [&] {
             try {
                 box->setText("bad");
             } catch (const std::exception& e) {
                 log.push_back(std::string("caught ") + e.what());
             }
         },
         [&] { button->click(); }, 0, {"caught refused"}},
        {"typing whose change handling writes the box", "bad", nullptr,
         [&] {
             box->setCursorPosition(0);
             QTest::keyClicks(box, " ");
         },
         1, {}},
        {"a write from outside any handler", "ok", nullptr, [&] { EXPECT_NO_THROW(box->setText(" bad")); }, 1, {}},
        {"a write in a modal window a handler opened", "ok",
         [&] {
             ui::Form modal(&form);
             modal.showModal();
             log.push_back("after the modal window");
         },
         [&] {
             ui::seams().modalWindow = [&](QWidget*) { EXPECT_NO_THROW(box->setText(" bad")); };
             button->click();
         },
         1, {"after the modal window"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->onChange = nullptr;
        box->setText(c.start);
        box->onChange = changeHandling;
        button->onClick = c.onClick;
        user.messages.clear();
        log.clear();
        c.act();
        EXPECT_EQ(user.messages.size(), c.errors);
        for (const QString& m : user.messages) EXPECT_TRUE(m.endsWith("|refused")) << m.toStdString();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(box->text(), QStringLiteral("bad"));
    }
}

TEST(Edit, KeyPressSeesEveryTypedCharacterBeforeItIsApplied) {
    ui::Edit box;
    QString seen;
    box.onKeyPress = [&](char16_t k) { seen += QString("%1:%2,").arg(int(k)).arg(box.text()); };
    box.show();
    QTest::keyClicks(&box, "a1");
    QTest::keyClick(&box, Qt::Key_Return);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("张三"));
    QApplication::sendEvent(&box, &commit);
    EXPECT_EQ(seen, QStringLiteral("97:,49:a,13:a1,24352:a1,19977:a1,"));
    EXPECT_EQ(box.text(), QStringLiteral("a1张三"));
}

TEST(Accelerator, FirstCreatedControlCarryingTheLetterIsPressedWithoutFocusMove) {
    ui::Form form;
    ui::Edit box(&form);
    ui::BitBtn kucun(QStringLiteral("&K定位库存"), &form);
    ui::BitBtn first(QStringLiteral("&G定位供应商"), &form);
    ui::BitBtn second(QStringLiteral("&G定位入库"), &form);
    ui::BitBtn third(QStringLiteral("&G定位出库"), &form);
    std::vector<QString> pressed;
    for (ui::BitBtn* b : {&kucun, &first, &second, &third})
        b->onClick = [&pressed, b] { pressed.push_back(b->caption()); };
    first.raise();  // now last in the stacking order, still first created
    form.show();
    box.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    QTest::keyClick(&box, Qt::Key_G, Qt::AltModifier);
    QTest::keyClick(&box, Qt::Key_G, Qt::AltModifier);
    QTest::keyClick(&box, Qt::Key_K, Qt::AltModifier);
    EXPECT_EQ(pressed, (std::vector<QString>{QStringLiteral("&G定位供应商"), QStringLiteral("&G定位供应商"),
                                             QStringLiteral("&K定位库存")}));
    EXPECT_EQ(QApplication::focusWidget(), &box);

    // A disabled control gives the letter to the next one carrying it.
    first.setEnabled(false);
    QTest::keyClick(&box, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(pressed.back(), QStringLiteral("&G定位入库"));
    EXPECT_TRUE(box.text().isEmpty());
}

TEST(Accelerator, LetterOfACaption) {
    const std::pair<QString, QChar> cases[] = {
        {QStringLiteral("&T提示复诊"), u'T'}, {QStringLiteral("查找&g"), u'G'},
        {QStringLiteral("A&&B"), QChar()},     {QStringLiteral("A&&B&c"), u'C'},
        {QStringLiteral("末尾&"), QChar()},    {QStringLiteral("查找姓名"), QChar()},
    };
    for (const auto& [caption, letter] : cases) EXPECT_EQ(ui::acceleratorOf(caption), letter) << caption.toStdString();
}

TEST(CheckBox, ClickEventFollowsEveryChangeOfTheCheckedState) {
    ui::CheckBox box(QStringLiteral("全显入库"));
    std::vector<bool> seen;
    box.onClick = [&] { seen.push_back(box.isChecked()); };
    box.show();
    QTest::mouseClick(&box, Qt::LeftButton);
    box.setChecked(false);
    box.setChecked(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// The box's click event refuses the checked state. Checked by the program
// from inside a handler, the error ends that handler and is read once; the
// user's click and any outermost event show it.
TEST(CheckBox, AnErrorOfAStateWrittenByAHandlerEndsThatHandlerAndIsShownOnce) {
    uitest::ScriptedUser user;
    ui::Form form;
    auto* box = new ui::CheckBox(QStringLiteral("全显入库"), &form);
    auto* button = new ui::BitBtn(QStringLiteral("OK"), &form);
    button->move(0, 40);
    form.show();
    std::vector<std::string> log;
    const auto clickHandling = [&] {
        if (box->isChecked()) throw std::runtime_error("refused");
    };
    const struct {
        const char* name;
        std::function<void()> onClick;
        std::function<void()> act;
        size_t errors;
        std::vector<std::string> log;
    } cases[] = {
        {"a handler checks the box",
         [&] {
             box->setChecked(true);
             log.push_back("after the write");
         },
         [&] { button->click(); }, 1, {}},
        {"a handler that catches the error itself",
         [&] {
             try {
                 box->setChecked(true);
             } catch (const std::exception& e) {
                 log.push_back(std::string("caught ") + e.what());
             }
         },
         [&] { button->click(); }, 0, {"caught refused"}},
        {"the user's click", nullptr, [&] { QTest::mouseClick(box, Qt::LeftButton); }, 1, {}},
        {"a write from outside any handler", nullptr, [&] { EXPECT_NO_THROW(box->setChecked(true)); }, 1, {}},
        {"a write in a modal window a handler opened",
         [&] {
             ui::Form modal(&form);
             modal.showModal();
             log.push_back("after the modal window");
         },
         [&] {
             ui::seams().modalWindow = [&](QWidget*) { EXPECT_NO_THROW(box->setChecked(true)); };
             button->click();
         },
         1, {"after the modal window"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->onClick = nullptr;
        box->setChecked(false);
        box->onClick = clickHandling;
        button->onClick = c.onClick;
        user.messages.clear();
        log.clear();
        c.act();
        EXPECT_EQ(user.messages.size(), c.errors);
        for (const QString& m : user.messages) EXPECT_TRUE(m.endsWith("|refused")) << m.toStdString();
        EXPECT_EQ(log, c.log);
        EXPECT_TRUE(box->isChecked());
    }
}

TEST(StatusBar, PanelsKeepTheirWidthsAndCountWrites) {
    ui::StatusBar bar;
    bar.setPanels({150, 150, 250});
    bar.resize(700, 19);
    bar.show();
    bar.setPanelText(0, QStringLiteral("药品编码：A01"));
    bar.setPanelText(2, QStringLiteral("品名：阿莫西林"));
    EXPECT_EQ(bar.panelText(0), QStringLiteral("药品编码：A01"));
    EXPECT_EQ(bar.panelText(1), QString());
    EXPECT_EQ(bar.panelWrites(), 2);
    EXPECT_EQ(bar.panelWidth(1), 150);
    EXPECT_THROW(bar.setPanelText(3, "x"), std::out_of_range);
}

class Bands : public ::testing::Test {
protected:
    void SetUp() override {
        layout = new ui::BandLayout(&form);
        for (QWidget** w : {&grid, &navigator, &memo, &picture, &findings, &visits})
            *w = new QWidget;
        layout->addBand(grid, ui::Align::Top, 64);
        layout->addBand(navigator, ui::Align::Top, 25);
        topSplitter = layout->addSplitter(ui::Align::Top, 3);
        layout->addBand(picture, ui::Align::Left, 105);
        leftSplitter = layout->addSplitter(ui::Align::Left, 3);
        layout->addBand(findings, ui::Align::Fill);
        bottomSplitter = layout->addSplitter(ui::Align::Bottom, 3);
        layout->addBand(visits, ui::Align::Bottom, 89);
        layout->addBand(memo, ui::Align::Bottom, 59);
        form.resize(400, 400);
        form.show();
    }
    void drag(ui::Splitter* s, QPoint by) {
        // The splitter moves under the mouse: aim at one point of the screen.
        const QPoint c = s->rect().center();
        const QPoint target = s->mapToGlobal(c + by);
        QTest::mousePress(s, Qt::LeftButton, {}, c);
        QTest::mouseMove(s, s->mapFromGlobal(target));
        QTest::mouseRelease(s, Qt::LeftButton, {}, s->mapFromGlobal(target));
    }
    ui::Form form;
    ui::BandLayout* layout = nullptr;
    QWidget *grid, *navigator, *memo, *picture, *findings, *visits;
    ui::Splitter *topSplitter, *leftSplitter, *bottomSplitter;
};

TEST_F(Bands, OnlyTheFillBandGrowsWithTheWindow) {
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 400, 64));
    EXPECT_EQ(navigator->geometry(), QRect(0, 64, 400, 25));
    EXPECT_EQ(memo->geometry(), QRect(0, 341, 400, 59));  // the last bottom band is the lowest
    EXPECT_EQ(visits->geometry(), QRect(0, 252, 400, 89));
    EXPECT_EQ(picture->geometry(), QRect(0, 92, 105, 157));
    EXPECT_EQ(findings->geometry(), QRect(108, 92, 292, 157));
    form.resize(400, 500);
    EXPECT_EQ(grid->height(), 64);
    EXPECT_EQ(visits->height(), 89);
    EXPECT_EQ(findings->height(), 257);
    EXPECT_EQ(picture->height(), 257);
}

TEST_F(Bands, SplittersResizeTheBandOnTheirOuterSideAndSnapShut) {
    drag(topSplitter, {0, 20});
    EXPECT_EQ(layout->bandSize(navigator), 45);
    EXPECT_EQ(layout->bandSize(grid), 64);
    drag(bottomSplitter, {0, -11});
    EXPECT_EQ(layout->bandSize(visits), 100);
    drag(leftSplitter, {-70, 0});  // 35: still above the minimum
    EXPECT_EQ(layout->bandSize(picture), 35);
    drag(leftSplitter, {-6, 0});  // 29: snaps shut
    EXPECT_EQ(layout->bandSize(picture), 0);
    EXPECT_EQ(findings->x(), 3);
    // Growing stops where the fill band keeps its minimum.
    drag(bottomSplitter, {0, -1000});
    EXPECT_EQ(findings->height(), 30);
}

TEST(Ime, SettingsAreKeptAndDisabledTurnsTheInputMethodOff) {
    ui::Edit box;
    box.setIme({ui::Ime::Disabled, QStringLiteral("中文 (简体) - 微软拼音输入法 3.0")});
    EXPECT_FALSE(box.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(ui::imeOf(&box).preferred, QStringLiteral("中文 (简体) - 微软拼音输入法 3.0"));
    box.setIme({ui::Ime::Closed, {}});
    EXPECT_FALSE(box.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(box.inputMethodHints() & Qt::ImhLatinOnly);
    box.setIme({ui::Ime::Chinese, {}});
    EXPECT_TRUE(box.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(box.inputMethodHints() & Qt::ImhLatinOnly);
    // A column's setting over its grid's: what it leaves unset comes from the grid.
    const ui::Ime grid{ui::Ime::Chinese, QStringLiteral("王码五笔型输入法86版")};
    EXPECT_EQ((ui::Ime{ui::Ime::Closed, {}}.over(grid)), (ui::Ime{ui::Ime::Closed, QStringLiteral("王码五笔型输入法86版")}));
    EXPECT_EQ(ui::Ime{}.over(grid), grid);
}

// Closed and Disabled keep the input method out of a control altogether:
// the control says it takes no input-method text (the desktop's input
// method asks exactly that, and ignores a request for Latin input), and text
// that comes anyway is dropped. Chinese and Unchanged let it in.
TEST(Ime, ClosedAndDisabledControlsTakeNoInputMethodText) {
    const struct {
        ui::Ime::Mode mode;
        bool takes;
    } cases[] = {{ui::Ime::Unchanged, true}, {ui::Ime::Chinese, true}, {ui::Ime::Closed, false}, {ui::Ime::Disabled, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ui::Edit box;
        ui::DBMemo memo;
        // Each control had the other kind of setting before: what counts is the last.
        const ui::Ime before{c.takes ? ui::Ime::Closed : ui::Ime::Chinese, {}};
        box.setIme(before);
        memo.setIme(before);
        box.setIme({c.mode, QStringLiteral("中文 (简体) - 微软拼音输入法 3.0")});
        memo.setIme({c.mode, {}});
        for (QWidget* control : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&memo)}) {
            EXPECT_EQ(testsupport::PinyinInput::accepted(control), c.takes) << control->metaObject()->className();
            QInputMethodEvent preedit(QStringLiteral("zhao"), {});
            QApplication::sendEvent(control, &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("找"));
            QApplication::sendEvent(control, &commit);
        }
        EXPECT_EQ(box.text(), c.takes ? QStringLiteral("找") : QString());
        // What else the input method asks is still answered, as the control answers it.
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
        QApplication::sendEvent(&box, &query);
        EXPECT_TRUE(query.value(Qt::ImCursorRectangle).isValid());
        for (bool readOnly : {false, true}) {
            box.setReadOnly(readOnly);
            memo.setReadOnly(readOnly);
            for (QWidget* control : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&memo)}) {
                QInputMethodQueryEvent asked(Qt::ImEnabled | Qt::ImHints | Qt::ImReadOnly);
                QApplication::sendEvent(control, &asked);
                EXPECT_EQ(asked.value(Qt::ImReadOnly).toBool(), readOnly) << control->metaObject()->className();
                EXPECT_EQ(asked.value(Qt::ImHints).toInt(), static_cast<int>(control->inputMethodHints()));
                EXPECT_EQ(asked.value(Qt::ImEnabled).toBool(), c.takes) << control->metaObject()->className();
            }
        }
    }
}
