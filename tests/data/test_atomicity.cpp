// One operation is one transaction: a chain of posts that fails anywhere
// leaves the store and every table as before, and a process killed during
// the chain leaves the store with all of it or none.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "fixture.h"

namespace datatest {
namespace {

// A booking chain of three levels: a new detail row's post books its
// quantity into the master (edit and post of the master), then marks the
// detail row as booked (edit and post of the detail again).
class Chain {
public:
    Chain(data::Table& master, data::Table& detail) : master_(master) {
        detail.afterInsert = [this](data::Dataset& d) { d.fieldByName("Note").setAsString("new"); };
        detail.beforePost = [this](data::Dataset&) { step("detail.beforePost"); };
        detail.beforeEdit = [this](data::Dataset&) { step("detail.beforeEdit"); };
        detail.afterPost = [this](data::Dataset& d) {
            step("detail.afterPost");
            if (d.fieldByName("Note").asString() != "new") return;
            master_.edit();
            master_.fieldByName("Total").setAsInteger(master_.fieldByName("Total").asInteger() +
                                                      d.fieldByName("Qty").asInteger());
            master_.post();
            d.edit();
            d.fieldByName("Note").setAsString("booked");
            d.post();
        };
        master.beforeEdit = [this](data::Dataset&) { step("master.beforeEdit"); };
        master.beforePost = [this](data::Dataset&) { step("master.beforePost"); };
        master.afterPost = [this](data::Dataset&) { step("master.afterPost"); };
    }

    // Each step of the chain in order, numbered by its occurrence.
    static const std::vector<std::string>& steps() {
        static const std::vector<std::string> all = {
            "detail.beforePost#1", "detail.afterPost#1", "master.beforeEdit#1", "master.beforePost#1",
            "master.afterPost#1",  "detail.beforeEdit#1", "detail.beforePost#2", "detail.afterPost#2"};
        return all;
    }

    void reset() {
        counts_.clear();
        seen.clear();
    }

    std::string failAt;                              // a step that throws
    std::function<void(const std::string&)> onStep;  // called at each step
    std::vector<std::string> seen;

private:
    void step(const std::string& name) {
        const std::string numbered = name + "#" + std::to_string(++counts_[name]);
        seen.push_back(numbered);
        if (onStep) onStep(numbered);
        if (numbered == failAt) throw store::Error("injected at " + numbered);
    }
    data::Table& master_;
    std::map<std::string, int> counts_;
};

class AtomicityTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        m1 = addMaster("A1", "甲", Value(10));
        addDetail(m1, "old", Value(1));
        openLinked();
    }
    // Every row of both tables, as stored.
    std::vector<store::Row> storeRows() {
        auto rows = db().query("SELECT * FROM master ORDER BY Id", {}).rows;
        for (auto& r : db().query("SELECT * FROM detail ORDER BY Id", {}).rows) rows.push_back(r);
        return rows;
    }
    struct Shown {
        data::State state;
        int row;
        bool modified;
        std::vector<Value> values;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(data::Table& t) {
        Shown s{t.state(), t.currentRow(), t.modified(), {}};
        for (const auto& f : t.fields()) s.values.push_back(f->value());
        return s;
    }
    std::int64_t m1 = 0;
};

TEST_F(AtomicityTest, AnErrorAtAnyStepOfTheChainLeavesStoreAndTablesAsBefore) {
    Chain chain(*master, *detail);
    detail->insert();
    detail->fieldByName("Qty").setAsInteger(5);
    const auto storeBefore = storeRows();
    const Shown masterBefore = shown(*master);
    const Shown detailBefore = shown(*detail);
    for (const std::string& at : Chain::steps()) {
        SCOPED_TRACE(at);
        chain.reset();
        chain.failAt = at;
        try {
            detail->post();
            ADD_FAILURE() << "no error";
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), "injected at " + at);
        }
        EXPECT_EQ(storeRows(), storeBefore);
        EXPECT_EQ(shown(*master), masterBefore);
        EXPECT_EQ(shown(*detail), detailBefore);  // still inserting, with the user's values
    }
    chain.reset();
    chain.failAt.clear();
    detail->post();
    EXPECT_EQ(chain.seen, Chain::steps());
    EXPECT_EQ(stored(masterDecl(), m1)[8], Value(15));
    EXPECT_EQ(count("detail"), 2);
    EXPECT_EQ(db().query("SELECT count(*) FROM detail WHERE Note = ?1", {Value("booked")}).rows[0][0], Value(1));
}

TEST_F(AtomicityTest, AProcessKilledDuringTheChainLeavesAllOfItOrNone) {
    std::vector<std::string> killPoints = Chain::steps();
    killPoints.push_back("committed");
    for (const std::string& at : killPoints) {
        SCOPED_TRACE(at);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child works through a connection of its own and stops at
            // the kill point until it is killed.
            close(ready[0]);
            auto stopHere = [&] {
                if (write(ready[1], "x", 1) != 1) _exit(3);
                for (;;) pause();
            };
            try {
                auto s = data::Session::open(path());
                data::Table m(*s, masterDecl());
                data::DataSource src(&m);
                data::Table d(*s, detailDecl());
                d.setIndexName("dmid");
                d.setMasterFields("Id");
                d.setMasterSource(&src);
                m.open();
                d.open();
                Chain chain(m, d);
                chain.onStep = [&](const std::string& name) {
                    if (name == at) stopHere();
                };
                d.insert();
                d.fieldByName("Qty").setAsInteger(5);
                d.post();
                stopHere();
            } catch (...) {
                _exit(2);
            }
            _exit(1);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child did not reach the kill point";
        close(ready[0]);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        auto check = store::Database::open(path());
        EXPECT_NO_THROW(check->checkIntegrity());
        const auto total = check->readRow(masterDecl(), m1)->at(8);
        const auto rows = check->query("SELECT count(*) FROM detail", {}).rows[0][0];
        const auto booked = check->query("SELECT count(*) FROM detail WHERE Note = ?1", {Value("booked")}).rows[0][0];
        if (at == "committed") {
            EXPECT_EQ(total, Value(15));
            EXPECT_EQ(rows, Value(2));
            EXPECT_EQ(booked, Value(1));
            // Back to none for the next kill point.
            check->query("DELETE FROM detail WHERE Note = ?1", {Value("booked")});
            check->query("UPDATE master SET Total = 10", {});
        } else {
            EXPECT_EQ(total, Value(10));
            EXPECT_EQ(rows, Value(1));
            EXPECT_EQ(booked, Value(0));
        }
    }
}

}  // namespace
}  // namespace datatest
