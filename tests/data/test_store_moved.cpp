// A store file renamed away under an open session: the post is refused with
// a message naming the file, the row stays in edit with the user's values,
// and the moved file receives nothing.
#include <filesystem>

#include "fixture.h"
#include "tests/support/file_bytes.h"

namespace datatest {
namespace {

using StoreMovedTest = DataTest;

TEST_F(StoreMovedTest, APostIntoAStoreMovedAwayIsRefusedAndTheUserKeepsTheRow) {
    SKIP_ON_SERVER("the store's file renamed away under the session");
    const auto id = addMaster("A1", "甲");
    master = std::make_unique<data::Table>(*session, masterDecl());
    master->open();
    db().query("PRAGMA wal_checkpoint(TRUNCATE)", {});
    const std::string file = store::storePath(path());
    const std::string moved = path() + "/moved.sqlite3";
    std::filesystem::rename(file, moved);
    const std::string movedBefore = testsupport::fileBytes(moved);

    master->edit();
    master->fieldByName("Name").setAsString("乙");
    try {
        master->post();
        ADD_FAILURE() << "posted into a store that is no longer there";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
    EXPECT_EQ(master->state(), data::State::Edit);
    EXPECT_EQ(master->fieldByName("Name").asString(), "乙");
    EXPECT_EQ(stored(masterDecl(), id)[2], Value("甲"));
    EXPECT_TRUE(testsupport::fileBytes(moved) == movedBefore);
}

}  // namespace
}  // namespace datatest
