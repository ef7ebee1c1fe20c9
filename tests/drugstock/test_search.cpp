// The search: the box locating as it is typed in, and the four locate
// buttons with their result window.
#include <QAbstractItemModel>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "drugstock/Unitcxjg.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/ui/application.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/shown_caption.h"
#include "tests/support/keys.h"

namespace {

using dstest::StockTest;
using store::Value;

class SearchTest : public StockTest {
protected:
    // What the result window showed, and the row the script moved to
    // before closing it (0: closed at once).
    struct Shown {
        QStringList headings;
        QStringList firstColumn;
        QRect bounds;
        QString caption;  // as the title bar shows it
        int lastColumnLeft = 0;  // where the last column begins in the grid
        bool modal = false;
        QPointer<QWidget> window;
    };
    int rowsDown = 0;
    std::vector<Shown> shown;

    void scriptResults() {
        ui::seams().modalWindow = [this](QWidget* w) {
            auto* results = dynamic_cast<TFormcxjg*>(w);
            ASSERT_NE(results, nullptr);
            Shown s;
            QAbstractItemModel* m = results->DBGridcxjg->model();
            for (int c = 0; c < m->columnCount(); ++c)
                s.headings << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r) s.firstColumn << m->index(r, 0).data().toString();
            s.bounds = results->designBounds();
            s.caption = testsupport::shownCaption(*results);
            s.lastColumnLeft = results->DBGridcxjg->columnViewportPosition(m->columnCount() - 1);
            s.modal = results->isModal();
            s.window = w;
            shown.push_back(s);
            for (int i = 0; i < rowsDown; ++i) QTest::keyClick(results->DBGridcxjg, Qt::Key_Down);
            w->close();
        };
    }
};

TEST_F(SearchTest, TypedCodesLocateCaseSensitivelyAndNamesNot) {
    for (const char* code : {"X9", "ab1", "AB2", "abc", "z1", "zzzzzzz9", "zzzzzzzzA"}) addDrug(code);
    TFormcrk& f = open();
    // Typed letter by letter: each change locates, and a text that finds
    // nothing leaves the drug that the previous letters found.
    const struct {
        const char* typed;
        bool keys;            // typed on the keyboard, else written at once
        const char* box;      // the box afterwards
        const char* current;  // the current drug afterwards (from X9)
    } cases[] = {
        {"a", true, "a", "ab1"},
        {"abc", true, "abc", "abc"},
        {"AB", true, "AB", "AB2"},
        {"Ab", true, "Ab", "AB2"},
        {"aB", false, "aB", "X9"},
        {" ab", true, "ab", "ab1"},
        {"abc ", true, "abc", "abc"},
        {" \tabc\n", false, "abc", "abc"},
        {"药Xa", false, "药Xa", "X9"},
        {"z", true, "z", "z1"},
        {"zzzzzzz", false, "zzzzzzz", "zzzzzzz9"},
        {"zzzzzzzz", false, "zzzzzzzz", "X9"},
        {"zzzzzzzzA", false, "zzzzzzzzA", "X9"},
        {"zzzzzzzz", true, "zzzzzzzz", "zzzzzzz9"},
        {"{", false, "{", "X9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        f.EditBM->setText("");
        f.Tablekucun->first();
        if (c.keys)
            QTest::keyClicks(f.EditBM, QString::fromUtf8(c.typed));
        else
            f.EditBM->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.box));
        EXPECT_EQ(f.TablekucunBianma->asString(), c.current);
    }
}

// Letters typed inside the box go where the cursor is, each one locating,
// and the typing can be undone.
TEST_F(SearchTest, TypingInsideTheBoxKeepsTheCursorAndTheUndo) {
    for (const char* code : {"X9", "ab1", "ac1b"}) addDrug(code);
    TFormcrk& f = open();
    f.EditBM->setFocus();
    QTest::keyClicks(f.EditBM, "ab");
    QTest::keyClick(f.EditBM, Qt::Key_Left);
    QTest::keyClicks(f.EditBM, "c1");
    EXPECT_EQ(f.EditBM->text(), "ac1b");
    EXPECT_EQ(f.EditBM->cursorPosition(), 3);
    EXPECT_EQ(f.TablekucunBianma->asString(), "ac1b");
    QTest::keyClick(f.EditBM, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.EditBM->text(), "ab");
    EXPECT_EQ(f.TablekucunBianma->asString(), "ab1");
}

TEST_F(SearchTest, TypingPostsAPendingRowOfTheNavigatorsTableFirstUnlessItIsAName) {
    addDrug("A1");
    TFormcrk& f = open();
    f.DBGrid3Enter(f.DBGrid3);
    f.Tableruku->insert();
    f.EditBM->setText("药");
    EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
    f.EditBM->setText("R");
    EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
    EXPECT_EQ(figures("A1")[0], Value(1));
    EXPECT_EQ(value("SELECT Rkbz FROM ruku"), Value(kBooked));
}

// A locate that has to post a pending row which cannot be posted ends the
// change handling that wrote the trimmed text back: one error box, no row
// moved, the row still pending, no second attempt.
TEST_F(SearchTest, ALocateThatCannotPostThePendingRowShowsOneErrorAndMovesNothing) {
    addDrug("A1");
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}, {"Rkbz", kBooked}});
    TFormcrk& f = open();
    f.DBGrid3Enter(f.DBGrid3);
    testsupport::addRefusal(dir, "kucun", "UPDATE", "injected");
    const struct {
        const char* name;
        std::function<void()> act;
        const char* box;
    } cases[] = {
        {"written with a blank", [&] { f.EditBM->setText(" R"); }, "R"},
        {"a blank typed", [&] { QTest::keyClicks(f.EditBM, " "); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.EditBM->setText("");
        f.Tableruku->insert();
        messages.clear();
        c.act();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.front().find("injected"), std::string::npos) << messages.front();
        EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.box));
        EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
        EXPECT_EQ(count("SELECT count(*) FROM ruku"), 1);
        f.Tableruku->cancel();
    }
}

TEST_F(SearchTest, LocateButtonsSearchTheirTableAndPickIntoTheBox) {
    addDrug("A1", {{"Pingming", "阿莫西林"}, {"Guige", "0.25g"}});
    addDrug("A2", {{"Pingming", "阿司匹林"}});
    addSupplier("G1");
    add("gongyingshang.db", {{"Gysbianma", "G2"}, {"Gysmc", "康达医药"}, {"Lxr", "王"}});
    add("ruku.DB", {{"Rkdbianhao", "R-1"}, {"Bianma", "A1"}, {"Rkriqi", dstest::kToday}});
    add("chuku.db", {{"Ckdbianhao", "C-1"}, {"Bianma", "A1"}, {"Ckriqi", dstest::kToday}});
    ui::Application::setTitle(QStringLiteral("安和诊所药品管理软件  Z2007.7"));  // as the start-up does
    TFormcrk& f = open();
    scriptResults();
    const struct {
        const char* name;
        ui::BitBtn* button;
        const char* text;
        int rowsDown;
        QStringList headings;
        QStringList rows;
        data::DataSource* source;
        const char* picked;
        data::Field* key;
    } cases[] = {
        {"drug by code", f.BitBtnDWKC, "A", 1, {"编码", "品名", "规格"}, {"A1", "A2"},
         &f.DataSourcekucun, "A2", f.TablekucunBianma},
        {"drug by name", f.BitBtnDWKC, "西林", 0, {"编码", "品名", "规格"}, {"A1"},
         &f.DataSourcekucun, "A1", f.TablekucunBianma},
        {"supplier by name", f.BitBtnDWGYS, "康达", 0, {"供应商编码", "供应商名称", "联系人"},
         {"G2"}, &f.DataSourcegongyingshang, "G2", f.TablegongyingshangGysbianma},
        {"stock-in by number", f.BitBtnDwrk, " -1 ", 0, {"入库编号", "材料编码", "入库日期"},
         {"R-1"}, &f.DataSourceruku, "R-1", f.TablerukuRkdbianhao},
        {"stock-out by number", f.BitBtnDwck, "C", 0, {"出库编号", "材料编码", "出库日期"},
         {"C-1"}, &f.DataSourcechuku, "C-1", f.TablechukuCkdbianhao},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        rowsDown = c.rowsDown;
        f.EditBM->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].headings, c.headings);
        EXPECT_EQ(shown[0].firstColumn, c.rows);
        EXPECT_EQ(shown[0].bounds, QRect(294, 270, 542, 292));
        EXPECT_EQ(shown[0].caption, QStringLiteral("查询结果"));
        // Columns as wide as their fields: every column begins in the window.
        EXPECT_LT(shown[0].lastColumnLeft, shown[0].bounds.width());
        EXPECT_TRUE(shown[0].modal);
        EXPECT_TRUE(shown[0].window.isNull() || !shown[0].window->isVisible());  // closed after the search
        EXPECT_EQ(f.DBNavigator1->dataSource(), c.source);
        EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.picked));
        EXPECT_EQ(c.key->asString(), c.picked);  // and located
    }
    // The search text is only ever the bound value, a quote being one more character.
    shown.clear();
    f.EditBM->setText("'; DROP TABLE kucun; --");
    QTest::mouseClick(f.BitBtnDWKC, Qt::LeftButton);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(f.QueryDingWei->sql().find("DROP"), std::string::npos);
    EXPECT_EQ(count("SELECT count(*) FROM kucun"), 2);
}

TEST_F(SearchTest, AStockInButtonRebindsTheNavigatorButKeepsItsButtons) {
    addDrug("A1");
    addDrug("B2");
    add("ruku.DB", {{"Rkdbianhao", "RA"}, {"Bianma", "A1"}});
    add("ruku.DB", {{"Rkdbianhao", "RB"}, {"Bianma", "B2"}});
    TFormcrk& f = open();
    scriptResults();
    f.DBGrid1Enter(f.DBGrid1);
    f.EditBM->setText("no such number");
    QTest::mouseClick(f.BitBtnDwrk, Qt::LeftButton);
    EXPECT_TRUE(shown.empty());  // nothing found: no window
    EXPECT_EQ(f.DBNavigator1->dataSource(), &f.DataSourceruku);
    EXPECT_EQ(f.DBNavigator1->visibleButtons(), 991u);

    // A number of another drug is found only while every stock-in row shows.
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all rows" : "linked");
        if (all) QTest::mouseClick(f.CheckBoxQXRKXX, Qt::LeftButton);
        f.EditBM->setText("R");
        rowsDown = 1;
        shown.clear();
        QTest::mouseClick(f.BitBtnDwrk, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(f.EditBM->text(), "RB");
        EXPECT_EQ(f.TablekucunBianma->asString(), "A1");
        EXPECT_EQ(f.TablerukuRkdbianhao->asString(), all ? "RB" : "RA");
    }
}

// The result window shows a query: typing into it opens no cell, and its
// closing writes nothing and picks the row it stands on.
TEST_F(SearchTest, TheResultWindowTakesNoTypingAndItsClosingWritesNothing) {
    addDrug("A1", {{"Pingming", "阿莫西林"}});
    addDrug("A2", {{"Pingming", "阿司匹林"}});
    TFormcrk& f = open();
    bool editorOpened = true;
    ui::seams().modalWindow = [&](QWidget* w) {
        auto* results = dynamic_cast<TFormcxjg*>(w);
        ASSERT_NE(results, nullptr);
        ui::DBGrid* grid = results->DBGridcxjg;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, "9");
        editorOpened = grid->cellEditor() != nullptr;
        w->close();
        EXPECT_FALSE(w->isVisible());
    };
    f.EditBM->setText("A");
    QTest::mouseClick(f.BitBtnDWKC, Qt::LeftButton);
    EXPECT_FALSE(editorOpened);
    EXPECT_EQ(f.EditBM->text(), "A2");
    EXPECT_EQ(f.TablekucunBianma->asString(), "A2");
    EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(count("SELECT count(*) FROM kucun WHERE Bianma IN ('A1', 'A2') AND Pingming LIKE '阿%'"), 2);
    EXPECT_TRUE(messages.empty());
}

// Whatever the user did in the result window of one search, the next search
// shows its own rows as a window just opened would: at the window's design
// bounds, its columns at their default widths, the first row current in the
// first column. Each pick moves the main window's grid to the picked row.
TEST_F(SearchTest, EachSearchShowsItsOwnRowsAsInAWindowJustOpened) {
    addDrug("A1", {{"Pingming", "阿莫西林"}});
    addDrug("A2", {{"Pingming", "阿司匹林"}});
    addDrug("A3", {{"Pingming", "板蓝根"}});
    add("gongyingshang.db", {{"Gysbianma", "G1"}, {"Gysmc", "华北制药"}});
    add("gongyingshang.db", {{"Gysbianma", "G2"}, {"Gysmc", "康达医药"}});
    QStringList manyRows;  // more than the window shows at once
    for (int i = 1; i <= 30; ++i) {
        manyRows << QString::asprintf("B%02d", i);
        addDrug(manyRows.back().toStdString());
    }
    TFormcrk& f = StockTest::shown();
    struct Seen {
        QStringList headings, rows;
        QRect geometry;
        QPoint cell;  // current row and column
        QPoint scrolled;  // the scroll bars' values
        bool scrolledAway = false;  // scrolled down by the moves
        std::vector<int> widths;
        bool editor = true;
    };
    std::vector<Seen> seen;
    // What the user does in each showing before closing it: rows and
    // columns moved by keys; the first showing also moved, sized and
    // widened by hand.
    struct Moves {
        int down, right;
        bool reshape;
    };
    std::vector<Moves> moves;
    ui::seams().modalWindow = [&](QWidget* w) {
        auto* results = dynamic_cast<TFormcxjg*>(w);
        ASSERT_NE(results, nullptr);
        ui::DBGrid* grid = results->DBGridcxjg;
        QAbstractItemModel* m = grid->model();
        Seen s;
        for (int c = 0; c < m->columnCount(); ++c) {
            s.headings << m->headerData(c, Qt::Horizontal).toString();
            s.widths.push_back(grid->columnWidth(c));
        }
        for (int r = 0; r < m->rowCount(); ++r) s.rows << m->index(r, 0).data().toString();
        s.geometry = results->geometry();
        s.cell = {grid->currentIndex().row(), grid->currentIndex().column()};
        s.scrolled = {grid->horizontalScrollBar()->value(), grid->verticalScrollBar()->value()};
        const Moves& mv = moves.at(seen.size());
        if (mv.reshape) {
            results->setGeometry(20, 30, 700, 120);
            grid->setColumnWidth(0, 400);
        }
        for (int i = 0; i < mv.down; ++i) QTest::keyClick(grid, Qt::Key_Down);
        for (int i = 0; i < mv.right; ++i) QTest::keyClick(grid, Qt::Key_Right);
        s.editor = grid->cellEditor() != nullptr;
        s.scrolledAway = grid->verticalScrollBar()->value() > 0;
        seen.push_back(s);
        w->close();
    };
    const QStringList drugHeadings{"编码", "品名", "规格"};
    const struct {
        const char* name;
        ui::BitBtn* button;
        const char* text;
        Moves moves;
        QStringList headings, rows;
        const char* picked;
        ui::DBGrid* grid;
        data::Field* key;
        bool shows = true;  // false: nothing found, no window
    } searches[] = {
        {"drugs by code, rows moved and the window reshaped", f.BitBtnDWKC, "A", {2, 2, true}, drugHeadings,
         {"A1", "A2", "A3"}, "A3", f.DBGrid1, f.TablekucunBianma},
        {"drugs by name, closed at once", f.BitBtnDWKC, "阿", {0, 0, false}, drugHeadings, {"A1", "A2"}, "A1",
         f.DBGrid1, f.TablekucunBianma},
        {"drugs by code again", f.BitBtnDWKC, "A", {1, 0, false}, drugHeadings, {"A1", "A2", "A3"}, "A2",
         f.DBGrid1, f.TablekucunBianma},
        {"suppliers by name", f.BitBtnDWGYS, "康达", {0, 1, false}, {"供应商编码", "供应商名称", "联系人"},
         {"G2"}, "G2", f.DBGrid2, f.TablegongyingshangGysbianma},
        {"suppliers by a name nobody has", f.BitBtnDWGYS, "没有", {}, {}, {}, "没有", f.DBGrid2,
         f.TablegongyingshangGysbianma, false},
        {"drugs by code, many rows, moved to the end", f.BitBtnDWKC, "B", {29, 1, false}, drugHeadings, manyRows,
         "B30", f.DBGrid1, f.TablekucunBianma},
        {"drugs by code, many rows again", f.BitBtnDWKC, "B", {0, 0, false}, drugHeadings, manyRows, "B01",
         f.DBGrid1, f.TablekucunBianma},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(c.name);
        if (c.shows) moves.push_back(c.moves);
        f.EditBM->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(seen.size(), moves.size());
        if (!c.shows) {
            EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.picked));
            continue;
        }
        const Seen& s = seen.back();
        EXPECT_EQ(s.headings, c.headings);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.geometry, QRect(294, 270, 542, 292));
        EXPECT_EQ(s.cell, QPoint(0, 0));
        EXPECT_EQ(s.scrolled, QPoint(0, 0));
        EXPECT_FALSE(s.editor);
        if (c.headings == drugHeadings) {
            EXPECT_EQ(s.widths, seen.front().widths);
        }
        EXPECT_EQ(f.EditBM->text(), QString::fromUtf8(c.picked));
        EXPECT_EQ(c.key->asString(), c.picked);
        EXPECT_EQ(c.grid->model()->index(c.grid->currentIndex().row(), 0).data().toString(),
                  QString::fromUtf8(c.picked));
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[4].scrolledAway);  // so that the next showing is seen back at the top
    // Picking reads and writes nothing into the rows searched.
    EXPECT_EQ(count("SELECT count(*) FROM kucun"), 33);
    EXPECT_EQ(value("SELECT Pingming FROM kucun WHERE Bianma = 'A3'"), Value("板蓝根"));
    EXPECT_EQ(value("SELECT Gysmc FROM gongyingshang WHERE Gysbianma = 'G2'"), Value("康达医药"));
    EXPECT_TRUE(messages.empty());
}

// The result window takes the keyboard while it shows; Esc and Enter there
// neither close it nor open a cell. Closed without a move it picks its first
// row, and the focus is back in the box the search was started from, the
// second time as the first.
TEST_F(SearchTest, KeysInTheResultWindowAndItsClosingGiveTheFocusBack) {
    addDrug("A1", {{"Pingming", "阿莫西林"}});
    addDrug("A2", {{"Pingming", "阿司匹林"}});
    TFormcrk& f = StockTest::shown();
    struct Seen {
        bool active = false, focusInGrid = false, openAfterKeys = false, editor = true, mainBlocked = false,
             mainTookNoKey = false;
    };
    std::vector<Seen> seen;
    ui::seams().modalWindow = [&](QWidget* w) {
        auto* results = dynamic_cast<TFormcxjg*>(w);
        ASSERT_NE(results, nullptr);
        QApplication::processEvents();
        Seen s;
        s.active = QApplication::activeWindow() == results;
        s.focusInGrid = QApplication::focusWidget() == results->DBGridcxjg;
        s.mainBlocked = QApplication::activeModalWidget() == results;
        // A key the window system hands the main window does not reach it.
        QTest::keyClick(f.windowHandle(), Qt::Key_X);
        s.mainTookNoKey = f.EditBM->text() == "A";
        for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(results->DBGridcxjg, k);
        QApplication::processEvents();
        s.openAfterKeys = results->isVisible();
        s.editor = results->DBGridcxjg->cellEditor() != nullptr;
        seen.push_back(s);
        w->close();
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        f.Tablekucun->last();
        f.EditBM->setText("A");
        ASSERT_EQ(QApplication::focusWidget(), f.EditBM);
        testsupport::key(Qt::Key_K, Qt::AltModifier);
        ASSERT_EQ(seen.size(), static_cast<size_t>(round));
        EXPECT_TRUE(seen.back().active);
        EXPECT_TRUE(seen.back().focusInGrid);
        EXPECT_TRUE(seen.back().mainBlocked);
        EXPECT_TRUE(seen.back().mainTookNoKey);
        EXPECT_TRUE(seen.back().openAfterKeys);
        EXPECT_FALSE(seen.back().editor);
        EXPECT_EQ(f.EditBM->text(), "A1");
        EXPECT_EQ(f.TablekucunBianma->asString(), "A1");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The desktop makes the main window active again, and its focus is
        // where the search left it.
        EXPECT_EQ(f.focusWidget(), f.EditBM);
        QApplication::setActiveWindow(&f);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), f.EditBM);
        // Keys reach the main window again (End first: the pick is selected).
        QTest::keyClick(f.windowHandle(), Qt::Key_End);
        QTest::keyClick(f.windowHandle(), Qt::Key_X);
        EXPECT_EQ(f.EditBM->text(), "A1x");
    }
    EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(value("SELECT Pingming FROM kucun WHERE Bianma = 'A1'"), Value("阿莫西林"));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
