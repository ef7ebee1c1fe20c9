// Two PCs on one store, each a process or a connection of its own: both
// booking into the same drug at once lose no unit and no amount; the later
// of two edits of one field is refused and keeps what its user typed; and on
// the server, a connection lost in the middle of a booking stores nothing of
// it and the next operation connects again, while one lost after the server
// committed the booking leaves it booked once.
#include <signal.h>

#include <cstdio>
#include <string>

#include "tests/drugstock/fixture.h"
#include "tests/drugstock/rules_alone.h"
#include "tests/support/lost_commit_answer.h"
#include "tests/support/run_command.h"

namespace {

using dstest::asDouble;
using store::Value;

const Value kNull;

// What one PC says it booked (two_pc_booker's last line).
struct Booked {
    long rows = 0, edits = 0, unitsIn = 0, unitsOut = 0;
    double amountIn = 0, amountOut = 0;
};

Booked bookedBy(const std::string& output) {
    Booked b;
    const auto at = output.rfind("booked ");
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "booked %ld %ld %ld %ld %lf %lf", &b.rows, &b.edits, &b.unitsIn,
                    &b.unitsOut, &b.amountIn, &b.amountOut) != 6)
        ADD_FAILURE() << "no booking report in: " << output;
    return b;
}

class TwoPcsTest : public dstest::StockTest {};

TEST_F(TwoPcsTest, TwoPcsBookingIntoOneDrugAtOnceLoseNoUnitAndNoAmount) {
    constexpr int kRounds = 40;
    addDrug("A1");
    addSupplier("S1");
    testsupport::RunningCommand pc1({TWO_PC_BOOKER, dir, "1", std::to_string(kRounds)});
    testsupport::RunningCommand pc2({TWO_PC_BOOKER, dir, "2", std::to_string(kRounds)});
    ASSERT_TRUE(pc1.waitForLine("ready")) << pc1.output();
    ASSERT_TRUE(pc2.waitForLine("ready")) << pc2.output();
    // Both PCs start each round together and book into the drug at once.
    for (int i = 0; i < kRounds; ++i) {
        pc1.signal(SIGUSR1);
        pc2.signal(SIGUSR1);
        const std::string done = "done " + std::to_string(i);
        ASSERT_TRUE(pc1.waitForLine(done)) << pc1.output();
        ASSERT_TRUE(pc2.waitForLine(done)) << pc2.output();
    }
    const testsupport::CommandResult end1 = pc1.wait();
    const testsupport::CommandResult end2 = pc2.wait();
    ASSERT_EQ(end1.exitCode, 0) << end1.output;
    ASSERT_EQ(end2.exitCode, 0) << end2.output;
    const Booked b1 = bookedBy(end1.output), b2 = bookedBy(end2.output);

    // Every row each PC posted is there, booked once.
    EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1", {Value(kBooked)}) +
                  count("SELECT count(*) FROM chuku WHERE Ckbz = ?1", {Value(kBooked)}),
              b1.rows + b2.rows);
    EXPECT_EQ(count("SELECT count(*) FROM ruku") + count("SELECT count(*) FROM chuku"), b1.rows + b2.rows);
    // The drug's figures are what both PCs booked, to the unit and to the bit.
    const store::Row f = figures("A1");
    const long unitsIn = b1.unitsIn + b2.unitsIn, unitsOut = b1.unitsOut + b2.unitsOut;
    const double amountIn = b1.amountIn + b2.amountIn, amountOut = b1.amountOut + b2.amountOut;
    EXPECT_EQ(f[0], Value(unitsIn - unitsOut)) << "Kucun";
    EXPECT_EQ(f[1], Value(unitsIn)) << "Rukuzs";
    EXPECT_EQ(f[2], Value(unitsOut)) << "Chukuzs";
    EXPECT_EQ(asDouble(f[3]), amountIn) << "Rukuzje";
    EXPECT_EQ(asDouble(f[4]), amountOut) << "Chukuzje";
    // And they are what the stored rows add up to.
    const store::Row in =
        rows("SELECT IFNULL(sum(Rkshuliang), 0), IFNULL(sum(Rkshuliang * Rkdanjia), 0) FROM ruku").front();
    const store::Row out =
        rows("SELECT IFNULL(sum(Ckshuliang), 0), IFNULL(sum(Ckshuliang * Ckdanjia), 0) FROM chuku").front();
    EXPECT_EQ(asDouble(in[0]), static_cast<double>(unitsIn));
    EXPECT_EQ(asDouble(out[0]), static_cast<double>(unitsOut));
    EXPECT_EQ(asDouble(in[1]), amountIn);
    EXPECT_EQ(asDouble(out[1]), amountOut);

    // How often the stock-in rows change hands between the PCs, in the
    // order they were stored: told, not asserted (it is up to the scheduler).
    int handovers = 0;
    std::string last;
    for (const store::Row& r : rows("SELECT Rkdbianhao FROM ruku ORDER BY rowid")) {
        const std::string pc = r[0].asText().substr(0, 2);
        if (!last.empty() && pc != last) ++handovers;
        last = pc;
    }
    std::printf("two PCs on %s: %ld bookings made (%ld rows, %ld of them edited and booked again), "
                "units lost %ld, amounts lost %g in and %g out; the stock-in rows changed hands %d times\n",
                testsupport::onServer() ? "the server" : "SQLite", b1.rows + b2.rows + b1.edits + b2.edits,
                b1.rows + b2.rows, b1.edits + b2.edits,
                (unitsIn - unitsOut) - (f[0].isNull() ? 0 : f[0].asInt()), amountIn - asDouble(f[3]),
                amountOut - asDouble(f[4]), handovers);
}

// PC A and PC B stand on the same rows and change the same field; B posts
// first. A's post is refused with the conflict message, A keeps every value
// typed, nothing of A's is stored, and A can cancel and make the change again.
TEST_F(TwoPcsTest, TheLaterOfTwoEditsOfOneFieldIsRefusedAndKeepsTheUsersValues) {
    addDrug("A1", {{"Kucun", 5}, {"Rukuzs", 5}, {"Rukuzje", 10.0}});
    add("ruku.DB", {{"Rkdbianhao", "D1"}, {"Bianma", "A1"}, {"Rkshuliang", 5}, {"Rkdanjia", 2.0},
                    {"Rkbz", kBooked}});
    struct Case {
        const char* name;
        data::Table& (*table)(dstest::RulesAlone&);
        const char* field;
        Value mine, theirs;
    };
    const Case cases[] = {
        {"the drug's name", [](dstest::RulesAlone& pc) -> data::Table& { return *pc.drugs; }, "Pingming",
         Value("阿莫西林"), Value("阿莫西林胶囊")},
        {"a booked stock-in row's quantity", [](dstest::RulesAlone& pc) -> data::Table& { return *pc.stockIn; },
         "Rkshuliang", Value(10), Value(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dstest::RulesAlone pcA(dir), pcB(dir);
        data::Table& a = c.table(pcA);
        data::Table& b = c.table(pcB);
        a.edit();
        a.fieldByName(c.field).setValue(c.mine);
        b.edit();
        b.fieldByName(c.field).setValue(c.theirs);
        b.post();
        const store::Row afterB = figures("A1");
        try {
            a.post();
            ADD_FAILURE() << "the later edit overwrote the earlier one";
        } catch (const store::ConflictError& e) {
            EXPECT_EQ(std::string(e.what()), store::kConflictMessage);
        }
        EXPECT_EQ(a.state(), data::State::Edit);
        EXPECT_EQ(a.fieldByName(c.field).value(), c.mine);
        EXPECT_EQ(figures("A1"), afterB);
        EXPECT_EQ(value("SELECT " + std::string(c.field) + " FROM " + (&a == pcA.drugs.get() ? "kucun" : "ruku")),
                  c.theirs);
        a.cancel();
        a.edit();
        a.fieldByName(c.field).setValue(c.mine);
        a.post();
        EXPECT_EQ(a.state(), data::State::Browse);
    }
    // B's 7, then A's 10: the drug holds what the row holds now.
    EXPECT_EQ(figures("A1"), (store::Row{10, 10, kNull, 20.0, kNull, 2.0, kNull}));
}

// The program's server connection ended from outside (as a server restart
// or a broken network ends it) while a stock-in row's booking runs: the post
// fails with a message, nothing of it is stored, the tables are as before the
// post, and posting again connects anew and books the row once.
TEST_F(TwoPcsTest, AServerConnectionLostInTheMiddleOfABookingStoresNothingAndTheNextPostConnectsAgain) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: SQLite has no connection to lose";
    addDrug("A1");
    dstest::RulesAlone pc(dir);
    const std::int64_t backend = pc.session->db().query("SELECT pg_backend_pid()", {}).rows.at(0).at(0).asInt();
    // The drug row's post inside the booking is where the connection goes.
    bool armed = true;
    const auto reckon = pc.drugs->beforePost;
    pc.drugs->beforePost = [&](data::Dataset& ds) {
        if (armed) {
            armed = false;
            testsupport::serverExec(dir, "SELECT pg_terminate_backend(" + std::to_string(backend) + ", 10000)");
        }
        reckon(ds);
    };
    data::Table& in = *pc.stockIn;
    in.insert();
    in.fieldByName("Rkshuliang").setAsInteger(3);
    in.fieldByName("Rkdanjia").setAsFloat(2.0);
    try {
        in.post();
        ADD_FAILURE() << "the post went through a connection that was ended";
    } catch (const store::Error& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        std::printf("the lost connection's message: %s\n", e.what());
    }
    EXPECT_FALSE(armed);
    EXPECT_EQ(in.state(), data::State::Insert);
    EXPECT_EQ(in.fieldByName("Rkshuliang").asInteger(), 3);
    EXPECT_EQ(in.fieldByName("Rkbz").asString(), kUnbooked);
    EXPECT_EQ(pc.drugs->state(), data::State::Browse);
    EXPECT_TRUE(pc.drugs->fieldByName("Kucun").isNull());
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 0);
    EXPECT_EQ(figures("A1"), (store::Row{kNull, kNull, kNull, kNull, kNull, kNull, kNull}));

    in.post();
    EXPECT_EQ(in.state(), data::State::Browse);
    EXPECT_EQ(figures("A1"), (store::Row{3, 3, kNull, 6.0, kNull, 2.0, kNull}));
    EXPECT_EQ(value("SELECT Rkbz FROM ruku"), Value(kBooked));
    EXPECT_EQ(pc.drugs->fieldByName("Kucun").asInteger(), 3);
}

// The server committed a stock-in post with its booking, and its answer
// was lost on the way back (a network that broke just then): the post
// stands, as stored. The row is in browse, booked exactly once, and the
// drug's figures count it once; nothing invites the user to post it again,
// and the next post goes on, on a new connection.
TEST_F(TwoPcsTest, AStockInPostWhoseCommitAnswerWasLostIsBookedExactlyOnce) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only: SQLite has no connection to lose";
    addDrug("A1");
    dstest::RulesAlone pc(dir);
    data::Table& in = *pc.stockIn;
    in.insert();
    in.fieldByName("Rkshuliang").setAsInteger(3);
    in.fieldByName("Rkdanjia").setAsFloat(2.0);
    {
        testsupport::LostCommitAnswer lost;
        try {
            in.post();
        } catch (const store::Error& e) {
            ADD_FAILURE() << "a committed post was told as failed: " << e.what();
        }
        EXPECT_TRUE(lost.happened());
    }
    EXPECT_EQ(in.state(), data::State::Browse);
    EXPECT_EQ(in.fieldByName("Rkbz").asString(), kBooked);
    EXPECT_EQ(count("SELECT count(*) FROM ruku"), 1);
    EXPECT_EQ(figures("A1"), (store::Row{3, 3, kNull, 6.0, kNull, 2.0, kNull}));
    EXPECT_EQ(pc.drugs->fieldByName("Kucun").asInteger(), 3);

    in.insert();
    in.fieldByName("Rkshuliang").setAsInteger(1);
    in.fieldByName("Rkdanjia").setAsFloat(4.0);
    in.post();
    EXPECT_EQ(count("SELECT count(*) FROM ruku WHERE Rkbz = ?1", {Value(kBooked)}), 2);
    EXPECT_EQ(figures("A1"), (store::Row{4, 4, kNull, 10.0, kNull, 2.5, kNull}));
}

}  // namespace
