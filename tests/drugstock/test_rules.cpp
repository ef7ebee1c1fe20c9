// The booking rules on the real main window, driven through its tables as
// the grids and the navigator drive them, and checked in the store.
#include <functional>

#include "tests/drugstock/fixture.h"

namespace {

using dstest::StockTest;
using store::Value;

void postStockIn(TFormcrk& f, int quantity, double price) {
    f.Tableruku->insert();
    f.TablerukuRkshuliang->setAsInteger(quantity);
    f.TablerukuRkdanjia->setAsFloat(price);
    f.Tableruku->post();
}

void postStockOut(TFormcrk& f, int quantity, double price) {
    f.Tablechuku->insert();
    f.TablechukuCkshuliang->setAsInteger(quantity);
    f.TablechukuCkdanjia->setAsFloat(price);
    f.Tablechuku->post();
}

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

// Each case starts from drug A1 (current) and supplier S1 with nothing
// booked, acts through the tables and states the drug's committed figures:
// Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj.
struct BookingCase {
    const char* name;
    std::function<void(TFormcrk&)> act;
    store::Row figures;
};

TEST_F(StockTest, BookingCases) {
    const double third = 10.0 / 3;
    const BookingCase cases[] = {
        {"3 at 2.00", [](TFormcrk& f) { postStockIn(f, 3, 2.0); },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
        {"5 at 2.00 edited to 7 at 2.50",
         [](TFormcrk& f) {
             postStockIn(f, 5, 2.0);
             editPost(*f.Tableruku, [&] {
                 f.TablerukuRkshuliang->setAsInteger(7);
                 f.TablerukuRkdanjia->setAsFloat(2.5);
             });
         },
         {7, 7, kNull, 17.5, kNull, 2.5, kNull}},
        {"stock-out at 10/3 edited from 1 to 4 units",
         [third](TFormcrk& f) {
             postStockIn(f, 2, 3.0);
             postStockIn(f, 1, 4.0);
             f.Tablechuku->insert();
             EXPECT_EQ(f.TablechukuCkdanjia->asFloat(), third);
             f.Tablechuku->post();
             editPost(*f.Tablechuku, [&] { f.TablechukuCkshuliang->setAsInteger(4); });
         },
         {-1, 3, 4, 10.0, 13.333366666666667, third, 13.333366666666667 / 4}},
        {"stock-out beyond the stock goes negative", [](TFormcrk& f) { postStockOut(f, 5, 1.0); },
         {-5, kNull, 5, kNull, 5.0, kNull, 1.0}},
        {"a count dropping to 0 keeps the average",
         [](TFormcrk& f) {
             postStockIn(f, 2, 3.0);
             editPost(*f.Tableruku, [&] { f.TablerukuRkshuliang->setAsInteger(0); });
         },
         {0, 0, kNull, 0.0, kNull, 3.0, kNull}},
        {"remark back to unbooked books in full again",
         [](TFormcrk& f) {
             postStockIn(f, 3, 2.0);
             editPost(*f.Tableruku, [&] { f.TablerukuRkbz->setAsString(kUnbooked); });
             EXPECT_EQ(f.TablerukuRkbz->asString(), kBooked);
         },
         {6, 6, kNull, 12.0, kNull, 2.0, kNull}},
        {"another remark books nothing",
         [](TFormcrk& f) {
             postStockIn(f, 3, 2.0);
             editPost(*f.Tableruku, [&] {
                 f.TablerukuRkbz->setAsString("作废");
                 f.TablerukuRkshuliang->setAsInteger(9);
             });
         },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
        {"a new row marked booked before its first post is booked in full",
         [](TFormcrk& f) {
             postStockIn(f, 5, 2.0);
             editPost(*f.Tableruku, [] {});  // the last row to enter edit: 5 at 2.00
             f.Tableruku->insert();
             f.TablerukuRkshuliang->setAsInteger(3);
             f.TablerukuRkdanjia->setAsFloat(2.0);
             f.TablerukuRkbz->setAsString(kBooked);
             f.Tableruku->post();
         },
         {8, 8, kNull, 16.0, kNull, 2.0, kNull}},
        {"a pending change of the drug row is written with the booking",
         [](TFormcrk& f) {
             f.Tablekucun->edit();
             f.TablekucunBeizhu->setAsString("待核");
             postStockIn(f, 3, 2.0);
             EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
         },
         {3, 3, kNull, 6.0, kNull, 2.0, kNull}},
    };
    for (const BookingCase& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        db->query("DELETE FROM kucun", {});
        db->query("DELETE FROM ruku", {});
        db->query("DELETE FROM chuku", {});
        db->query("DELETE FROM gongyingshang", {});
        addDrug("A1");
        addSupplier("S1");
        TFormcrk& f = open();
        c.act(f);
        EXPECT_EQ(figures("A1"), c.figures);
        // Every posted row ends as the rules leave it: never pending, never half marked.
        EXPECT_EQ(f.Tableruku->state(), data::State::Browse);
        EXPECT_EQ(f.Tablechuku->state(), data::State::Browse);
    }
    EXPECT_EQ(value("SELECT Beizhu FROM kucun WHERE Bianma = 'A1'"), Value("待核"));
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
// row stays pending with the user's values, and posting it again once the
// fault is gone books it once.
TEST_F(StockTest, AFailedBookingStoresNothingAndBooksOnceWhenRetried) {
    const struct {
        const char* name;
        const char* trigger;
    } faults[] = {
        {"drug row cannot be posted",
         "CREATE TRIGGER fault BEFORE UPDATE ON kucun BEGIN SELECT RAISE(ABORT, 'injected'); END"},
        {"marking cannot be written",
         "CREATE TRIGGER fault BEFORE UPDATE ON ruku BEGIN SELECT RAISE(ABORT, 'injected'); END"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        form.reset();
        db->query("DELETE FROM kucun", {});
        db->query("DELETE FROM ruku", {});
        addDrug("A1");
        TFormcrk& f = open();
        db->query(fault.trigger, {});
        f.Tableruku->insert();
        f.TablerukuRkshuliang->setAsInteger(3);
        f.TablerukuRkdanjia->setAsFloat(2.0);
        EXPECT_THROW(f.Tableruku->post(), store::Error);
        EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
        EXPECT_EQ(figures("A1"), (store::Row{kNull, kNull, kNull, kNull, kNull, kNull, kNull}));
        EXPECT_EQ(f.Tableruku->state(), data::State::Insert);
        EXPECT_EQ(f.TablerukuRkshuliang->asInteger(), 3);
        EXPECT_EQ(f.TablerukuRkbz->asString(), kUnbooked);
        EXPECT_EQ(f.Tablekucun->state(), data::State::Browse);
        EXPECT_TRUE(f.TablekucunKucun->isNull());

        db->query("DROP TRIGGER fault", {});
        f.Tableruku->post();
        EXPECT_EQ(figures("A1"), (store::Row{3, 3, kNull, 6.0, kNull, 2.0, kNull}));
        EXPECT_EQ(value("SELECT Rkbz FROM ruku"), Value(kBooked));
    }
}

TEST_F(StockTest, AFailedDifferenceBookingKeepsTheEditAndItsSnapshot) {
    addDrug("A1");
    TFormcrk& f = open();
    postStockIn(f, 5, 2.0);
    db->query("CREATE TRIGGER fault BEFORE UPDATE ON kucun BEGIN SELECT RAISE(ABORT, 'x'); END", {});
    f.Tableruku->edit();
    f.TablerukuRkshuliang->setAsInteger(7);
    EXPECT_THROW(f.Tableruku->post(), store::Error);
    EXPECT_EQ(f.Tableruku->state(), data::State::Edit);
    EXPECT_EQ(value("SELECT Rkshuliang FROM ruku"), Value(5));
    db->query("DROP TRIGGER fault", {});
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
