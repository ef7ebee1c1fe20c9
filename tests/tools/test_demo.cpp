// The demo store: the generator's smallest store with a fixed seed, written
// only into the folder named.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/store/database.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolHome;

std::int64_t count(const std::string& dir, const std::string& table) {
    auto db = store::Database::open(dir);
    return db->query("SELECT count(*) FROM " + table, {}).rows.at(0).at(0).asInt();
}

TEST(Demo, IsTheSmallestGeneratedStoreWithAFixedSeed) {
    ToolHome home;
    const auto demo = home.run({"demo", "casebook", home.sub("demo/worktop/anhetw/binglitw")});
    ASSERT_EQ(demo.exitCode, 0) << demo.output;
    const auto generated = home.run({"generate", "casebook", "--scale", "1", "--seed", "2007", home.sub("gen")});
    ASSERT_EQ(generated.exitCode, 0) << generated.output;
    for (const char* table : {"bingren", "binglitw"}) {
        SCOPED_TRACE(table);
        EXPECT_GT(count(home.sub("demo/worktop/anhetw/binglitw"), table), 0);
        auto a = store::Database::open(home.sub("demo/worktop/anhetw/binglitw"));
        auto b = store::Database::open(home.sub("gen"));
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
        EXPECT_TRUE(a->query(sql, {}).rows == b->query(sql, {}).rows);
    }
    EXPECT_GT(count(home.sub("demo/worktop/anhetw/binglitw"), "binglitw WHERE Ywjl IS NOT NULL"), 0);
    // The clinic's own data directory is left alone.
    EXPECT_FALSE(fs::exists(home.sub("worktop")));

    const auto stock = home.run({"demo", "drugstock", home.sub("stock")});
    ASSERT_EQ(stock.exitCode, 0) << stock.output;
    EXPECT_GT(count(home.sub("stock"), "ruku"), 0);
    EXPECT_GT(count(home.sub("stock"), "chuku"), 0);
}

TEST(Demo, NeedsTheFolderAndLeavesAStoreWithDataAlone) {
    ToolHome home;
    EXPECT_EQ(home.run({"demo", "casebook"}).exitCode, 2);
    EXPECT_FALSE(fs::exists(home.sub("worktop")));
    ASSERT_EQ(home.run({"demo", "casebook", home.sub("d")}).exitCode, 0);
    const auto again = home.run({"demo", "casebook", home.sub("d")});
    EXPECT_EQ(again.exitCode, 1) << again.output;
}

}  // namespace
