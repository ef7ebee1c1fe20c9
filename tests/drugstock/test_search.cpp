// The search: the box locating as it is typed in, and the four locate
// buttons with their result window.
#include <QAbstractItemModel>
#include <QPointer>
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
        EXPECT_TRUE(shown[0].window.isNull());  // freed after the search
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

}  // namespace
