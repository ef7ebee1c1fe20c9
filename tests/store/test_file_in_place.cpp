// A store file taken away or replaced under an open connection, and a store
// this user may only read: writes are refused before anything is written,
// with a message that names the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/store/temp_store.h"
#include "tests/support/read_only_file.h"

namespace {

namespace fs = std::filesystem;
using storetest::TempDir;

const store::TableDecl& items() {
    static const store::ProgramDecl decl = storetest::sampleDecl();
    return decl.tables[1];
}

std::string writeError(store::Database& db) {
    try {
        db.begin();
        db.insert(items(), {"B2", 7});
        db.commit();
        return "";
    } catch (const store::Error& e) {
        db.rollback();
        return e.what();
    }
}

std::int64_t itemCount(const std::string& file) {
    TempDir probe;
    fs::copy_file(file, store::storePath(probe.path()));
    return store::Database::open(probe.path(), store::Access::ReadOnly)
        ->query("SELECT count(*) FROM items", {})
        .rows.at(0)
        .at(0)
        .asInt();
}

TEST(StoreInPlace, AFileDeletedRenamedOrReplacedTakesNoMoreWrites) {
    struct Case {
        const char* name;
        // Does it to the store in `dir`; what was the store is kept at `orphan`.
        std::function<void(const std::string& dir, const std::string& orphan)> act;
    };
    const Case cases[] = {
        {"deleted",
         [](const std::string& dir, const std::string& orphan) {
             // A hard link keeps the orphan readable for the check below.
             ASSERT_EQ(::link(store::storePath(dir).c_str(), orphan.c_str()), 0);
             fs::remove(store::storePath(dir));
         }},
        {"renamed away", [](const std::string& dir, const std::string& orphan) { fs::rename(store::storePath(dir), orphan); }},
        {"replaced by another store",
         [](const std::string& dir, const std::string& orphan) {
             ASSERT_EQ(::link(store::storePath(dir).c_str(), orphan.c_str()), 0);
             TempDir other;
             store::Database::create(other.path(), storetest::sampleDecl());
             fs::rename(store::storePath(other.path()), store::storePath(dir));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const std::string dir = tmp.sub("data");
        store::Database::create(dir, storetest::sampleDecl());
        auto db = store::Database::open(dir);
        db->insert(items(), {"A1", 5});
        // Saved rows in the store file itself, so that its bytes tell below
        // whether anything more reached it.
        db->query("PRAGMA wal_checkpoint(TRUNCATE)", {});
        const std::string orphan = tmp.sub("orphan.sqlite3");
        c.act(dir, orphan);
        const std::string orphanBefore = storetest::fileBytes(orphan);

        const std::string message = writeError(*db);
        EXPECT_NE(message.find(store::storePath(dir)), std::string::npos) << message;
        EXPECT_NE(message.find("no longer the file this program opened"), std::string::npos) << message;
        EXPECT_EQ(db->transactionDepth(), 0);
        EXPECT_EQ(fs::file_size(store::storePath(dir) + "-wal"), 0u) << "a write went to the journal";
        db.reset();
        EXPECT_TRUE(storetest::fileBytes(orphan) == orphanBefore) << "the orphaned file changed";
        EXPECT_EQ(itemCount(orphan), 1);
        if (fs::exists(store::storePath(dir))) {
            EXPECT_EQ(itemCount(store::storePath(dir)), 0);
        }
    }
}

TEST(StoreInPlace, AStoreInItsPlaceTakesWritesAsBefore) {
    TempDir tmp;
    store::Database::create(tmp.path(), storetest::sampleDecl());
    auto db = store::Database::open(tmp.path());
    EXPECT_EQ(writeError(*db), "");
    EXPECT_EQ(writeError(*db), "");
    EXPECT_FALSE(db->readOnly());
}

TEST(StoreReadOnly, AFileThisUserMayOnlyReadOpensForReadingAndRefusesWritesPlainly) {
    TempDir tmp;
    store::Database::create(tmp.path(), storetest::sampleDecl());
    store::Database::open(tmp.path())->insert(items(), {"A1", 5});
    const std::string file = store::storePath(tmp.path());
    testsupport::ReadOnlyFile readOnly(file);
    if (!readOnly.made()) GTEST_SKIP() << "this file system cannot make the file read-only for the superuser";
    const std::string before = storetest::fileBytes(file);

    auto db = store::Database::open(tmp.path());
    EXPECT_TRUE(db->readOnly());
    EXPECT_EQ(db->keys(items(), {}).size(), 1u);
    EXPECT_EQ(writeError(*db), store::readOnlyMessage(tmp.path()));
    EXPECT_NE(store::readOnlyMessage(tmp.path()).find(file), std::string::npos);
    db.reset();
    EXPECT_TRUE(storetest::fileBytes(file) == before);
}

}  // namespace
