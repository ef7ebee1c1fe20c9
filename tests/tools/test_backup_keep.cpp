// The evening backup: a dated copy in a backup folder, and only the newest
// N dated copies of that program kept there.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "casebook/casebook_tables.h"
#include "platform/store/database.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolHome;

// Bare names in a set, so that two listings compare with == whatever order the file system gives
// them in. The folder must exist: directory_iterator throws on a missing one.
std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The patients' names in a backup file, read as another tool would.
std::string namesIn(const std::string& file) {
    sqlite3* db = nullptr;
    // Read-only and without the create flag, so a wrong path yields an empty string, not a new
    // empty file.
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out;
    // group_concat over no rows still gives one row, holding NULL; the last test keeps that null
    // pointer out of the string.
    if (sqlite3_prepare_v2(db, "SELECT group_concat(Xm, ',') FROM bingren", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The day is padded to two digits so that name order is date order: 3 gives
// casebook-20200103-213000.sqlite3, which sorts before day 15.
std::string oldBackup(int day) {
    char name[64];
    std::snprintf(name, sizeof name, "casebook-202001%02d-213000.sqlite3", day);
    return name;
}

TEST(BackupKeep, WritesADatedCopyAndDeletesOnlyThatProgramsOldestDatedCopies) {
    ToolHome home;
    const std::string dir = home.sub("worktop/anhetw/binglitw");
    ASSERT_EQ(home.run({"create", "casebook"}).exitCode, 0);
    {
        // The block closes this connection before the tool opens the same store for the backup.
        auto db = store::Database::open(dir);
        store::Row p(casebookDecl().tables[0].fields.size());
        p[1] = store::Value("张三");
        db->insert(casebookDecl().tables[0], p);
    }
    const std::string backups = home.sub("backups");
    fs::create_directories(backups);
    // Fifteen evenings of casebook, and what is not a dated casebook copy.
    for (int day = 1; day <= 15; ++day) tooltest::writeFile(backups + "/" + oldBackup(day), "old");
    // Each name misses the pattern in its own way: another program, too short a date, a further
    // extension, no likeness at all.
    const std::set<std::string> others = {"drugstock-20200101-213000.sqlite3", "casebook-2020.sqlite3",
                                          "casebook-20200101-213000.sqlite3.txt", "notes.txt"};
    for (const std::string& name : others) tooltest::writeFile(backups + "/" + name, "keep me");

    // Fifteen old copies and the new one make sixteen; keeping 14 deletes two, days 1 and 2. The
    // slash after the folder must not turn up doubled in the messages checked below.
    const auto r = home.run({"backup", "--keep", "14", "casebook", backups + "/"});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    std::set<std::string> expected = others;
    for (int day = 3; day <= 15; ++day) expected.insert(oldBackup(day));
    std::set<std::string> got = filesIn(backups);
    std::string written;
    // The new name holds the time of the run, so it is found as the one name not expected. An old
    // copy wrongly kept would stay in `got` and fail the comparison.
    for (const std::string& name : got)
        if (!expected.count(name)) written = name;
    ASSERT_FALSE(written.empty()) << r.output;
    got.erase(written);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(written.size(), std::string("casebook-YYYYMMDD-HHMMSS.sqlite3").size()) << written;
    EXPECT_EQ(written.rfind("casebook-20", 0), 0u) << written;
    // Fixed-width fields, year first, let plain string order stand for time order.
    EXPECT_GT(written, oldBackup(15));
    EXPECT_EQ(namesIn(backups + "/" + written), "张三");
    EXPECT_NE(r.output.find("Deleted the old backup " + backups + "/" + oldBackup(1)), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Deleted the old backup " + backups + "/" + oldBackup(2)), std::string::npos) << r.output;

    // Keeping one leaves only the copy just written.
    ASSERT_EQ(home.run({"backup", "--keep", "1", "casebook", backups}).exitCode, 0);
    int casebookCopies = 0;
    // The length matters: casebook-2020.sqlite3 has the same beginning but 21 characters instead
    // of 32.
    for (const std::string& name : filesIn(backups))
        if (name.rfind("casebook-20", 0) == 0 && name.size() == written.size()) ++casebookCopies;
    EXPECT_EQ(casebookCopies, 1);
}

TEST(BackupKeep, AFailedBackupDeletesNothing) {
    ToolHome home;  // drugstock has no store here
    const std::string backups = home.sub("backups");
    fs::create_directories(backups);
    tooltest::writeFile(backups + "/drugstock-20200101-213000.sqlite3", "old");
    // Counting a copy that was never written would make this old file one too many.
    const auto r = home.run({"backup", "--keep", "1", "drugstock", backups});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The exact set also shows that no half-written backup stays behind.
    EXPECT_EQ(filesIn(backups), std::set<std::string>{"drugstock-20200101-213000.sqlite3"});
}

TEST(BackupKeep, AWrongCountIsAUsageError) {
    ToolHome home;
    // With a store in place, exit code 2 can only come from the command line.
    ASSERT_EQ(home.run({"create", "casebook"}).exitCode, 0);
    const std::vector<std::vector<std::string>> lines = {
        {"backup", "--keep"},
        {"backup", "--keep", "0", "casebook", "b"},
        {"backup", "--keep", "-3", "casebook", "b"},
        {"backup", "--keep", "x", "casebook", "b"},
        {"backup", "--keep", "99999999999", "casebook", "b"},
        {"backup", "--keep", "14", "casebook"},
    };
    for (const auto& args : lines) {
        // The first line has two words only, so args[2] would lie past its end.
        SCOPED_TRACE(args.size() > 2 ? args[2] : "no count");
        const auto r = home.run(args);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_FALSE(fs::exists(home.sub("b")));
    }
}

}  // namespace
