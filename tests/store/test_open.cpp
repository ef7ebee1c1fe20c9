// Opening a store: each thing that can be wrong is named in the message, and
// a file that is no good store is left exactly as it was.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/store/temp_store.h"

namespace {

using storetest::TempDir;

// Gives "" when the store opens and every declared table passes checkTable, otherwise the text of
// the first store::Error. Tables are checked in declaration order and the first failure ends the
// loop, so a case can expect one message only. The connection is local to the try block and is
// gone before the caller looks at the files again.
std::string openAndCheck(const std::string& dir) {
    try {
        auto db = store::Database::open(dir);
        const auto decl = storetest::sampleDecl();
        for (const auto& t : decl.tables) db->checkTable(t);
        return "";
    } catch (const store::Error& e) {
        return e.what();
    }
}

TEST(StoreOpen, DeclarationMismatchNamesWhatIsWrong) {
    struct Case {
        const char* name;
        std::string sql;  // run on a freshly created store
        std::string message;
    };
    // Each statement must leave exactly one thing wrong. Dropping a table drops its indexes too,
    // so the cases that rebuild a table also create its index again; otherwise the missing index
    // would be a second difference.
    const Case cases[] = {
        {"sound store", "", ""},
        {"table missing", "DROP TABLE items", "Table 'items' not found"},
        {"index missing", "DROP INDEX pname", "Index 'pname' not found on table 'people'"},
        {"index on another field", "DROP INDEX icode; CREATE INDEX icode ON items(Qty)",
         "Index 'icode' of table 'items' does not begin with field 'Code'"},
        {"field missing", "ALTER TABLE people DROP COLUMN Note", "Field 'Note' not found in table 'people'"},
        {"field of another kind",
         "DROP TABLE items; CREATE TABLE items (Code TEXT, Qty TEXT); CREATE INDEX icode ON items(Code)",
         "Field 'Qty' of table 'items' is INTEGER in the declaration but TEXT in the store"},
        {"key without autoincrement",
         "DROP TABLE people; CREATE TABLE people (Id INTEGER PRIMARY KEY, Name TEXT, Age INTEGER, Born TEXT,"
         " Money REAL, Note TEXT, Pic BLOB); CREATE INDEX pname ON people(Name)",
         "Field 'Id' of table 'people' is not an auto-increment key in the store"},
    };
    // A new store for each case keeps one case's damage out of the next.
    for (const auto& c : cases) {
        TempDir tmp;
        store::Database::create(tmp.path(), storetest::sampleDecl());
        if (!c.sql.empty()) storetest::rawExec(tmp.path(), c.sql);
        EXPECT_EQ(openAndCheck(tmp.path()), c.message) << c.name;
    }
}

TEST(StoreOpen, BadDirectoriesAndFilesAreNamedAndLeftUntouched) {
    // Both members are functions of the TempDir because its path, which the messages contain, is
    // known only once the case runs.
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        std::function<std::string(const TempDir&)> message;
    };
    // Bytes of a sound store, taken once. The truncated case captures them by reference, so they
    // must outlive the loop below.
    const std::string good = [] {
        TempDir t;
        store::Database::create(t.path(), storetest::sampleDecl());
        return storetest::fileBytes(store::storePath(t.path()));
    }();
    const Case cases[] = {
        {"directory missing", [](const TempDir&) {},
         [](const TempDir& t) { return "Data directory not found: " + t.sub("data"); }},
        {"store file missing", [](const TempDir& t) { mkdir(t.sub("data").c_str(), 0700); },
         [](const TempDir& t) { return "Store file not found: " + t.sub("data/data.sqlite3"); }},
        {"not a database",
         [](const TempDir& t) {
             mkdir(t.sub("data").c_str(), 0700);
             storetest::writeFile(t.sub("data/data.sqlite3"), std::string(5000, 'x'));
         },
         [](const TempDir& t) { return t.sub("data/data.sqlite3") + " is not a database"; }},
        {"empty file",
         [](const TempDir& t) {
             mkdir(t.sub("data").c_str(), 0700);
             // SQLite itself takes a file of no bytes for a new, empty database, so opening
             // without an error is not enough to refuse this one.
             storetest::writeFile(t.sub("data/data.sqlite3"), "");
         },
         [](const TempDir& t) { return t.sub("data/data.sqlite3") + " is not a database"; }},
        {"truncated store",
         [&good](const TempDir& t) {
             mkdir(t.sub("data").c_str(), 0700);
             // The first half still holds SQLite's file header, so the file is recognised as a
             // database and reported as damaged, unlike the 5000 x's above.
             storetest::writeFile(t.sub("data/data.sqlite3"), good.substr(0, good.size() / 2));
         },
         [](const TempDir& t) {
             return t.sub("data/data.sqlite3") + " is damaged: database disk image is malformed";
         }},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        c.prepare(tmp);
        const std::string file = tmp.sub("data/data.sqlite3");
        // False for the first two cases, where the later comparison shows that a failed open
        // creates no file.
        const bool existed = access(file.c_str(), F_OK) == 0;
        const std::string before = storetest::fileBytes(file);
        EXPECT_EQ(openAndCheck(tmp.sub("data")), c.message(tmp)) << c.name;
        EXPECT_EQ(access(file.c_str(), F_OK) == 0, existed) << c.name << ": file created";
        EXPECT_EQ(storetest::fileBytes(file), before) << c.name << ": file changed";
        // A nonzero result from access means that no write-ahead log lies beside the store.
        EXPECT_NE(access((file + "-wal").c_str(), F_OK), 0) << c.name << ": journal left";
    }
}

TEST(StoreOpen, UnreadableDirectoryIsNamed) {
    // Root passes the permission check, so the mode set below would not stop the open.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempDir tmp;
    store::Database::create(tmp.sub("data"), storetest::sampleDecl());
    chmod(tmp.sub("data").c_str(), 0);
    // rfind with position 0 matches only at the start, so this compares the beginning and leaves
    // the rest of the message free.
    EXPECT_EQ(openAndCheck(tmp.sub("data")).rfind("Data directory cannot be read: " + tmp.sub("data"), 0), 0u);
    // Without this the directory's contents could not be reached for deletion. The check above is
    // an EXPECT, so a failure there still gets here.
    chmod(tmp.sub("data").c_str(), 0700);
}

TEST(StoreCreate, OwnerOnlyAndNeverOverAnExistingStore) {
    TempDir tmp;
    // Neither level exists yet, so create has to make the parent as well.
    const std::string dir = tmp.sub("a/b");
    store::Database::create(dir, storetest::sampleDecl());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions to be compared exactly.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(store::storePath(dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto db = store::Database::open(dir);
    db->insert(storetest::sampleDecl().tables[1], {"A1", 5});
    // Closed first, so that the refusal below comes from the store's existence and not from an
    // open connection.
    db.reset();
    EXPECT_THROW(
        {
            try {
                store::Database::create(dir, storetest::sampleDecl());
            } catch (const store::Error& e) {
                EXPECT_EQ(std::string(e.what()), "A store already exists: " + store::storePath(dir));
                // Thrown again so that EXPECT_THROW sees the exception after its text has been
                // checked.
                throw;
            }
        },
        store::Error);
    db = store::Database::open(dir);
    // The one row inserted earlier is still there, so the refused create replaced nothing.
    EXPECT_EQ(db->keys(storetest::sampleDecl().tables[1], {}).size(), 1u);
    EXPECT_NO_THROW(db->checkIntegrity());
}

// The server client library (and its TLS, Kerberos and LDAP libraries) is
// loaded by a server store alone: a PC on an embedded store never maps it.
TEST(StoreOpen, AnEmbeddedStoreIsUsedWithoutLoadingTheServerClientLibrary) {
    TempDir tmp;
    store::Database::create(tmp.path(), storetest::sampleDecl());
    EXPECT_EQ(openAndCheck(tmp.path()), "");
    auto db = store::Database::open(tmp.path());
    db->insert(storetest::sampleDecl().tables[1], {"A1", 3});
    EXPECT_EQ(db->keys(storetest::sampleDecl().tables[1], {}).size(), 1u);
    // RTLD_NOLOAD gives a handle only if the library is already in the process, and never loads
    // it. The answer covers the whole process, including whatever ran in it before this test.
    void* pq = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_EQ(pq, nullptr) << "libpq is loaded";
    // A handle obtained this way still counts as a reference and has to be given back.
    if (pq) dlclose(pq);
}

}  // namespace
