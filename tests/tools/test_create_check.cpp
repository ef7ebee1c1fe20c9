// The store tool's create and check commands, run as a separate process.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "tests/tools/tool_runner.h"

namespace {

using tooltest::ToolHome;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// 01000 lies outside the 0777 mask, so a path that cannot be read never equals an expected mode.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// Goes past the store layer straight to the file, as another tool would. sqlite3_exec runs several
// statements from one string, which the cases with two ALTERs rely on.
void rawExec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(StoreTool, CreatesOwnerOnlyStoresAtTheFixedDirectories) {
    struct Case {
        const char* program;
        const char* dir;
        const store::ProgramDecl& decl;
    };
    const Case cases[] = {
        {"casebook", "worktop/anhetw/binglitw", casebookDecl()},
        {"drugstock", "worktop/crkdj/crkdata", drugstockDecl()},
    };
    for (const auto& c : cases) {
        // A new home for each program, so that the shared folder worktop is made, with its mode,
        // by this very run.
        ToolHome home;
        const auto created = home.run({"create", c.program});
        EXPECT_EQ(created.exitCode, 0) << c.program << ": " << created.output;
        const std::string dir = home.sub(c.dir);
        EXPECT_EQ(modeOf(dir), 0700u) << c.program;
        // The folders made on the way down must be closed to others too, not just the last one.
        EXPECT_EQ(modeOf(home.sub("worktop")), 0700u) << c.program;
        EXPECT_EQ(modeOf(store::storePath(dir)), 0600u) << c.program;
        const auto checked = home.run({"check", c.program});
        EXPECT_EQ(checked.exitCode, 0) << c.program << ": " << checked.output;
        // The whole output is compared, so a clean check prints this one line and nothing else.
        EXPECT_EQ(checked.output, store::storePath(dir) + ": ok\n");

        // Every declared table, index and field is there as declared.
        auto db = store::Database::open(dir);
        for (const auto& t : c.decl.tables) EXPECT_NO_THROW(db->checkTable(t)) << t.fileName;
    }
}

TEST(StoreTool, CreateNeverTouchesAnExistingStore) {
    ToolHome home;
    const std::string dir = home.sub("data");
    ASSERT_EQ(home.run({"create", "drugstock", dir}).exitCode, 0);
    // A row of its own makes the store differ from a new one, so a store created over it would
    // show in the bytes.
    rawExec(store::storePath(dir), "INSERT INTO kucun (Bianma) VALUES ('A001')");
    const std::string before = tooltest::fileBytes(store::storePath(dir));
    // The store file has the same name for both programs, so creating casebook must also stop at
    // the drugstock store found there.
    for (const char* program : {"drugstock", "casebook"}) {
        const auto r = home.run({"create", program, dir});
        EXPECT_EQ(r.exitCode, 1) << program;
        EXPECT_TRUE(contains(r.output, "A store already exists: " + store::storePath(dir))) << r.output;
    }
    EXPECT_EQ(tooltest::fileBytes(store::storePath(dir)), before);
}

TEST(StoreTool, WrongCommandLinesExitWithUsage) {
    ToolHome home;
    // The last line gives an empty directory, which must not pass for a directory left out: that
    // would create the store at the fixed place.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"create"},
        {"create", "pharmacy"},
        {"check", "casebook", "a", "b"},
        {"create", "casebook", ""},
    };
    for (const auto& args : cases) {
        const auto r = home.run(args);
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(none)" : args[0]) << ": " << r.output;
        EXPECT_TRUE(contains(r.output, "Usage: clinic-store")) << r.output;
    }
    // Both fixed directories lie under worktop, so its absence shows that none of the create lines
    // got as far as making a store.
    EXPECT_FALSE(std::filesystem::exists(home.sub("worktop")));
    // Asking for help is a success, while giving no command at all is a usage error.
    EXPECT_EQ(home.run({"help"}).exitCode, 0);
}

TEST(StoreTool, CheckReportsBadStoresAndLeavesThemAlone) {
    struct Case {
        const char* name;
        // Called with the data directory and the store file in it, after the store has been filled
        // and before the check runs.
        std::function<void(const std::string& dir, const std::string& file)> spoil;
        std::string message;  // what follows "<file>", or the whole when no file
    };
    const Case cases[] = {
        {"directory missing",
         [](const std::string& dir, const std::string&) { std::filesystem::remove_all(dir); },
         "Data directory not found: "},
        {"store file missing", [](const std::string&, const std::string& file) { std::filesystem::remove(file); },
         "Store file not found: "},
        {"not a database",
         [](const std::string&, const std::string& file) { tooltest::writeFile(file, "patients,visits\n1,2\n"); },
         " is not a database"},
        {"truncated",
         [](const std::string&, const std::string& file) {
             // Cuts off the last 4096 bytes, one page at SQLite's default size. The header at the
             // front is untouched and still counts the lost page.
             const std::string bytes = tooltest::fileBytes(file);
             tooltest::writeFile(file, bytes.substr(0, bytes.size() - 4096));
         },
         " is damaged"},
        {"page overwritten",
         [](const std::string&, const std::string& file) {
             std::string bytes = tooltest::fileBytes(file);
             // Fills the last 4096 bytes except the first 8 and the final 100. The file keeps its
             // length, so this damage shows only when the page's content is read.
             for (std::size_t i = bytes.size() - 4096 + 8; i < bytes.size() - 100; ++i) bytes[i] = '\x5a';
             tooltest::writeFile(file, bytes);
         },
         " is damaged"},
        {"index dropped by another tool",
         [](const std::string&, const std::string& file) { rawExec(file, "DROP INDEX blbrid"); },
         "Index 'blbrid' not found on table 'binglitw'"},
        {"field of another kind",
         [](const std::string&, const std::string& file) {
             // The field keeps its name and only its type changes, so looking for names alone
             // would find nothing wrong.
             rawExec(file, "ALTER TABLE bingren DROP COLUMN Nl; ALTER TABLE bingren ADD COLUMN Nl TEXT");
         },
         "Field 'Nl' of table 'bingren' is INTEGER in the declaration but TEXT in the store"},
    };
    for (const auto& c : cases) {
        ToolHome home;
        const std::string dir = home.sub("data");
        const std::string file = store::storePath(dir);
        ASSERT_EQ(home.run({"create", "casebook", dir}).exitCode, 0);
        // Enough visits to fill several pages, so that damage can hit one.
        rawExec(file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<400) "
                      "INSERT INTO binglitw (Brid, Zhsu) SELECT i, printf('%050d', i) FROM n");
        c.spoil(dir, file);
        // False for the first two cases, where the check must not bring the missing file into
        // being.
        const bool existed = std::filesystem::exists(file);
        const std::string before = tooltest::fileBytes(file);
        const auto r = home.run({"check", "casebook", dir});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.name << ": " << r.output;
        EXPECT_EQ(std::filesystem::exists(file), existed) << c.name;
        // The check only reports: it must not repair or rewrite a damaged store.
        EXPECT_EQ(tooltest::fileBytes(file), before) << c.name << ": file changed";
    }
}

TEST(StoreTool, DirectoryWithoutPermission) {
    ToolHome home;
    const std::string dir = home.sub("data");
    ASSERT_EQ(home.run({"create", "casebook", dir}).exitCode, 0);
    // The superuser passes every permission check: run the tool as nobody,
    // who may enter the home folder but not the owner-only data directory.
    // The build tree may lie where nobody cannot reach, so nobody runs a copy.
    std::string prefix;
    if (geteuid() == 0) {
        // Root would pass the permission check anyway, so without a way to become nobody the test
        // could show nothing.
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to drop privileges";
        // Put before the tool's command line. Clearing the groups matters as well, or the process
        // would keep root's supplementary groups.
        prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
        // Others may now enter the home folder, while the data directory inside keeps mode 0700
        // and belongs to root, so nobody is stopped exactly there.
        chmod(home.path().c_str(), 0755);
        const std::string copy = home.sub("clinic-store");
        std::filesystem::copy_file(CLINIC_STORE_TOOL, copy);
        chmod(copy.c_str(), 0755);
        // From here on home.run starts the copy, which nobody can reach and execute.
        home.useTool(copy);
    } else {
        // Without root it is enough to take the owner's own rights to the directory away.
        chmod(dir.c_str(), 0);
    }
    const std::string before = tooltest::fileBytes(store::storePath(dir));
    // For create, a directory it cannot look into must not count as one without a store.
    for (const char* command : {"check", "create"}) {
        const auto r = home.run({command, "casebook", dir}, prefix);
        EXPECT_EQ(r.exitCode, 1) << command << ": " << r.output;
        EXPECT_TRUE(contains(r.output, dir)) << command << ": " << r.output;
    }
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(tooltest::fileBytes(store::storePath(dir)), before);
}


// The store as a crash leaves it: committed rows still in the write-ahead
// file beside it. The files are copied while the writing connection is open.
void makeCrashedStore(const std::string& fromDir, const std::string& toDir) {
    namespace fs = std::filesystem;
    const std::string file = store::storePath(fromDir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA wal_autocheckpoint=0; INSERT INTO bingren (Xm) VALUES ('张三');"
                           "INSERT INTO binglitw (Brid, Zhsu) VALUES (1, '头痛')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    fs::create_directories(toDir);
    // The empty suffix is the store file itself. copy_file throws if one of the three is missing,
    // so a store without a write-ahead file ends the test here.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::copy_file(file + suffix, store::storePath(toDir) + suffix);
    // Must come after the copying: closing the last connection moves the rows into the store file
    // and removes the -wal file.
    sqlite3_close(db);
}

TEST(StoreTool, CheckChangesNoByteOfTheStore) {
    namespace fs = std::filesystem;
    ToolHome home;
    const std::string live = home.sub("live");
    ASSERT_EQ(home.run({"create", "casebook", live}).exitCode, 0);
    // rawExec closes its connection, so this row is in the store file itself before the crash is
    // staged.
    rawExec(store::storePath(live), "INSERT INTO bingren (Xm) VALUES ('李四')");

    // A backup is a single file in rollback-journal mode; a crashed store
    // has its write-ahead file with rows not yet in the store file.
    const std::string backupDir = home.sub("backup");
    fs::create_directories(backupDir);
    // The backup gets the name of a store file in its own folder, so that check accepts the folder
    // as a data directory.
    ASSERT_EQ(home.run({"backup", "casebook", store::storePath(backupDir), live}).exitCode, 0);
    const std::string crashed = home.sub("crashed");
    makeCrashedStore(live, crashed);
    // With an empty write-ahead file the crashed case would test nothing.
    ASSERT_GT(fs::file_size(store::storePath(crashed) + "-wal"), 0u);

    for (const std::string& dir : {backupDir, crashed}) {
        const std::string file = store::storePath(dir);
        const std::string storeBefore = tooltest::fileBytes(file);
        const bool hadWal = fs::exists(file + "-wal");
        const std::string walBefore = hadWal ? tooltest::fileBytes(file + "-wal") : "";
        const auto r = home.run({"check", "casebook", dir});
        EXPECT_EQ(r.exitCode, 0) << dir << ": " << r.output;
        EXPECT_TRUE(tooltest::fileBytes(file) == storeBefore) << dir << ": the store file changed";
        // Holds both ways: the backup must not gain a write-ahead file, and the crashed store must
        // not lose its own, as an ordinary open and close would cause.
        EXPECT_EQ(fs::exists(file + "-wal"), hadWal) << dir;
        if (hadWal) {
            // The rows must still be waiting there, neither moved into the store file nor dropped.
            EXPECT_TRUE(tooltest::fileBytes(file + "-wal") == walBefore) << dir << ": the write-ahead file changed";
        }
    }
    // The backup stays a single file.
    EXPECT_EQ(std::distance(fs::directory_iterator(backupDir), fs::directory_iterator()), 1);
}

}  // namespace
