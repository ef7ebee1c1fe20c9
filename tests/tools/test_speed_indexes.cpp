// The indexes a store keeps for speed alone (the follow-up date's): a new
// store has them, and the check accepts a store without them and leaves it so.
#include <gtest/gtest.h>

#include "casebook/casebook_tables.h"
#include "platform/store/database.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::ToolHome;

std::vector<store::Row> speedIndexes(const std::string& dir) {
    auto db = store::Database::open(dir);
    return db->query("SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'bingrenfzyysj'", {}).rows;
}

TEST(SpeedIndexes, ANewStoreHasThemACheckNeitherAsksForNorAddsThem) {
    ToolHome home;
    const std::string dir = home.sub("data");
    ASSERT_EQ(home.run({"create", "casebook", dir}).exitCode, 0);
    EXPECT_EQ(speedIndexes(dir).size(), 1u);

    store::Database::open(dir)->query("DROP INDEX bingrenfzyysj", {});
    const std::string before = tooltest::fileBytes(store::storePath(dir));
    const auto r = home.run({"check", "casebook", dir});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(speedIndexes(dir).empty());
    EXPECT_EQ(tooltest::fileBytes(store::storePath(dir)), before);
}

}  // namespace
