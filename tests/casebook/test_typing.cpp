// Typing into the main records window as staff do: Chinese through the
// desktop's input method into the grids' cells however a cell was reached,
// letters and digits where the input method is kept out, and the keyboard's
// way into and out of the grids.
#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitjzlc.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "tests/casebook/fixture.h"
#include "tests/casebook/test_secondary_support.h"
#include "tests/support/input_method.h"
#include "tests/support/keys.h"

namespace casebook_test {
namespace {

void clickCell(ui::DBGrid* grid, int row, const char* field) {
    casebook_test::clickCell(grid, row, columnOf(grid, field));
}

void select(ui::DBGrid* grid, int row, const char* field) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, columnOf(grid, field)));
}

using testsupport::focus;
using testsupport::key;

class TypingTest : public CasebookTest {
protected:
    TFormQorvanbldjxt& shown() {
        auto& w = openMain();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        return w;
    }
    void postPatient(TFormQorvanbldjxt& w) {
        QTest::mouseClick(w.DBNavigatorydsj->button(ui::NavPost), Qt::LeftButton);
    }
    testsupport::PinyinInput pinyin;
};

// zhao + space gave "z好" once the cell had been reached from another cell
// of the same grid: the first key went past the input method.
TEST_F(TypingTest, ThePatientGridComposesTheFirstKeyOfACellHoweverItWasReached) {
    const int p = addPatient({{"Xm", "甲"}, {"Xb", "女"}});
    auto& w = shown();
    ui::DBGrid* grid = w.DBGridBingren;
    const struct {
        const char* name;
        std::function<void()> reach;
        const char* field;
        const char* letters;
        const char* chosen;
    } cases[] = {
        {"click from 病历号", [&] { clickCell(grid, 0, "Id"); clickCell(grid, 0, "Xm"); }, "Xm", "zhao", "赵"},
        {"arrow from 性别", [&] { select(grid, 0, "Xb"); key(Qt::Key_Left); }, "Xm", "qian", "钱"},
        {"Tab from 病历号", [&] { select(grid, 0, "Id"); key(Qt::Key_Tab); }, "Xm", "sun", "孙"},
        {"click from 姓名 into the pick list", [&] { clickCell(grid, 0, "Xm"); clickCell(grid, 0, "Xb"); }, "Xb", "nan", "男"},
        {"Enter on the cell", [&] { select(grid, 0, "Xm"); key(Qt::Key_Return); }, "Xm", "li", "李"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.reach();
        ASSERT_EQ(grid->selectedColumn(), columnOf(grid, c.field));
        pinyin.type(QString::fromUtf8(c.letters), QString::fromUtf8(c.chosen));
        postPatient(w);
        EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
        EXPECT_EQ(patientValue(p, c.field), store::Value(std::string(c.chosen)));
    }
    // A new patient, from the Insert key on the grid.
    select(grid, 0, "Lxdh");
    key(Qt::Key_Insert);
    ASSERT_EQ(w.Tablebingren->state(), data::State::Insert);
    clickCell(grid, w.Tablebingren->currentRow(), "Xm");
    pinyin.type("zhaoliu", QStringLiteral("赵六"));
    postPatient(w);
    EXPECT_EQ(patientCount(), 2);
    EXPECT_EQ(patientValue(p + 1, "Xm"), store::Value(std::string("赵六")));
}

TEST_F(TypingTest, TheVisitGridsComposeTheFirstKeyOfACell) {
    const int p = addPatient({{"Xm", "甲"}});
    const int first = addVisit(p, {{"Zhsu", "头痛"}, {"Jzys", "刘"}});
    const int second = addVisit(p, {{"Zhsu", "发热"}, {"Jzys", "王"}});
    auto& w = shown();
    clickCell(w.DBGridbingli, 0, "Jzys");
    clickCell(w.DBGridbingli, 0, "Zhsu");
    pinyin.type("kesou", QStringLiteral("咳嗽"));
    // The complaint grid: a row down from the first visit.
    select(w.DBGridZhushu, 0, "Zhsu");
    key(Qt::Key_Down);
    EXPECT_EQ(visitValue(first, "Zhsu"), store::Value(std::string("咳嗽")));  // leaving the row wrote it
    pinyin.type("fashao", QStringLiteral("发烧"));
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    EXPECT_EQ(visitValue(second, "Zhsu"), store::Value(std::string("发烧")));
}

// The grids of the windows opened from the main window compose the same way.
TEST_F(TypingTest, SecondaryWindowGridsComposeTheFirstKeyOfACell) {
    const int p = addPatient({{"Xm", "甲"}});
    const int v = addVisit(p, {{"Zhsu", "头痛"}, {"Jzys", "刘"}});
    auto& w = shown();
    onModal<TFormAllBingren>([&](TFormAllBingren& f) {
        clickCell(f.DBGrid1, 0, "Id");
        clickCell(f.DBGrid1, 0, "Xm");
        pinyin.type("wu", QStringLiteral("吴"));
        key(Qt::Key_Return);
    });
    w.DBGridBingrenDblClick();
    onModal<TFormjzlc>([&](TFormjzlc& f) {
        clickCell(f.DBGridBingLi, 0, "Jzys");
        clickCell(f.DBGridBingLi, 0, "Zhsu");
        pinyin.type("touyun", QStringLiteral("头晕"));
        key(Qt::Key_Return);
    });
    w.DBGridbingliDblClick();
    postPatient(w);
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    EXPECT_EQ(patientValue(p, "Xm"), store::Value(std::string("吴")));
    EXPECT_EQ(visitValue(v, "Zhsu"), store::Value(std::string("头晕")));
}

// Closed (联系电话) and disabled (the lookup box) keep the input method out:
// the letters typed stay letters.
TEST_F(TypingTest, ClosedAndDisabledPlacesTakeLettersAsTyped) {
    const int p = addPatient({{"Xm", "甲"}});
    auto& w = shown();
    clickCell(w.DBGridBingren, 0, "Xm");
    clickCell(w.DBGridBingren, 0, "Lxdh");
    EXPECT_FALSE(testsupport::PinyinInput::focusAccepts());
    pinyin.type("zhao138", {});
    EXPECT_FALSE(testsupport::PinyinInput::focusAccepts());  // nor with the cell open
    postPatient(w);
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value(std::string("zhao138 ")));

    w.Editblhxm->setFocus();
    EXPECT_FALSE(testsupport::PinyinInput::focusAccepts());
    pinyin.type("zhao", QStringLiteral("找"));
    EXPECT_EQ(w.Editblhxm->text(), QStringLiteral("zhao "));
    // The note panes are Chinese.
    w.DBMemoXbs->setFocus();
    EXPECT_TRUE(testsupport::PinyinInput::focusAccepts());
}

// Tab stays among the patient grid's cells; Ctrl+Tab and Ctrl+Shift+Tab go
// on to the next and previous controls of the window's tab order.
TEST_F(TypingTest, CtrlTabLeavesTheGridsForTheNextControlsOfTheTabOrder) {
    const int p = addPatient({{"Xm", "甲"}});
    addPatient({{"Xm", "乙"}});
    addVisit(p, {{"Zhsu", "头痛"}});
    auto& w = shown();
    const struct {
        const char* name;
        ui::DBGrid* grid;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QWidget* to;
    } cases[] = {
        {"patient grid, Ctrl+Tab", w.DBGridBingren, Qt::Key_Tab, Qt::ControlModifier, w.Editblhxm},
        {"patient grid, Ctrl+Shift+Tab", w.DBGridBingren, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         w.DBMemoChufang},
        {"visit grid, Ctrl+Tab", w.DBGridbingli, Qt::Key_Tab, Qt::ControlModifier, w.DBGridZhushu},
        {"complaint grid, Ctrl+Tab", w.DBGridZhushu, Qt::Key_Tab, Qt::ControlModifier, w.DBImage1},
        {"complaint grid, Ctrl+Shift+Tab", w.DBGridZhushu, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         w.DBGridbingli},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.grid->setFocus();
        c.grid->setCurrentIndex(c.grid->model()->index(0, 0));
        key(c.key, c.mods);
        EXPECT_EQ(focus(), c.to);
    }
    // Tab moves on to the next column; Shift+Tab on the first cell leaves
    // backwards and stays on the first patient.
    select(w.DBGridBingren, 0, "Czrq");
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), w.DBGridBingren);
    EXPECT_EQ(w.DBGridBingren->selectedColumn(), columnOf(w.DBGridBingren, "Id"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focus(), w.DBMemoChufang);
    EXPECT_EQ(w.TablebingrenId->asInteger(), p);
    // A name being typed is written on the way out.
    select(w.DBGridBingren, 0, "Xm");
    pinyin.type("zhou", QStringLiteral("周"));
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focus(), w.Editblhxm);
    postPatient(w);
    EXPECT_EQ(patientValue(p, "Xm"), store::Value(std::string("周")));
}

}  // namespace
}  // namespace casebook_test
