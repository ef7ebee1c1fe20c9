// Two copies of a program on one store: editing re-reads the row, a post
// writes only what changed and refuses to overwrite another copy's change,
// and a write takes the store's write lock at once.
#include <functional>

#include "fixture.h"

namespace datatest {
namespace {

class ConnectionTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        m1 = addMaster("A1", "甲");
        master = std::make_unique<data::Table>(*session, masterDecl());
        master->open();
        otherSession = data::Session::open(path());
        other = std::make_unique<data::Table>(*otherSession, masterDecl());
        other->open();
    }
    void TearDown() override {
        other.reset();
        otherSession.reset();
        DataTest::TearDown();
    }
    void otherWrites(const char* field, const std::string& text) {
        other->refresh();
        other->edit();
        other->fieldByName(field).setAsString(text);
        other->post();
    }
    std::int64_t m1 = 0;
    std::unique_ptr<data::Session> otherSession;
    std::unique_ptr<data::Table> other;
};

TEST_F(ConnectionTest, EditingReadsTheRowAgainBeforeTheBeforeEditEvent) {
    otherWrites("Name", "乙");
    EXPECT_EQ(master->fieldByName("Name").asString(), "甲");  // shown as read
    std::string seen;
    master->beforeEdit = [&](data::Dataset& d) { seen = d.fieldByName("Name").asString(); };
    master->edit();
    EXPECT_EQ(seen, "乙");
    EXPECT_EQ(master->fieldByName("Name").asString(), "乙");
}

TEST_F(ConnectionTest, EditingARowAnotherCopyDeletedIsRefused) {
    other->remove();
    try {
        master->edit();
        ADD_FAILURE() << "edited a deleted row";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Record was deleted by another user.");
    }
    EXPECT_EQ(master->state(), data::State::Browse);
}

TEST_F(ConnectionTest, APostOverwritingAnotherCopysChangeIsRefusedAndTheRowStaysInEdit) {
    master->edit();
    master->fieldByName("Name").setAsString("我");
    otherWrites("Name", "他");
    try {
        master->post();
        ADD_FAILURE() << "overwrote the other copy's change";
    } catch (const store::ConflictError& e) {
        EXPECT_EQ(std::string(e.what()), store::kConflictMessage);
    }
    EXPECT_EQ(master->state(), data::State::Edit);
    EXPECT_EQ(master->fieldByName("Name").asString(), "我");
    EXPECT_EQ(stored(masterDecl(), m1)[2], Value("他"));
}

TEST_F(ConnectionTest, ChangesToDifferentFieldsAreBothKept) {
    master->edit();
    master->fieldByName("Name").setAsString("我");
    otherWrites("Code", "X9");
    master->post();
    const store::Row row = stored(masterDecl(), m1);
    EXPECT_EQ(row[1], Value("X9"));
    EXPECT_EQ(row[2], Value("我"));
}

// Price and Total stand for fields that something is reckoned from
// together: an edit of one of them never merges with another copy's change
// of the other. Fields outside the group still merge.
TEST_F(ConnectionTest, FieldsCheckedTogetherRefuseAnEditAfterAnotherCopyChangedOneOfThem) {
    master->addCheckedTogether({"Price", "total"});
    const struct {
        const char* name;
        const char* mine;
        const char* theirs;
        bool refused;
    } cases[] = {
        {"mine in the group, theirs too", "Total", "Price", true},
        {"mine in the group, theirs outside", "Total", "Name", false},
        {"mine outside, theirs in the group", "Name", "Price", false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mine = std::to_string(++round), theirs = std::to_string(round + 100);
        master->refresh();
        master->edit();
        master->fieldByName(c.mine).setAsString(mine);
        const store::Row before = stored(masterDecl(), m1);
        otherWrites(c.theirs, theirs);
        if (c.refused) {
            try {
                master->post();
                ADD_FAILURE() << "merged two edits of one group";
            } catch (const store::ConflictError& e) {
                EXPECT_EQ(std::string(e.what()), store::kConflictMessage);
            }
            // The user keeps what they typed and can go on: drop it, read the
            // row again and make the change afresh.
            EXPECT_EQ(master->state(), data::State::Edit);
            EXPECT_EQ(master->fieldByName(c.mine).asString(), mine);
            EXPECT_EQ(stored(masterDecl(), m1)[static_cast<std::size_t>(masterDecl().fieldIndex(c.mine))],
                      before[static_cast<std::size_t>(masterDecl().fieldIndex(c.mine))]);
            master->cancel();
            master->edit();
            EXPECT_EQ(master->fieldByName(c.theirs).asString(), theirs);
            master->fieldByName(c.mine).setAsString(mine);
        }
        master->post();
        EXPECT_EQ(master->state(), data::State::Browse);
        other->refresh();
        EXPECT_EQ(other->fieldByName(c.mine).asString(), mine);
        EXPECT_EQ(other->fieldByName(c.theirs).asString(), theirs);
    }
}

// A rule that reads a row to write it takes what another copy stored
// meanwhile for every field the pending edit has not changed, and keeps (and
// still checks) the fields the edit changed.
TEST_F(ConnectionTest, TakingStoredValuesKeepsTheEditsOwnChanges) {
    master->edit();
    master->fieldByName("Name").setAsString("我");
    otherWrites("Total", "7");
    otherWrites("Code", "X9");
    master->takeStoredValues();
    EXPECT_EQ(master->state(), data::State::Edit);
    EXPECT_EQ(master->fieldByName("Name").asString(), "我");
    EXPECT_EQ(master->fieldByName("Total").asInteger(), 7);
    EXPECT_EQ(master->fieldByName("Code").asString(), "X9");
    // What the rule then writes from it is checked against what it took.
    master->fieldByName("Total").setAsInteger(master->fieldByName("Total").asInteger() + 1);
    master->post();
    store::Row row = stored(masterDecl(), m1);
    EXPECT_EQ(row[2], Value("我"));
    EXPECT_EQ(row[8], Value(8));
    EXPECT_EQ(row[1], Value("X9"));

    // A field the edit changed stays the user's, and a change of it by
    // another copy is still a conflict.
    master->edit();
    master->fieldByName("Name").setAsString("你");
    otherWrites("Name", "他");
    master->takeStoredValues();
    EXPECT_EQ(master->fieldByName("Name").asString(), "你");
    EXPECT_THROW(master->post(), store::ConflictError);
    EXPECT_EQ(master->fieldByName("Name").asString(), "你");
    master->cancel();

    // In browse every field is taken from the store.
    otherWrites("Total", "9");
    EXPECT_EQ(master->fieldByName("Total").asInteger(), 8);
    master->takeStoredValues();
    EXPECT_EQ(master->state(), data::State::Browse);
    EXPECT_EQ(master->fieldByName("Total").asInteger(), 9);
    EXPECT_EQ(master->fieldByName("Name").asString(), "他");
}

// Inside one operation a rule may edit a row, take its stored values and
// take them again: each time it gets what is stored then, also after
// another table of this program wrote the row in between.
TEST_F(ConnectionTest, TakingStoredValuesAgainInOneOperationSeesThisProgramsWritesSinceTheFirst) {
    otherWrites("Total", "3");
    session->run([&] {
        master->edit();
        EXPECT_EQ(master->fieldByName("Total").asInteger(), 3);
        master->takeStoredValues();
        data::Table mine(*session, masterDecl());
        mine.open();
        mine.edit();
        mine.fieldByName("Total").setAsInteger(5);
        mine.post();
        master->takeStoredValues();
        EXPECT_EQ(master->fieldByName("Total").asInteger(), 5);
        master->fieldByName("Total").setAsInteger(master->fieldByName("Total").asInteger() + 1);
        master->post();
    });
    EXPECT_EQ(stored(masterDecl(), m1)[8], Value(6));
}

TEST_F(ConnectionTest, AWriteTakesTheWriteLockAtOnceAndAMoveTakesNone) {
    addMaster("B2");
    master->refresh();
    // A third connection that gives up on the lock at once.
    auto raw = store::Database::open(path());
    raw->setBusyTimeout(1);
    auto canWrite = [&] {
        try {
            raw->begin();
        } catch (const store::Error&) {
            return false;
        }
        raw->rollback();
        return true;
    };
    std::optional<bool> duringMove, duringChain;
    data::DataSource src(master.get());
    auto sub = src.subscribe([&](data::Event ev, const data::Field*) {
        if (ev == data::Event::RecordMoved && !duringMove) duringMove = canWrite();
    });
    master->next();
    master->afterPost = [&](data::Dataset&) { duringChain = canWrite(); };
    master->edit();
    master->fieldByName("Name").setAsString("改");
    master->post();
    EXPECT_EQ(duringMove, true);
    EXPECT_EQ(duringChain, false);
    EXPECT_TRUE(canWrite());  // released at the end of the operation
}

// A detail list follows its master's post again inside the post's
// transaction: it shows the rows another copy wrote before the operation,
// the rows this program wrote through another table, and its own new row
// where the index puts it, whether or not it had to read them again.
TEST_F(ConnectionTest, AfterAMastersPostTheDetailShowsEveryCopysRowsInTheIndexOrder) {
    struct Case {
        const char* name;
        std::function<void()> before;  // another copy, before the operation
        std::function<void()> inside;  // this program, inside it
        std::vector<std::string> shown;
    };
    auto otherDetail = [this](const std::function<void(data::Table&)>& act) {
        data::Table d(*otherSession, detailDecl());
        d.open();
        act(d);
    };
    const std::vector<Case> cases = {
        {"nothing else", {}, {}, {"一", "二", "新"}},
        {"another copy added a row",
         [&] {
             otherDetail([&](data::Table& d) {
                 d.append();
                 d.fieldByName("Mid").setValue(Value(m1));
                 d.fieldByName("Note").setAsString("他");
                 d.post();
             });
         },
         {},
         {"一", "二", "他", "新"}},
        {"another copy changed a row",
         [&] {
             otherDetail([&](data::Table& d) {
                 d.last();
                 d.edit();
                 d.fieldByName("Note").setAsString("改");
                 d.post();
             });
         },
         {},
         {"一", "改", "新"}},
        {"another copy deleted a row",
         [&] { otherDetail([&](data::Table& d) { d.remove(); }); },
         {},
         {"二", "新"}},
        {"written straight into the store", [this] { addDetail(Value(m1), "直"); }, {},
         {"一", "二", "直", "新"}},
        {"another table of this program added a row",
         {},
         [this] {
             data::Table mine(*session, detailDecl());
             mine.open();
             mine.append();
             mine.fieldByName("Mid").setValue(Value(m1));
             mine.fieldByName("Note").setAsString("己");
             mine.post();
         },
         {"一", "二", "新", "己"}},
        {"another table of this program changed a row",
         {},
         [this] {
             data::Table mine(*session, detailDecl());
             mine.open();
             mine.edit();
             mine.fieldByName("Note").setAsString("变");
             mine.post();
         },
         {"变", "二", "新"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        addDetail(Value(m1), "一");
        addDetail(Value(m1), "二");
        linkDetail();
        ASSERT_EQ(detail->recordCount(), 2);
        if (c.before) c.before();
        // As the programs' rules do: the new detail row's post writes its master.
        detail->afterPost = [&](data::Dataset&) {
            if (c.inside) c.inside();
            master->edit();
            master->fieldByName("Name").setAsString("乙");
            master->post();
        };
        detail->insert();
        detail->fieldByName("Note").setAsString("新");
        detail->post();
        std::vector<std::string> shown;
        for (int i = 0; i < detail->recordCount(); ++i) shown.push_back(detail->valueAt(i, 2).asText());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(detail->fieldByName("Note").asString(), "新");
        EXPECT_EQ(stored(masterDecl(), m1)[2], Value("乙"));
        detail->afterPost = nullptr;
        detail.reset();
        masterSource.reset();
    }
}

}  // namespace
}  // namespace datatest
