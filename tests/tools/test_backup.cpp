// Backups taken while a program writes, and restores that check the backup
// before they replace anything.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolHome;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

void addPatient(const std::string& dir, const std::string& name) {
    auto db = store::Database::open(dir);
    store::Row p(casebookDecl().tables[0].fields.size());
    p[1] = store::Value(name);
    db->insert(casebookDecl().tables[0], p);
}

std::string names(const std::string& dir) {
    auto db = store::Database::open(dir);
    const auto rs = db->query("SELECT group_concat(Xm, ',') FROM (SELECT Xm FROM bingren ORDER BY Id)", {});
    return rs.rows.at(0).at(0).isNull() ? "" : rs.rows[0][0].asText();
}

// A second program's connection to the store, writing through its own
// transactions.
class Writer {
public:
    explicit Writer(const std::string& dir) {
        sqlite3_open_v2(store::storePath(dir).c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        exec("PRAGMA journal_mode=WAL");
    }
    ~Writer() { sqlite3_close_v2(db_); }
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }

private:
    sqlite3* db_ = nullptr;
};

std::vector<std::string> keptStores(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (contains(e.path().filename().string(), ".before-restore-")) out.push_back(e.path().string());
    return out;
}

TEST(Backup, TakenWhileAnotherConnectionWritesRestoresToACheckedStore) {
    ToolHome home;
    const std::string dir = home.sub("worktop/anhetw/binglitw");
    ASSERT_EQ(home.run({"create", "casebook"}).exitCode, 0);
    addPatient(dir, "张三");

    Writer writer(dir);
    // Committed but still in the write-ahead file of the open connection.
    writer.exec("INSERT INTO bingren (Xm) VALUES ('李四')");
    // Under way while the backup runs: not part of it.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO bingren (Xm) VALUES ('未提交')");

    const std::string file = home.sub("backups/casebook-1.sqlite3");
    const auto b = home.run({"backup", "casebook", file});
    ASSERT_EQ(b.exitCode, 0) << b.output;
    writer.exec("COMMIT");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(fs::exists(file + "-wal"));

    const std::string elsewhere = home.sub("restored");
    const auto r = home.run({"restore", "casebook", file, elsewhere});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto c = home.run({"check", "casebook", elsewhere});
    EXPECT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(names(elsewhere), "张三,李四");
    EXPECT_EQ(modeOf(store::storePath(elsewhere)), 0600u);
}

TEST(Backup, RestoreKeepsTheReplacedStoreBesideIt) {
    ToolHome home;
    const std::string dir = home.sub("data");
    store::Database::create(dir, casebookDecl());
    addPatient(dir, "早先的");
    const std::string file = home.sub("evening.sqlite3");
    ASSERT_EQ(home.run({"backup", "casebook", file, dir}).exitCode, 0);
    addPatient(dir, "后来的");

    const auto r = home.run({"restore", "casebook", file, dir});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(names(dir), "早先的");
    const auto kept = keptStores(dir);
    ASSERT_EQ(kept.size(), 1u) << r.output;
    EXPECT_TRUE(contains(r.output, kept[0])) << r.output;
    EXPECT_EQ(modeOf(kept[0]), 0600u);

    // The kept store is a whole store: put back, it holds the later patient.
    const std::string back = home.sub("back");
    fs::create_directories(back);
    fs::copy_file(kept[0], store::storePath(back));
    EXPECT_EQ(names(back), "早先的,后来的");
}

// A backup file spoiled in one way.
struct BadBackup {
    const char* name;
    std::function<void(const std::string& file, ToolHome& home)> make;
    const char* message;
};

TEST(Backup, ABadBackupIsRefusedAndTheCurrentStoreKept) {
    const BadBackup cases[] = {
        {"damaged pages",
         [](const std::string& file, ToolHome&) {
             std::string bytes = tooltest::fileBytes(file);
             for (std::size_t i = 4096 + 16; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
             tooltest::writeFile(file, bytes);
         },
         "cannot be restored"},
        {"truncated",
         [](const std::string& file, ToolHome&) { fs::resize_file(file, fs::file_size(file) / 2 + 100); },
         "cannot be restored"},
        {"no database", [](const std::string& file, ToolHome&) { tooltest::writeFile(file, "not a store at all\n"); },
         "cannot be restored"},
        {"the other program's store",
         [](const std::string& file, ToolHome& home) {
             fs::remove(file);
             store::Database::create(home.sub("stock"), drugstockDecl());
             ASSERT_EQ(home.run({"backup", "drugstock", file, home.sub("stock")}).exitCode, 0);
         },
         "Table 'bingren' not found"},
        {"missing", [](const std::string& file, ToolHome&) { fs::remove(file); }, "Backup file not found"},
    };
    for (const auto& c : cases) {
        ToolHome home;
        const std::string dir = home.sub("data");
        store::Database::create(dir, casebookDecl());
        {
            // Enough rows for several pages, so that damage hits table pages.
            auto db = store::Database::open(dir);
            db->begin();
            store::Row p(casebookDecl().tables[0].fields.size());
            for (int i = 0; i < 200; ++i) {
                p[1] = store::Value("病人" + std::to_string(i));
                db->insert(casebookDecl().tables[0], p);
            }
            db->commit();
        }
        const std::string file = home.sub("evening.sqlite3");
        ASSERT_EQ(home.run({"backup", "casebook", file, dir}).exitCode, 0) << c.name;
        c.make(file, home);
        const std::string before = tooltest::fileBytes(store::storePath(dir));

        const auto r = home.run({"restore", "casebook", file, dir});
        EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << c.name << ": " << r.output;
        EXPECT_EQ(tooltest::fileBytes(store::storePath(dir)), before) << c.name;
        EXPECT_TRUE(keptStores(dir).empty()) << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << c.name;
    }
}

TEST(Backup, RestoreWaitsUntilNoProgramHasTheStoreOpen) {
    ToolHome home;
    const std::string dir = home.sub("data");
    store::Database::create(dir, casebookDecl());
    addPatient(dir, "张三");
    const std::string file = home.sub("evening.sqlite3");
    ASSERT_EQ(home.run({"backup", "casebook", file, dir}).exitCode, 0);

    {
        auto running = store::Database::open(dir);
        running->query("SELECT count(*) FROM bingren", {});
        const auto r = home.run({"restore", "casebook", file, dir});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, "is in use")) << r.output;
        EXPECT_TRUE(keptStores(dir).empty());
    }
    const auto r = home.run({"restore", "casebook", file, dir});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The companion files a store is left with when no program has it open any
// more: a reader that opened it read-only, or a program that ended without
// closing the store (killed at logout). The latter's last change is still
// in the write-ahead file only.
void leaveReadOnlyReaderFiles(const std::string& dir) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(store::storePath(dir).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM bingren", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void leaveKilledProgramFiles(const std::string& dir) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(store::storePath(dir).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        const int rc = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; INSERT INTO bingren (Xm) VALUES ('最后一位')",
                                    nullptr, nullptr, nullptr);
        ::_exit(rc == SQLITE_OK ? 0 : 1);  // no close: the files stay as at a kill
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Backup, LeftoverFilesOfAProgramNoLongerRunningDoNotBlockARestore) {
    const struct {
        const char* name;
        void (*leave)(const std::string& dir);
        const char* keptNames;  // what the replaced store holds
    } cases[] = {
        {"a read-only reader", leaveReadOnlyReaderFiles, "张三"},
        {"a program ended by a signal", leaveKilledProgramFiles, "张三,最后一位"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolHome home;
        const std::string dir = home.sub("data");
        store::Database::create(dir, casebookDecl());
        addPatient(dir, "张三");
        const std::string file = home.sub("evening.sqlite3");
        ASSERT_EQ(home.run({"backup", "casebook", file, dir}).exitCode, 0);
        c.leave(dir);
        ASSERT_TRUE(fs::exists(store::storePath(dir) + "-shm"));

        const auto r = home.run({"restore", "casebook", file, dir});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const auto kept = keptStores(dir);
        ASSERT_EQ(kept.size(), 1u);
        // The replaced store took its last saved change with it, and no
        // companion file of the old store is left beside the new one.
        const std::string keptCopy = home.sub("kept");
        fs::create_directories(keptCopy);
        fs::copy_file(kept[0], store::storePath(keptCopy));
        EXPECT_EQ(names(keptCopy), c.keptNames);
        EXPECT_EQ(names(dir), "张三");
        EXPECT_FALSE(fs::exists(store::storePath(dir) + "-wal"));
        EXPECT_FALSE(fs::exists(kept[0] + "-wal"));
    }
}

}  // namespace
