// Two copies of a program on one store: editing re-reads the row, a post
// writes only what changed and refuses to overwrite another copy's change,
// and a write takes the store's write lock at once.
#include <sqlite3.h>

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

TEST_F(ConnectionTest, AWriteTakesTheWriteLockAtOnceAndAMoveTakesNone) {
    addMaster("B2");
    master->refresh();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(store::storePath(path()).c_str(), &raw), SQLITE_OK);
    sqlite3_busy_timeout(raw, 0);
    auto canWrite = [&] {
        const bool ok = sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok) sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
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
    sqlite3_close(raw);
}

}  // namespace
}  // namespace datatest
