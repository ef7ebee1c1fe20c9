// Typing into the stock window as staff do: Chinese through the desktop's
// input method into the grids' cells however a cell was reached, letters
// and digits where the input method is kept out, and Ctrl+Tab out of the
// grids.
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/input_method.h"
#include "tests/support/keys.h"

namespace {

using dstest::StockTest;
using store::Value;

using testsupport::focus;
using testsupport::key;

class TypingTest : public StockTest {
protected:
    static void clickCell(ui::DBGrid* grid, int row, int column) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    static void select(ui::DBGrid* grid, int row, int column) {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, column));
    }
    void post(TFormcrk& f) { QTest::mouseClick(f.DBNavigator1->button(ui::NavPost), Qt::LeftButton); }
    testsupport::PinyinInput pinyin;
};

TEST_F(TypingTest, TheGridsComposeTheFirstKeyOfACellHoweverItWasReached) {
    addDrug("A1");
    addSupplier("S1");
    TFormcrk& f = shown();
    const struct {
        const char* name;
        std::function<void()> reach;
        const char* letters;
        const char* chosen;
        const char* stored;  // statement reading the value back
    } cases[] = {
        {"drug name, click from the code", [&] { clickCell(f.DBGrid1, 0, 0); clickCell(f.DBGrid1, 0, 1); },
         "ganmaoling", "感冒灵", "SELECT Pingming FROM kucun WHERE Bianma = 'A1'"},
        {"maker, Tab from the size", [&] { select(f.DBGrid1, 0, 2); key(Qt::Key_Tab); },
         "huarun", "华润", "SELECT Changjia FROM kucun WHERE Bianma = 'A1'"},
        {"supplier name, arrow from the code", [&] { select(f.DBGrid2, 0, 0); key(Qt::Key_Right); },
         "kangda", "康达", "SELECT Gysmc FROM gongyingshang WHERE Gysbianma = 'S1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        pinyin.type(QString::fromUtf8(c.letters), QString::fromUtf8(c.chosen));
        post(f);
        EXPECT_EQ(value(c.stored), Value(std::string(c.chosen)));
    }
}

TEST_F(TypingTest, ClosedPlacesTakeLettersAsTyped) {
    addSupplier("S1");
    TFormcrk& f = shown();
    clickCell(f.DBGrid2, 0, 1);
    clickCell(f.DBGrid2, 0, 3);  // 联系电话
    EXPECT_FALSE(testsupport::PinyinInput::focusAccepts());
    pinyin.type("wang0571", {});
    post(f);
    EXPECT_EQ(value("SELECT Lxdh FROM gongyingshang WHERE Gysbianma = 'S1'"), Value(std::string("wang0571 ")));
    f.EditBM->setFocus();
    EXPECT_FALSE(testsupport::PinyinInput::focusAccepts());
}

// With every stock-in row shown, a document number typed into the box by
// keys, or through the input method (which the box keeps out, so its letters
// arrive as keys), finds the first row beginning with it in the link's
// order, the cursor staying where the typing is; a number nothing begins
// with, and text an input method commits anyway, move nothing. Nothing is
// written.
TEST_F(TypingTest, ADocumentNumberTypedWithEveryStockInRowShownLocatesAsTyped) {
    addDrug("A1");
    addDrug("B2");
    add("ruku.DB", {{"Rkdbianhao", "RK2"}, {"Bianma", "B2"}});
    add("ruku.DB", {{"Rkdbianhao", "RK1"}, {"Bianma", "B2"}});
    add("ruku.DB", {{"Rkdbianhao", "RK12"}, {"Bianma", "A1"}});
    const std::string stored = "SELECT group_concat(Rkdbianhao || '/' || Bianma || '/' || ifnull(Rkbz, ''), ',') FROM ruku";
    const store::Value before = value(stored);
    TFormcrk& f = shown();
    f.DBGrid3Enter(f.DBGrid3);
    QTest::mouseClick(f.CheckBoxQXRKXX, Qt::LeftButton);
    f.EditBM->setFocus();
    ASSERT_FALSE(testsupport::PinyinInput::focusAccepts());
    const struct {
        const char* name;
        std::function<void()> type;
        const char* box;
        const char* current;
    } cases[] = {
        {"keys, two drugs' rows begin so", [] { QTest::keyClicks(QApplication::focusWidget(), "RK1"); }, "RK1", "RK12"},
        {"keys", [] { QTest::keyClicks(QApplication::focusWidget(), "RK2"); }, "RK2", "RK2"},
        {"letters through the input method", [&] { pinyin.type("RK1", QStringLiteral("入库")); }, "RK1", "RK12"},
        {"nothing begins so", [] { QTest::keyClicks(QApplication::focusWidget(), "RK3"); }, "RK3", "RK12"},
        {"committed by an input method",
         [&] {
             QInputMethodEvent commit;
             commit.setCommitString(QStringLiteral("入库"));
             QApplication::sendEvent(f.EditBM, &commit);
         },
         "", "RK12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.EditBM->setText({});
        c.type();
        EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.box));
        EXPECT_EQ(f.EditBM->cursorPosition(), f.EditBM->text().size());
        EXPECT_EQ(f.TablerukuRkdbianhao->asString(), c.current);
        EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
    }
    EXPECT_EQ(value(stored), before);
}

TEST_F(TypingTest, CtrlTabLeavesTheGridsForTheNextControlsOfTheTabOrder) {
    addDrug("A1");
    TFormcrk& f = shown();
    const struct {
        const char* name;
        ui::DBGrid* grid;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QWidget* to;
    } cases[] = {
        {"drugs, Ctrl+Tab", f.DBGrid1, Qt::Key_Tab, Qt::ControlModifier, f.DBGrid2},
        {"drugs, Ctrl+Shift+Tab", f.DBGrid1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, f.BitBtnDwck},
        {"stock-out, Ctrl+Tab", f.DBGrid4, Qt::Key_Tab, Qt::ControlModifier, f.EditBM},
        {"drugs, Tab inside", f.DBGrid1, Qt::Key_Tab, {}, f.DBGrid1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.grid, 0, 0);
        key(c.key, c.mods);
        EXPECT_EQ(focus(), c.to);
    }
    EXPECT_EQ(f.DBGrid1->selectedColumn(), 1);
}

}  // namespace
