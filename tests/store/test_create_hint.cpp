// The start-up error for a store that is not there names the command that
// creates it; for any other trouble it adds nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/store/create_hint.h"
#include "tests/store/temp_store.h"

namespace {

using storetest::TempDir;

const char* const kLead = "\n\nThere is no store yet. To create an empty one, run this command once:\n";

TEST(CreateStoreHint, NamesTheCommandOnlyWhenTheStoreIsMissing) {
    TempDir home;
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    store::ProgramDecl program = storetest::sampleDecl();
    program.windowsDir = "D:\\work\\data";
    const std::string ownDir = home.path() + "/work/data";
    const std::string otherDir = home.path() + "/other dir's";
    ::mkdir(otherDir.c_str(), 0700);
    store::Database::create(home.path() + "/made", program);
    ::mkdir((home.path() + "/server").c_str(), 0700);
    testsupport::writeFile(home.path() + "/server/server.conf", "host=" + home.path() + "/nowhere\n");

    const struct {
        const char* name;
        std::string dir;
        std::string hint;
    } cases[] = {
        {"own directory missing", ownDir, std::string(kLead) + "clinic-store create sample"},
        {"another directory without a store", otherDir,
         std::string(kLead) + "clinic-store create sample '" + home.path() + "/other dir'\\''s'"},
        {"store there", home.path() + "/made", ""},
        {"a file where the directory should be", home.path() + "/made/data.sqlite3", ""},
        {"a server store's directory", home.path() + "/server", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store::createStoreHint(program, c.dir), c.hint);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
