// Two copies of the program on one store, each with its own connection: no
// unit and no amount is lost between them, a booking changes the drug's
// figures as they are stored at that moment, and a user refused because of
// the other copy keeps what they typed and can go on.
#include <functional>

#include "tests/drugstock/fixture.h"

namespace {

using dstest::StockTest;
using store::Value;

const Value kNull;

class TwoCopiesTest : public StockTest {
protected:
    void TearDown() override {
        other.reset();
        StockTest::TearDown();
    }
    TFormcrk& openOther() {
        other = std::make_unique<TFormcrk>(dir);
        return *other;
    }
    // The drug's stock, counts and amounts must be what its booked rows add up to.
    void expectFiguresMatchTheRows(const std::string& code) {
        const store::Row in = rows("SELECT IFNULL(sum(Rkshuliang), 0), IFNULL(sum(Rkshuliang * Rkdanjia), 0) "
                                   "FROM ruku WHERE Bianma = ?1 AND Rkbz = ?2",
                                   {Value(code), Value(kBooked)})
                                  .front();
        const store::Row out = rows("SELECT IFNULL(sum(Ckshuliang), 0), IFNULL(sum(Ckshuliang * Ckdanjia), 0) "
                                    "FROM chuku WHERE Bianma = ?1 AND Ckbz = ?2",
                                    {Value(code), Value(kBooked)})
                                   .front();
        const store::Row f = figures(code);
        EXPECT_EQ(dstest::asDouble(f[0]), dstest::asDouble(in[0]) - dstest::asDouble(out[0])) << "Kucun";
        EXPECT_EQ(dstest::asDouble(f[1]), dstest::asDouble(in[0])) << "Rukuzs";
        EXPECT_EQ(dstest::asDouble(f[2]), dstest::asDouble(out[0])) << "Chukuzs";
        EXPECT_DOUBLE_EQ(dstest::asDouble(f[3]), dstest::asDouble(in[1])) << "Rukuzje";
        EXPECT_DOUBLE_EQ(dstest::asDouble(f[4]), dstest::asDouble(out[1])) << "Chukuzje";
    }
    std::unique_ptr<TFormcrk> other;
};

// Both copies stand on one booked row; each changes one field of it, the
// other copy posts first. Two edits of what the booking reckons from (code,
// quantity, price, remark) are never merged: the later one is refused with
// the user's values kept, and made again it books from what the first left.
TEST_F(TwoCopiesTest, TwoEditsOfOneBookedRowLoseNoUnitAndNoAmount) {
    struct Side {
        const char* table;
        const char* quantity;
        const char* price;
        const char* remark;
    };
    const Side stockIn{"ruku.DB", "Rkshuliang", "Rkdanjia", "Rkbz"};
    const Side stockOut{"chuku.db", "Ckshuliang", "Ckdanjia", "Ckbz"};
    struct Case {
        const char* name;
        const Side& side;
        std::function<void(data::Table&, const Side&)> mine, theirs;
        bool refused;
        // The booked rows add up to the drug's figures (a row voided or moved
        // to another drug keeps what it booked, as it always has).
        bool balanced;
    };
    auto quantity10 = [](data::Table& t, const Side& s) { t.fieldByName(s.quantity).setAsInteger(10); };
    auto price3 = [](data::Table& t, const Side& s) { t.fieldByName(s.price).setAsFloat(3.0); };
    auto voided = [](data::Table& t, const Side& s) { t.fieldByName(s.remark).setAsString("作废"); };
    auto rebook = [](data::Table& t, const Side& s) { t.fieldByName(s.remark).setAsString(kUnbooked); };
    auto otherCode = [](data::Table& t, const Side&) { t.fieldByName("Bianma").setAsString("B2"); };
    auto dated = [](data::Table& t, const Side& s) {
        t.fieldByName(s.table[0] == 'r' ? "Rkriqi" : "Ckriqi").setAsDate(dstest::kToday - 1);
    };
    const Case cases[] = {
        {"stock-in: quantity here, price there", stockIn, quantity10, price3, true, true},
        {"stock-in: price here, quantity there", stockIn, price3, quantity10, true, true},
        {"stock-in: quantity here, the date there", stockIn, quantity10, dated, false, true},
        {"stock-in: the date here, quantity there", stockIn, dated, quantity10, false, true},
        {"stock-out: quantity here, price there", stockOut, quantity10, price3, true, true},
        {"stock-out: price here, quantity there", stockOut, price3, quantity10, true, true},
        {"stock-in: quantity here, voided there", stockIn, quantity10, voided, true, false},
        {"stock-in: booked again here, price there", stockIn, rebook, price3, true, false},
        {"stock-in: quantity here, moved to another drug there", stockIn, quantity10, otherCode, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other.reset();
        form.reset();
        for (const char* t : {"kucun", "ruku", "chuku"}) db->query(std::string("DELETE FROM ") + t, {});
        // A001 with its booked row 5 x 2.00; B2 holds nothing.
        const bool in = c.side.table[0] == 'r';
        addDrug("A001", {{"Kucun", in ? 5 : -5},
                         {in ? "Rukuzs" : "Chukuzs", 5},
                         {in ? "Rukuzje" : "Chukuzje", 10.0}});
        addDrug("B2");
        add(c.side.table, {{in ? "Rkdbianhao" : "Ckdbianhao", "D1"}, {"Bianma", "A001"},
                           {c.side.quantity, 5}, {c.side.price, 2.0}, {c.side.remark, kBooked}});
        TFormcrk& a = open();
        TFormcrk& b = openOther();
        data::Table& rowsA = in ? *a.Tableruku : *a.Tablechuku;
        data::Table& rowsB = in ? *b.Tableruku : *b.Tablechuku;
        auto valuesOf = [](const data::Table& t) {
            std::vector<Value> v;
            for (const auto& f : t.fields()) v.push_back(f->value());
            return v;
        };

        rowsA.edit();
        c.mine(rowsA, c.side);
        const std::vector<Value> typed = valuesOf(rowsA);
        rowsB.edit();
        c.theirs(rowsB, c.side);
        rowsB.post();
        const store::Row afterTheirs = figures("A001");

        if (c.refused) {
            try {
                rowsA.post();
                ADD_FAILURE() << "two edits of one booked row were merged";
            } catch (const store::ConflictError& e) {
                EXPECT_EQ(std::string(e.what()), store::kConflictMessage);
            }
            EXPECT_EQ(figures("A001"), afterTheirs);
            // Refused: the row stays in edit with every value the user had.
            EXPECT_EQ(rowsA.state(), data::State::Edit);
            EXPECT_EQ(valuesOf(rowsA), typed);
            EXPECT_EQ(a.Tablekucun->state(), data::State::Browse);
            // The way on: the row read again, the change made afresh.
            rowsA.cancel();
            if (!c.balanced) continue;
            rowsA.edit();
            c.mine(rowsA, c.side);
        }
        rowsA.post();
        EXPECT_EQ(rowsA.state(), data::State::Browse);
        expectFiguresMatchTheRows("A001");
        EXPECT_EQ(figures("A001")[in ? 1 : 2], Value(10));
    }
}

// Copy A has a pending change of the drug row (its name); copy B books into
// the same drug. A's stock-in post books into the figures as B left them and
// writes A's name with them; nothing is refused, since A changed no figure.
TEST_F(TwoCopiesTest, ABookingByAnotherCopyDoesNotBlockAPendingDrugEdit) {
    addDrug("A001");
    TFormcrk& a = open();
    TFormcrk& b = openOther();
    a.Tablekucun->edit();
    a.TablekucunPingming->setAsString("阿莫西林");

    b.Tableruku->insert();
    b.TablerukuRkshuliang->setAsInteger(3);
    b.TablerukuRkdanjia->setAsFloat(2.0);
    b.Tableruku->post();

    a.Tableruku->insert();
    a.TablerukuRkshuliang->setAsInteger(2);
    a.TablerukuRkdanjia->setAsFloat(5.0);
    a.Tableruku->post();
    EXPECT_EQ(a.Tableruku->state(), data::State::Browse);
    EXPECT_EQ(a.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(figures("A001"), (store::Row{5, 5, kNull, 16.0, kNull, 3.2, kNull}));
    EXPECT_EQ(value("SELECT Pingming FROM kucun WHERE Bianma = 'A001'"), Value("阿莫西林"));
    EXPECT_EQ(a.TablekucunKucun->asInteger(), 5);
    expectFiguresMatchTheRows("A001");

    // And the other way round: B stock-out, then A's own stock-out with a
    // name pending, then A's pending drug edit cancelled with a stock-in
    // pending under it (the cancel writes the stock-in first).
    a.Tablekucun->edit();
    a.TablekucunPingming->setAsString("阿莫西林胶囊");
    b.Tablechuku->insert();
    b.TablechukuCkshuliang->setAsInteger(1);
    b.Tablechuku->post();
    a.Tableruku->insert();
    a.TablerukuRkshuliang->setAsInteger(4);
    a.TablerukuRkdanjia->setAsFloat(1.0);
    a.Tablekucun->cancel();
    EXPECT_EQ(a.Tableruku->state(), data::State::Browse);
    EXPECT_EQ(a.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(value("SELECT Rkbz FROM ruku WHERE Rkshuliang = 4"), Value(kBooked));
    EXPECT_EQ(figures("A001")[0], Value(8));
    expectFiguresMatchTheRows("A001");
}

// A pending name change of the drug row posts later although another copy
// has booked into that drug meanwhile: the figures the user did not change
// are the stored ones, not the ones on the user's screen.
TEST_F(TwoCopiesTest, APendingDrugEditPostsAfterAnotherCopyBookedIntoTheDrug) {
    // Figures as an old table left them: totals without their average.
    addDrug("A001", {{"Kucun", 5}, {"Rukuzs", 5}, {"Rukuzje", 10.0}});
    TFormcrk& a = open();
    TFormcrk& b = openOther();
    a.Tablekucun->edit();
    a.TablekucunPingming->setAsString("阿莫西林");

    b.Tableruku->insert();
    b.TablerukuRkshuliang->setAsInteger(5);
    b.TablerukuRkdanjia->setAsFloat(4.0);
    b.Tableruku->post();
    ASSERT_EQ(figures("A001"), (store::Row{10, 10, kNull, 30.0, kNull, 3.0, kNull}));

    a.Tablekucun->post();
    EXPECT_EQ(a.Tablekucun->state(), data::State::Browse);
    EXPECT_EQ(value("SELECT Pingming FROM kucun WHERE Bianma = 'A001'"), Value("阿莫西林"));
    EXPECT_EQ(figures("A001"), (store::Row{10, 10, kNull, 30.0, kNull, 3.0, kNull}));
    EXPECT_EQ(a.TablekucunRukuzje->asFloat(), 30.0);
}

// A user's own change of a figure is still checked against what the user
// saw: a booking by the other copy meanwhile refuses the user's post, and
// the user keeps the typed figure.
TEST_F(TwoCopiesTest, AFigureTheUserChangedIsStillAConflict) {
    addDrug("A001", {{"Kucun", 5}});
    TFormcrk& a = open();
    TFormcrk& b = openOther();
    a.Tablekucun->edit();
    a.TablekucunKucun->setAsInteger(6);
    b.Tableruku->insert();
    b.Tableruku->post();
    EXPECT_THROW(a.Tablekucun->post(), store::ConflictError);
    EXPECT_EQ(a.Tablekucun->state(), data::State::Edit);
    EXPECT_EQ(a.TablekucunKucun->asInteger(), 6);
    EXPECT_EQ(figures("A001")[0], Value(6));  // 5 and B's one unit
}

}  // namespace
