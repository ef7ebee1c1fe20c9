// The booking rules on the real main window, driven through its tables as
// the grids and the navigator drive them (and through the grids and the
// navigator themselves), some also on the rules alone, and checked in the
// store.
#include <QAbstractItemModel>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "tests/drugstock/fixture.h"
#include "tests/drugstock/rules_alone.h"

namespace {

using dstest::StockTest;
using store::Value;

void postRow(data::Table& t, const char* quantity, const char* price, int q, double p) {
    t.insert();
    t.fieldByName(quantity).setAsInteger(q);
    t.fieldByName(price).setAsFloat(p);
    t.post();
}
void postStockIn(TFormcrk& f, int q, double p) { postRow(*f.Tableruku, "Rkshuliang", "Rkdanjia", q, p); }
void postStockOut(TFormcrk& f, int q, double p) { postRow(*f.Tablechuku, "Ckshuliang", "Ckdanjia", q, p); }

void editPost(data::Table& t, const std::function<void()>& change) {
    t.edit();
    change();
    t.post();
}

const Value kNull;

TEST_F(StockTest, NewRowsTakeTheirDefaultsAndADocumentNumberCutToElevenBytes) {
    addDrug("A1");
    addSupplier("S1");
    // Date texts of 8, 9 and 10 characters: the number stays whole, keeps its
    // first digit, or is cut off. The draws of the seeds 7, 8, ... in turn
    // are 74, 47, 51, 59, 16, 18, 60, 66.
    const struct {
        QString date;
        const char* stockIn;
        const char* stockOut;
    } cases[] = {
        {"26-12-20", "R26-12-2074", "C26-12-2047"},
        {"2026-1-20", "R2026-1-205", "C2026-1-205"},
        {"2026-12-20", "R2026-12-20", "C2026-12-20"},
        {"2026年12月20日", "R2026年12月", "C2026年12月"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toStdString());
        dateText = c.date;
        TFormcrk& f = form ? *form : open();
        for (const bool in : {true, false}) {
            data::Table& t = in ? *f.Tableruku : *f.Tablechuku;
            t.insert();
            EXPECT_EQ(t.fieldByName(in ? "Rkdbianhao" : "Ckdbianhao").asString(), in ? c.stockIn : c.stockOut);
            EXPECT_EQ(t.fieldByName("Bianma").asString(), "A1");
            EXPECT_EQ(t.fieldByName(in ? "Gysbianma" : "Kehubianma").asString(), "S1");
            EXPECT_EQ(t.fieldByName(in ? "Rkriqi" : "Ckriqi").asDate(), dstest::kToday);
            EXPECT_EQ(t.fieldByName(in ? "Rkshuliang" : "Ckshuliang").asInteger(), 1);
            // A stock-out row is priced at the drug's average stock-in price.
            EXPECT_EQ(t.fieldByName(in ? "Rkdanjia" : "Ckdanjia").asFloat(), in ? 1.0 : 0.0);
            EXPECT_FALSE(t.fieldByName(in ? "Rkdanjia" : "Ckdanjia").isNull());
            EXPECT_EQ(t.fieldByName(in ? "Rkbz" : "Ckbz").asString(), kUnbooked);
            t.cancel();
        }
    }
}

// The tables a booking case acts on: the rules alone over tables of their
// own, or the window's tables (and then the window itself).
struct StockTables {
    data::Table &drugs, &partners, &in, &out;
    TFormcrk* window;  // nullptr for the rules alone
};

void setField(data::Table& t, const char* name, std::int64_t v) { t.fieldByName(name).setAsInteger(v); }
void setField(data::Table& t, const char* name, double v) { t.fieldByName(name).setAsFloat(v); }
void setField(data::Table& t, const char* name, const char* v) { t.fieldByName(name).setAsString(v); }

void postStockIn(StockTables& t, int q, double p) { postRow(t.in, "Rkshuliang", "Rkdanjia", q, p); }
void postStockOut(StockTables& t, int q, double p) { postRow(t.out, "Ckshuliang", "Ckdanjia", q, p); }

QString gridCell(ui::DBGrid* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString();
}

// Each case starts from drug A1 (current) and supplier S1 with nothing
// booked, acts through the tables and states the drug's committed figures:
// Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj. A case runs on the
// rules alone and on the window's tables; one that clicks runs on the shown
// window only.
struct BookingCase {
    const char* name;
    bool clicks;
    std::function<void(StockTables&)> act;
    store::Row figures;
};

TEST_F(StockTest, BookingCases) {
    const double third = 10.0 / 3;
    const BookingCase cases[] = {
        {"3 at 2.00", false, [](StockTables& t) { postStockIn(t, 3, 2.0); },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
        {"5 at 2.00 edited to 7 at 2.50", false,
         [](StockTables& t) {
             postStockIn(t, 5, 2.0);
             editPost(t.in, [&] {
                 setField(t.in, "Rkshuliang", std::int64_t{7});
                 setField(t.in, "Rkdanjia", 2.5);
             });
         },
         {7, 7, kNull, 17.5, kNull, 2.5, kNull}},
        {"stock-out at 10/3 edited from 1 to 4 units", false,
         [third](StockTables& t) {
             postStockIn(t, 2, 3.0);
             postStockIn(t, 1, 4.0);
             t.out.insert();
             EXPECT_EQ(t.out.fieldByName("Ckdanjia").asFloat(), third);
             t.out.post();
             editPost(t.out, [&] { setField(t.out, "Ckshuliang", std::int64_t{4}); });
         },
         {-1, 3, 4, 10.0, 13.333366666666667, third, 13.333366666666667 / 4}},
        {"stock-out beyond the stock goes negative", false, [](StockTables& t) { postStockOut(t, 5, 1.0); },
         {-5, kNull, 5, kNull, 5.0, kNull, 1.0}},
        {"a count dropping to 0 keeps the average", false,
         [](StockTables& t) {
             postStockIn(t, 2, 3.0);
             editPost(t.in, [&] { setField(t.in, "Rkshuliang", std::int64_t{0}); });
         },
         {0, 0, kNull, 0.0, kNull, 3.0, kNull}},
        {"remark back to unbooked books in full again", false,
         [](StockTables& t) {
             postStockIn(t, 3, 2.0);
             editPost(t.in, [&] { setField(t.in, "Rkbz", kUnbooked); });
             EXPECT_EQ(t.in.fieldByName("Rkbz").asString(), kBooked);
         },
         {6, 6, kNull, 12.0, kNull, 2.0, kNull}},
        {"another remark books nothing", false,
         [](StockTables& t) {
             postStockIn(t, 3, 2.0);
             editPost(t.in, [&] {
                 setField(t.in, "Rkbz", "作废");
                 setField(t.in, "Rkshuliang", std::int64_t{9});
             });
         },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
        {"a new row marked booked before its first post is booked in full", false,
         [](StockTables& t) {
             postStockIn(t, 5, 2.0);
             editPost(t.in, [] {});  // the last row to enter edit: 5 at 2.00
             t.in.insert();
             setField(t.in, "Rkshuliang", std::int64_t{3});
             setField(t.in, "Rkdanjia", 2.0);
             setField(t.in, "Rkbz", kBooked);
             t.in.post();
         },
         {8, 8, kNull, 16.0, kNull, 2.0, kNull}},
        {"a pending change of the drug row is written with the booking", false,
         [this](StockTables& t) {
             t.drugs.edit();
             setField(t.drugs, "Beizhu", "待核");
             postStockIn(t, 3, 2.0);
             EXPECT_EQ(t.drugs.state(), data::State::Browse);
             EXPECT_EQ(value("SELECT Beizhu FROM kucun WHERE Bianma = 'A1'"), Value("待核"));
         },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
        {"5 typed into the stock-in grid, then 2 into the stock-out grid, each posted by the navigator",
         true,
         [this](StockTables& t) {
             TFormcrk& f = *t.window;
             const struct {
                 ui::DBGrid* grid;
                 data::Table& table;
                 int quantity, stock;
             } steps[] = {{f.DBGrid3, t.in, 5, 5}, {f.DBGrid4, t.out, 2, 5 - 2}};
             for (const auto& s : steps) {
                 SCOPED_TRACE(s.grid->objectName().toStdString());
                 s.grid->setFocus();
                 QTest::mouseClick(f.DBNavigator1->button(ui::NavInsert), Qt::LeftButton);
                 ASSERT_EQ(s.table.state(), data::State::Insert);
                 // The quantity column, typed into in place.
                 s.grid->setCurrentIndex(s.grid->model()->index(s.table.currentRow(), 4));
                 QTest::keyClicks(s.grid, QString::number(s.quantity));
                 QTest::mouseClick(f.DBNavigator1->button(ui::NavPost), Qt::LeftButton);
                 EXPECT_EQ(s.table.state(), data::State::Browse);
                 EXPECT_EQ(figures("A1")[0], Value(s.stock));
                 EXPECT_EQ(gridCell(f.DBGrid1, 0, 5), QString::number(s.stock));
                 EXPECT_EQ(gridCell(s.grid, s.table.currentRow(), 6), kBooked);
             }
         },
         {3, 5, 2, 5.0, 2.0, 1.0, 1.0}},
    };
    std::unique_ptr<dstest::RulesAlone> alone;
    for (const BookingCase& c : cases) {
        for (const bool onTheWindow : {false, true}) {
            if (c.clicks && !onTheWindow) continue;
            SCOPED_TRACE(std::string(c.name) + (onTheWindow ? ", on the window" : ", the rules alone"));
            form.reset();
            alone.reset();
            for (const char* t : {"kucun", "ruku", "chuku", "gongyingshang"})
                db->query(std::string("DELETE FROM ") + t, {});
            addDrug("A1");
            addSupplier("S1");
            StockTables t = [&]() -> StockTables {
                if (onTheWindow) {
                    TFormcrk& f = c.clicks ? shown() : open();
                    return {*f.Tablekucun, *f.Tablegongyingshang, *f.Tableruku, *f.Tablechuku, &f};
                }
                alone = std::make_unique<dstest::RulesAlone>(dir);
                return {*alone->drugs, *alone->partners, *alone->stockIn, *alone->stockOut, nullptr};
            }();
            c.act(t);
            EXPECT_EQ(figures("A1"), c.figures);
            // Every posted row ends as the rules leave it: never pending, never half marked.
            EXPECT_EQ(t.in.state(), data::State::Browse);
            EXPECT_EQ(t.out.state(), data::State::Browse);
        }
    }
}

TEST_F(StockTest, AnEditThatChangesNeitherQuantityNorPriceBooksNothing) {
    // The average is deliberately off: a post of the drug row would mend it.
    addDrug("A1", {{"Kucun", 5}, {"Rukuzs", 5}, {"Rukuzje", 10.0}, {"Pjrkj", 99.0}});
    add("ruku.DB", {{"Rkdbianhao", "R1"}, {"Bianma", "A1"}, {"Rkshuliang", 5},
                    {"Rkdanjia", 2.0}, {"Rkbz", kBooked}});
    TFormcrk& f = open();
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"date only", [&] { f.TablerukuRkriqi->setAsDate(dstest::kToday - 3); }},
        {"price within the same ten-thousandth", [&] { f.TablerukuRkdanjia->setAsFloat(2.00004); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        editPost(*f.Tableruku, c.change);
        EXPECT_EQ(figures("A1"), (store::Row{5, 5, kNull, 10.0, kNull, 99.0, kNull}));
    }
    EXPECT_EQ(value("SELECT Rkdanjia FROM ruku"), Value(2.00004));
}

// The link finishes the stock rows' pending changes before the drug table
// moves, so they are booked into the drug they were entered under.
TEST_F(StockTest, PendingStockRowsAreBookedIntoTheirDrugBeforeItMoves) {
    addDrug("A1", {{"Kucun", 10}, {"Chukuzs", 1}, {"Chukuzje", 2.0}});
    addDrug("B2");
    add("chuku.db", {{"Ckdbianhao", "C1"}, {"Bianma", "A1"}, {"Ckshuliang", 1},
                     {"Ckdanjia", 2.0}, {"Ckbz", kBooked}});
    TFormcrk& f = open();
    f.Tablechuku->edit();
    f.TablechukuCkshuliang->setAsInteger(4);
    f.Tableruku->insert();
    f.TablerukuRkshuliang->setAsInteger(3);
    f.Tablekucun->next();
    EXPECT_EQ(f.TablekucunBianma->asString(), "B2");
    EXPECT_EQ(figures("A1"), (store::Row{10, 3, 4, 3.0, 8.0, 1.0, 2.0}));
    EXPECT_EQ(figures("B2"), (store::Row{kNull, kNull, kNull, kNull, kNull, kNull, kNull}));
    EXPECT_EQ(value("SELECT Rkbz FROM ruku WHERE Bianma = 'A1'"), Value(kBooked));
    EXPECT_EQ(f.Tableruku->rowCount(), 0);
    EXPECT_EQ(f.Tablechuku->rowCount(), 0);
}

TEST_F(StockTest, AnEmptyDrugTableGetsANewDrugRowWithTheEmptyCode) {
    TFormcrk& f = open();
    postStockIn(f, 4, 2.5);
    EXPECT_EQ(count("SELECT count(*) FROM kucun"), 1);
    EXPECT_EQ(figures(""), (store::Row{4, 4, 0, 10.0, 0.0, 2.5, kNull}));
    EXPECT_EQ(value("SELECT Rkbz FROM ruku WHERE Bianma IS NULL"), Value(kBooked));
}

TEST_F(StockTest, EveryStockOutPostTakesTheCurrentCustomer) {
    addDrug("A1");
    addSupplier("S1");
    addSupplier("S2");
    TFormcrk& f = open();
    postStockOut(f, 1, 1.0);
    EXPECT_EQ(value("SELECT Kehubianma FROM chuku"), Value("S1"));
    f.Tablegongyingshang->next();
    editPost(*f.Tablechuku, [&] {
        f.TablechukuKehubianma->setAsString("typed");
        f.TablechukuCkshuliang->setAsInteger(2);
    });
    EXPECT_EQ(value("SELECT Kehubianma FROM chuku"), Value("S2"));
    EXPECT_EQ(figures("A1"), (store::Row{-2, kNull, 2, kNull, 2.0, kNull, 1.0}));
}

// A failure anywhere in the chain of posts leaves nothing stored; the stock
// row stays pending with the user's values, and finishing it again once the
// fault is gone books it once. The row is finished by its post, or by the
// window's closing, which shows the error and stays open.
TEST_F(StockTest, AFailedBookingStoresNothingAndBooksOnceWhenRetried) {
    const struct {
        const char* name;
        const char* refusedTable;  // its updates are refused
        bool byClosing;
    } faults[] = {
        {"drug row cannot be posted", "kucun", false},
        {"marking cannot be written", "ruku", false},
        {"drug row cannot be posted, the window closing", "kucun", true},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        form.reset();
        messages.clear();
        db->query("DELETE FROM kucun", {});
        db->query("DELETE FROM ruku", {});
        addDrug("A1");
        TFormcrk& f = fault.byClosing ? shown() : open();
        testsupport::addRefusal(dir, fault.refusedTable, "UPDATE", "injected");
        f.Tableruku->insert();
        f.TablerukuRkshuliang->setAsInteger(3);
        f.TablerukuRkdanjia->setAsFloat(2.0);
        if (fault.byClosing) {
            EXPECT_FALSE(f.close());
            EXPECT_TRUE(f.isVisible());
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages.front().find("injected"), std::string::npos) << messages.front();
        } else {
            EXPECT_THROW(f.Tableruku->post(), store::Error);
        }
        EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
        EXPECT_EQ(figures("A1"), (store::Row{kNull, kNull, kNull, kNull, kNull, kNull, kNull}));
        EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
        EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
        EXPECT_EQ(f.TablerukuRkbz->asString(), kUnbooked);
        EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
        EXPECT_TRUE(f.TablekucunKucun->isNull());

        testsupport::dropRefusal(dir, fault.refusedTable);
        if (fault.byClosing)
            EXPECT_TRUE(f.close());
        else
            f.Tableruku->post();
        EXPECT_EQ(figures("A1"), (store::Row{3, 3, kNull, 6.0, kNull, 2.0, kNull}));
        EXPECT_EQ(value("SELECT Rkbz FROM ruku"), Value(kBooked));
    }
}

TEST_F(StockTest, AFailedDifferenceBookingKeepsTheEditAndItsSnapshot) {
    addDrug("A1");
    TFormcrk& f = open();
    postStockIn(f, 5, 2.0);
    testsupport::addRefusal(dir, "kucun", "UPDATE", "x");
    f.Tableruku->edit();
    f.TablerukuRkshuliang->setAsInteger(7);
    EXPECT_THROW(f.Tableruku->post(), store::Error);
    EXPECT_EQ(f.Tableruku->state(), data::State::Edit);
    EXPECT_EQ(value("SELECT Rkshuliang FROM ruku"), Value(5));
    testsupport::dropRefusal(dir, "kucun");
    f.Tableruku->post();
    EXPECT_EQ(figures("A1"), (store::Row{7, 7, kNull, 14.0, kNull, 2.0, kNull}));
}

TEST_F(StockTest, AStockOrCountLeavingThirtyTwoBitsRefusesThePost) {
    addDrug("A1", {{"Kucun", 2147483647}, {"Rukuzs", 10}});
    addDrug("B2", {{"Kucun", 0}, {"Chukuzs", 2147483647}});
    TFormcrk& f = open();
    try {
        postStockIn(f, 1, 1.0);
        ADD_FAILURE() << "posted";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("库存"), std::string::npos) << e.what();
    }
    EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
    f.Tableruku->cancel();
    ASSERT_TRUE(f.Tablekucun->locateText("Bianma", "B2"));
    EXPECT_THROW(postStockOut(f, 1, 1.0), store::Error);
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM chuku"), 0);
    EXPECT_EQ(figures("A1")[0], Value(2147483647));
    EXPECT_EQ(figures("B2")[2], Value(2147483647));
}

TEST_F(StockTest, WhileDetachedARowBooksIntoTheDrugOfItsOwnCode) {
    addDrug("A1", {{"Kucun", 5}, {"Rukuzs", 5}, {"Rukuzje", 10.0}, {"Pjrkj", 2.0}});
    addDrug("B2");
    add("ruku.DB", {{"Rkdbianhao", "RA"}, {"Bianma", "A1"}, {"Rkshuliang", 5},
                    {"Rkdanjia", 2.0}, {"Rkbz", kBooked}});
    add("ruku.DB", {{"Rkdbianhao", "RX"}, {"Bianma", "X0"}, {"Rkshuliang", 1}, {"Rkbz", kBooked}});
    TFormcrk& f = open();
    f.Tableruku->setMasterSource(nullptr);
    ASSERT_TRUE(f.Tablekucun->locateText("Bianma", "B2"));
    ASSERT_EQ(f.TablerukuRkdbianhao->asString(), "RA");
    editPost(*f.Tableruku, [&] { f.TablerukuRkshuliang->setAsInteger(7); });
    EXPECT_EQ(figures("A1"), (store::Row{7, 7, kNull, 14.0, kNull, 2.0, kNull}));
    EXPECT_EQ(figures("B2"), (store::Row{kNull, kNull, kNull, kNull, kNull, kNull, kNull}));
    EXPECT_EQ(f.TablekucunBianma->asString(), "B2");

    // A new row takes the current drug's code and books into it.
    postStockIn(f, 2, 1.5);
    EXPECT_EQ(figures("B2"), (store::Row{2, 2, kNull, 3.0, kNull, 1.5, kNull}));
    EXPECT_EQ(f.Tableruku->rowCount(), 3);

    // A row of a code that no drug carries has nowhere to be booked.
    ASSERT_TRUE(f.Tableruku->locateText("Rkdbianhao", "RX"));
    f.Tableruku->edit();
    f.TablerukuRkshuliang->setAsInteger(4);
    try {
        f.Tableruku->post();
        ADD_FAILURE() << "posted";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("X0"), std::string::npos) << e.what();
    }
    EXPECT_EQ(f.Tableruku->state(), data::State::Edit);
    EXPECT_EQ(value("SELECT Rkshuliang FROM ruku WHERE Rkdbianhao = 'RX'"), Value(1));
    EXPECT_EQ(f.TablekucunBianma->asString(), "B2");
}

}  // namespace
