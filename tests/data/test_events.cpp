// The order of events and notifications of a table's operations, and what
// happens to a pending row that is left.
#include <functional>

#include "fixture.h"

namespace datatest {
namespace {

using Log = std::vector<std::string>;

class EventTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        m1 = addMaster("A1", "甲");
        m2 = addMaster("B2", "乙");
        m3 = addMaster("C3", "丙");
        addDetail(m1, "1a", 1);
        openLinked();
        listen(*master, "m");
        listen(*detail, "d");
        logHandlers(*master, "m");
        logHandlers(*detail, "d");
    }
    std::int64_t m1 = 0, m2 = 0, m3 = 0;
};

TEST_F(EventTest, OperationsTellTheirStepsInOrder) {
    struct Case {
        const char* name;
        std::function<void(EventTest&)> prepare;
        std::function<void(EventTest&)> act;
        Log expected;
    };
    const Case cases[] = {
        {"insert: the pending row finishes, insert, then after insert",
         nullptr,
         [](EventTest& t) { t.logFields = true; t.detail->insert(); },
         {"d.check", "d.state", "d.changed", "d.afterInsert"}},
        {"edit: details finish, before edit, then edit",
         nullptr,
         [](EventTest& t) { t.master->edit(); },
         {"d.check", "m.check", "m.beforeEdit", "m.state"}},
        {"edit while editing does nothing",
         [](EventTest& t) { t.master->edit(); },
         [](EventTest& t) { t.master->edit(); },
         {}},
        {"edit while inserting does nothing",
         [](EventTest& t) { t.master->insert(); },
         [](EventTest& t) { t.master->edit(); },
         {}},
        {"edit on an empty table starts a new row",
         nullptr,
         [](EventTest& t) { t.detail->setMasterSource(nullptr); t.detail->setFilter([](const store::Row&) { return false; });
                            t.detail->setFiltered(true); t.log.clear(); t.detail->edit(); },
         {"d.check", "d.state", "d.changed", "d.afterInsert"}},
        {"post: before post, write, browse, after post",
         [](EventTest& t) { t.master->edit(); t.master->fieldByName("Name").setAsString("改"); },
         [](EventTest& t) { t.master->post(); },
         {"m.update", "d.check", "m.check", "m.beforePost", "m.state", "d.check", "d.changed", "m.changed", "m.afterPost"}},
        {"cancel: details finish, then the row is dropped",
         [](EventTest& t) { t.master->edit(); },
         [](EventTest& t) { t.master->cancel(); },
         {"d.check", "m.check", "m.state", "d.check", "d.changed", "m.changed"}},
        {"post in browse does nothing",
         nullptr,
         [](EventTest& t) { t.master->post(); t.master->cancel(); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare(*this);
        log.clear();
        c.act(*this);
        EXPECT_EQ(log, c.expected);
        logFields = false;
        if (master->editing()) master->cancel();
        if (detail->editing()) detail->cancel();
        detail->setFiltered(false);
        detail->setMasterSource(masterSource.get());
        master->first();
    }
}

TEST_F(EventTest, APostInsideAnAfterPostRunsInFullBeforeTheOuterHandlerGoesOn) {
    // The same table: the after-post of the user's post edits and posts it again.
    bool again = true;
    master->afterPost = [&](data::Dataset& d) {
        log.push_back("m.afterPost");
        if (!std::exchange(again, false)) return;
        d.edit();
        d.fieldByName("Total").setAsInteger(1);
        d.post();
        log.push_back("m.afterPost done");
    };
    master->edit();
    master->fieldByName("Name").setAsString("改");
    log.clear();
    master->post();
    const Log same = {"m.update", "d.check", "m.check", "m.beforePost", "m.state", "d.check", "d.changed", "m.changed",
                      "m.afterPost",
                      "d.check", "m.check", "m.beforeEdit", "m.state",
                      "m.update", "d.check", "m.check", "m.beforePost", "m.state", "d.check", "d.changed", "m.changed",
                      "m.afterPost", "m.afterPost done"};
    EXPECT_EQ(log, same);
    EXPECT_EQ(stored(masterDecl(), m1)[8], Value(1));

    // Another table: the detail's after-post edits and posts the master.
    master->afterPost = [&](data::Dataset&) { log.push_back("m.afterPost"); };
    detail->afterPost = [&](data::Dataset&) {
        log.push_back("d.afterPost");
        master->edit();
        master->fieldByName("Total").setAsInteger(2);
        master->post();
        log.push_back("d.afterPost done");
    };
    detail->edit();
    detail->fieldByName("Qty").setAsInteger(5);
    log.clear();
    detail->post();
    const Log other = {"d.update", "d.check", "d.beforePost", "d.state", "d.changed", "d.afterPost",
                       "d.check", "m.check", "m.beforeEdit", "m.state",
                       "m.update", "d.check", "m.check", "m.beforePost", "m.state", "d.check", "d.changed", "m.changed",
                       "m.afterPost", "d.afterPost done"};
    EXPECT_EQ(log, other);
    EXPECT_EQ(stored(masterDecl(), m1)[8], Value(2));
}

// Every way of leaving the current row of a table.
struct Leave {
    const char* name;
    std::function<void(data::Table&)> act;
};

void PrintTo(const Leave& l, std::ostream* os) { *os << l.name; }

const Leave kLeaves[] = {
    {"first", [](data::Table& t) { t.first(); }},
    {"prior", [](data::Table& t) { t.prior(); }},
    {"next", [](data::Table& t) { t.next(); }},
    {"last", [](data::Table& t) { t.last(); }},
    {"moveBy", [](data::Table& t) { t.moveBy(-1); }},
    {"moveTo", [](data::Table& t) { t.moveTo(2); }},
    {"locate", [](data::Table& t) { t.locateText("Code", "C3"); }},
    {"refresh", [](data::Table& t) { t.refresh(); }},
    {"filterOn", [](data::Table& t) { t.setFiltered(true); }},
    {"index", [](data::Table& t) { t.setIndexName("mcode"); }},
    {"insert", [](data::Table& t) { t.insert(); }},
    {"append", [](data::Table& t) { t.append(); }},
};

class LeaveTest : public EventTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeaveTest, AChangedRowIsPostedAndAnUnchangedOneDropped) {
    master->moveTo(1);
    master->edit();
    master->fieldByName("Name").setAsString("改");
    GetParam().act(*master);
    EXPECT_EQ(stored(masterDecl(), m2)[2], Value("改"));
    if (master->editing()) master->cancel();

    master->setFiltered(false);
    master->setIndexName("");
    master->moveTo(1);
    master->insert();
    log.clear();
    GetParam().act(*master);
    EXPECT_EQ(count("master"), 3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "m.beforePost"), 0);
}

INSTANTIATE_TEST_SUITE_P(EachWayOfLeaving, LeaveTest, ::testing::ValuesIn(kLeaves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventTest, InsertStandsBeforeTheCurrentRowAppendAtTheEndAndCancelGoesBack) {
    master->moveTo(1);
    master->insert();
    EXPECT_EQ(master->currentRow(), 1);
    EXPECT_EQ(master->rowCount(), 4);
    EXPECT_EQ(master->recordCount(), 3);
    EXPECT_EQ(master->valueAt(2, 1), Value("B2"));  // the row that was current, one down
    master->fieldByName("Code").setAsString("X");
    EXPECT_EQ(master->valueAt(1, 1), Value("X"));  // the pending row shows its buffer
    master->cancel();
    EXPECT_EQ(master->currentKey(), m2);
    master->append();
    EXPECT_EQ(master->currentRow(), 3);
    master->fieldByName("Code").setAsString("D4");
    master->post();
    EXPECT_EQ(master->currentRow(), 3);
    EXPECT_EQ(master->fieldByName("Code").asString(), "D4");
    EXPECT_EQ(master->recordCount(), 4);
    master->remove();
    EXPECT_EQ(count("master"), 3);
    EXPECT_EQ(master->currentKey(), m3);
    EXPECT_TRUE(master->fieldByName("Id").asInteger() == m3);
}

TEST_F(EventTest, MovesStopAtTheEndsAndSayWhere) {
    master->last();
    EXPECT_TRUE(master->eof());
    master->next();
    EXPECT_TRUE(master->eof());
    EXPECT_EQ(master->currentKey(), m3);
    master->first();
    EXPECT_TRUE(master->bof());
    master->prior();
    EXPECT_TRUE(master->bof());
    EXPECT_EQ(master->currentKey(), m1);
    master->next();
    EXPECT_FALSE(master->bof());
    EXPECT_FALSE(master->eof());
}

}  // namespace
}  // namespace datatest
