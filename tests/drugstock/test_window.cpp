// The main window on the offscreen platform: the navigator following the
// grid entered, the show-all boxes, the status bar, the accelerators, the
// grids, and closing with a cell being typed. Rows booked through the
// navigator and the grids, and closing when the booking fails, are among the
// booking cases (test_rules.cpp).
#include <QAbstractItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/ui/statusbar.h"
#include "tests/drugstock/fixture.h"

namespace {

using dstest::StockTest;
using store::Value;

// The helpers work through the grids' models and viewports, so the tests read and click what a
// user would see, while the assertions on tables and data sources check what lies behind it.
class WindowTest : public StockTest {
protected:
    static void clickCell(ui::DBGrid* grid, int row, int column) {
        // visualRect answers in viewport coordinates, which is why the click goes to the viewport
        // and not to the grid around it.
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    static QString cell(ui::DBGrid* grid, int row, int column) {
        return grid->model()->index(row, column).data().toString();
    }
    static QString title(ui::DBGrid* grid, int column) {
        return grid->model()->headerData(column, Qt::Horizontal).toString();
    }
    // isHidden tells whether the button itself was hidden. Unlike isVisible, it does not depend on
    // the window being on screen.
    static bool deleteShown(TFormcrk& f) {
        return !f.DBNavigator1->button(ui::NavDelete)->isHidden();
    }
};

TEST_F(WindowTest, TheNavigatorServesTheGridEnteredLast) {
    addDrug("A1");
    addSupplier("S1");
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}});
    add("chuku.db", {{"Ckdbianhao", "C1"}, {"Bianma", "A1"}});
    TFormcrk& f = shown();
    EXPECT_EQ(QApplication::focusWidget(), f.EditBM);
    EXPECT_EQ(f.DBNavigator1->dataSource(), &f.DataSourcekucun);
    // The mask has one bit for each button: 1023 is all ten, and 991 is 1023 - 32, with bit 5, the
    // delete button, cleared. Before a grid is entered the navigator already serves the drugs with
    // all ten; entering the drug grid below takes delete away.
    EXPECT_EQ(f.DBNavigator1->visibleButtons(), 1023u);
    EXPECT_TRUE(deleteShown(f));

    const struct {
        const char* how;
        std::function<void()> enter;
        data::DataSource* source;
        unsigned visible;
    } steps[] = {
        {"mouse on the drug grid", [&] { clickCell(f.DBGrid1, 0, 1); }, &f.DataSourcekucun, 991},
        {"mouse on the stock-in grid", [&] { clickCell(f.DBGrid3, 0, 0); }, &f.DataSourceruku, 1023},
        {"mouse on the supplier grid", [&] { clickCell(f.DBGrid2, 0, 0); }, &f.DataSourcegongyingshang, 991},
        {"Shift+Tab from the box to the stock-out grid",
         [&] {
             // The focus is put on the box first, so that the one key press starts from a known
             // place and reaches the grid by the keyboard alone.
             f.EditBM->setFocus();
             QTest::keyClick(f.EditBM, Qt::Key_Backtab);
         },
         &f.DataSourcechuku, 1023},
        {"Tab from the last button to the drug grid",
         [&] {
             f.BitBtnDwck->setFocus();
             QTest::keyClick(f.BitBtnDwck, Qt::Key_Tab);
         },
         &f.DataSourcekucun, 991},
    };
    // The steps share one window and depend on their order: each expects a source or a mask other
    // than the one left before it, so a grid whose entry goes unnoticed fails its own step.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.how);
        s.enter();
        EXPECT_EQ(f.DBNavigator1->dataSource(), s.source);
        EXPECT_EQ(f.DBNavigator1->visibleButtons(), s.visible);
        EXPECT_EQ(deleteShown(f), s.visible == 1023);
    }
}

TEST_F(WindowTest, TabRunsThroughTheCommandStripIntoTheDrugGrid) {
    addDrug("A1");
    shown();
    const QStringList expected = {"EditBM",         "BitBtnDWKC", "BitBtnDWGYS",
                                  "CheckBoxQXRKXX", "CheckBoxQXCKXX", "BitBtnDwrk",
                                  "BitBtnDwck",     "DBGrid1"};
    QStringList seen;
    // The name is noted before Tab is pressed, so the first entry is the focus the window opens
    // with. The Tab pressed on the last entry, the grid, has no check on where it leads.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << i;
        seen << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, ShowAllBoxesDetachAndAttachTheirLinks) {
    addDrug("A1");
    addDrug("B2");
    add("ruku.DB", {{"Rkdbianhao", "RA1"}, {"Bianma", "A1"}});
    add("ruku.DB", {{"Rkdbianhao", "RA2"}, {"Bianma", "A1"}});
    add("ruku.DB", {{"Rkdbianhao", "RB1"}, {"Bianma", "B2"}});
    add("chuku.db", {{"Ckdbianhao", "CB1"}, {"Bianma", "B2"}});
    TFormcrk& f = shown();
    ASSERT_EQ(f.Tableruku->rowCount(), 2);
    // Standing on the second row, RA2, makes it possible to tell a row that is kept from a cursor
    // that went back to the first.
    f.Tableruku->next();

    QTest::mouseClick(f.CheckBoxQXRKXX, Qt::LeftButton);
    ASSERT_TRUE(f.CheckBoxQXRKXX->isChecked());
    EXPECT_EQ(f.Tableruku->masterSource(), nullptr);
    EXPECT_EQ(f.Tableruku->rowCount(), 3);
    EXPECT_EQ(f.TablerukuRkdbianhao->asString(), "RA2");  // the current row is kept
    EXPECT_EQ(f.DBGrid3->model()->rowCount(), 3);
    f.Tablekucun->next();  // to B2: the stock-in grid stays, the stock-out grid follows
    EXPECT_EQ(f.Tableruku->rowCount(), 3);
    EXPECT_EQ(f.TablerukuRkdbianhao->asString(), "RA2");
    EXPECT_EQ(f.Tablechuku->rowCount(), 1);

    // Linking again filters by the drug that is current now, B2, so three rows become the one row
    // RB1. Going back to A1 then gives its two rows, with the cursor on the first.
    QTest::mouseClick(f.CheckBoxQXRKXX, Qt::LeftButton);
    EXPECT_EQ(f.Tableruku->masterSource(), &f.DataSourcekucun);
    EXPECT_EQ(f.Tableruku->rowCount(), 1);
    EXPECT_EQ(f.TablerukuRkdbianhao->asString(), "RB1");
    f.Tablekucun->prior();
    EXPECT_EQ(f.Tableruku->rowCount(), 2);
    EXPECT_EQ(f.TablerukuRkdbianhao->asString(), "RA1");
}

TEST_F(WindowTest, ShowAllBooksAPendingNewRowFirst) {
    addDrug("A1");
    TFormcrk& f = shown();
    // The new row is left unposted, with no field set by the test. The click has to post it before
    // the link is changed; the first figure of the drug then reads 1 and the row carries the
    // booked mark.
    f.Tableruku->insert();
    QTest::mouseClick(f.CheckBoxQXRKXX, Qt::LeftButton);
    EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
    EXPECT_EQ(figures("A1")[0], Value(1));
    EXPECT_EQ(value("SELECT Rkbz FROM ruku"), Value(kBooked));
}

TEST_F(WindowTest, TheStatusBarShowsTheCurrentRowsAndWritesOnlyWhatChanged) {
    addDrug("A1", {{"Kucun", -3}});
    addSupplier("S1");
    addSupplier("S2");
    add("ruku.DB", {{"Rkdbianhao", "R77"}, {"Bianma", "A1"}});
    TFormcrk& f = open();
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 1000);
    // The panels stay empty until the timer's handler has run once. The test calls the handler
    // itself and so need not wait out the 1000 ms interval.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.StatusBar1->panelText(i), "");
    f.Timer1Timer(f.Timer1);
    const QStringList expected = {"药品编码：A1", "客户编码：S1", "入库单号：R77",
                                  "出库单号：",   "库存量：-3",   "药品名称：药A1"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f.StatusBar1->panelText(i), expected[i]) << i;

    // The count of writes shows what the texts cannot: a tick over unchanged rows must write
    // nothing, and after a move in the supplier table alone just one panel, number 1, may be
    // written.
    const int writes = f.StatusBar1->panelWrites();
    f.Timer1Timer(f.Timer1);
    EXPECT_EQ(f.StatusBar1->panelWrites(), writes);
    f.Tablegongyingshang->next();
    f.Timer1Timer(f.Timer1);
    EXPECT_EQ(f.StatusBar1->panelWrites(), writes + 1);
    EXPECT_EQ(f.StatusBar1->panelText(1), "客户编码：S2");
}

TEST_F(WindowTest, AcceleratorsPressTheirButtonsWithoutMovingTheFocus) {
    addDrug("A1");
    addSupplier("S1");
    TFormcrk& f = shown();
    int windows = 0;
    // Counts the modal windows asked for while the keys are pressed. The box holds a text that is
    // no drug's code, and the count must still be zero at the end.
    ui::seams().modalWindow = [&](QWidget*) { ++windows; };
    f.EditBM->setText("nothing-like-it");
    f.EditBM->setFocus();
    const struct {
        Qt::Key key;
        data::DataSource* source;
    } cases[] = {{Qt::Key_G, &f.DataSourcegongyingshang}, {Qt::Key_K, &f.DataSourcekucun}};
    for (const auto& c : cases) {
        // The navigator is first set to a source that neither key leads to; otherwise a key that
        // did nothing could pass on what the round before had left.
        f.DBNavigator1->setDataSource(&f.DataSourcechuku);
        QTest::keyClick(f.EditBM, c.key, Qt::AltModifier);
        EXPECT_EQ(f.DBNavigator1->dataSource(), c.source);
        EXPECT_EQ(QApplication::focusWidget(), f.EditBM);
    }
    EXPECT_EQ(windows, 0);
}

TEST_F(WindowTest, TheGridsShowEveryColumnUnderItsTitle) {
    TFormcrk& f = open();
    const struct {
        ui::DBGrid* grid;
        QStringList titles;
    } grids[] = {
        {f.DBGrid1,
         {"药品编码", "药品名称", "规格", "生产厂家", "批号", "库存", "入库总数", "出库总数",
          "入库总金额", "出库总金额", "平均入库价", "平均出库价", "备注"}},
        {f.DBGrid2, {"供应商/客户编码", "供应商/客户名称", "联系人", "联系电话", "地址", "备注"}},
        {f.DBGrid3, {"入库编号", "药品编码", "供应商编码", "入库日期", "入库数量", "入库单价", "备注"}},
        {f.DBGrid4, {"出库编号", "药品编码", "客户编码", "出库日期", "出库数量", "出库单价", "备注"}},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        // The counts are compared first because the loop runs over the expected titles only and
        // would not notice a surplus column in the grid.
        ASSERT_EQ(g.grid->model()->columnCount(), g.titles.size());
        for (int i = 0; i < g.titles.size(); ++i) EXPECT_EQ(title(g.grid, i), g.titles[i]) << i;
    }
    EXPECT_EQ(f.DBGrid1->columnWidth(2), 174);
    EXPECT_EQ(f.DBGrid3->columnWidth(6), 581);
    EXPECT_EQ(f.StatusBar1->panelCount(), 6);
    EXPECT_EQ(f.StatusBar1->panelWidth(5), 250);
    EXPECT_EQ(f.DBNavigator1->hints().value(5), "Delete record/删除当前记录");
    EXPECT_EQ(f.designBounds(), QRect(16, 87, 1032, 746));
}

// The drug figures and the codes the link and the rules write are shown
// but cannot be typed into; the other columns can.
TEST_F(WindowTest, OnlyTheColumnsTheUserMayChangeTakeTyping) {
    addDrug("A1", {{"Kucun", 4}, {"Rukuzs", 4}, {"Rukuzje", 8.0}, {"Pjrkj", 2.0}});
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}, {"Gysbianma", "S1"}, {"Rkbz", "x"}});
    add("chuku.db", {{"Ckdbianhao", "C1"}, {"Bianma", "A1"}, {"Kehubianma", "S1"}, {"Ckbz", "x"}});
    TFormcrk& f = shown();
    // Column numbers count from 0 in the order of the titles. In the drug grid 5 to 11 are the
    // stock, the totals and the average prices, and 12 is the remark. The two booking grids
    // differ: column 2 is closed in stock-in but open in stock-out.
    const struct {
        ui::DBGrid* grid;
        std::vector<int> readOnly;
        int editable;
    } grids[] = {
        {f.DBGrid1, {5, 6, 7, 8, 9, 10, 11}, 12},
        {f.DBGrid3, {1, 2}, 6},
        {f.DBGrid4, {1}, 2},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        // The cast is unchecked and holds only while these grids stand on data::Table datasets; it
        // is needed for the state and for cancel.
        auto* table = static_cast<data::Table*>(g.grid->dataSource()->dataset());
        for (int column : g.readOnly) {
            SCOPED_TRACE(column);
            const QString before = cell(g.grid, 0, column);
            clickCell(g.grid, 0, column);
            // A closed column must refuse the key before the dataset leaves Browse. Comparing the
            // text alone would miss a row put into Edit without a change.
            QTest::keyClicks(g.grid, "9");
            QTest::keyClick(g.grid, Qt::Key_Return);
            EXPECT_EQ(table->state(), data::State::Browse);
            EXPECT_EQ(cell(g.grid, 0, column), before);
        }
        clickCell(g.grid, 0, g.editable);
        QTest::keyClicks(g.grid, "9");
        EXPECT_EQ(table->state(), data::State::Edit);
        // Drops the started edit, so that it is not still pending when the next grid is clicked.
        table->cancel();
    }
}

TEST_F(WindowTest, ClosingWithACellStillBeingTypedBooksIt) {
    addDrug("A1");
    // The row is marked as booked with quantity 1, but the drug was added without figures.
    // Changing it to 6 books only the difference, 6 - 1 = 5, which is what the drug shows at the
    // end.
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}, {"Rkshuliang", 1}, {"Rkbz", kBooked}});
    TFormcrk& f = shown();
    clickCell(f.DBGrid3, 0, 4);
    QTest::keyClicks(f.DBGrid3, "6");
    // No Return is pressed, so the 6 is still in the open editor. Without that editor the close
    // below would prove nothing about unfinished typing.
    ASSERT_NE(f.DBGrid3->cellEditor(), nullptr);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(value("SELECT Rkshuliang FROM ruku"), Value(6));
    EXPECT_EQ(figures("A1")[0], Value(5));
}

// The controls go one by one, and one that goes can hand the focus to
// another (a grid dropping its open cell editor): no handler of the window
// may run then, since what it reaches may be gone already.
TEST_F(WindowTest, AWindowDestroyedWithACellEditorOpenEndsCleanly) {
    addDrug("A1");
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}});
    TFormcrk& f = shown();
    clickCell(f.DBGrid3, 0, 4);
    // F2 opens the editor without typing, so there is an editor to drop but no new value.
    QTest::keyClick(f.DBGrid3, Qt::Key_F2);
    ASSERT_NE(f.DBGrid3->cellEditor(), nullptr);
    // The window is destroyed here without being closed first, and f must not be used after this
    // line. The row count then shows that the stored row was neither lost nor doubled.
    form.reset();
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 1);
}

}  // namespace
