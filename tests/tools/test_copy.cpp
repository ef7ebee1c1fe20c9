// The store tool on a store's location, a data directory or a server store
// (the server run puts the middle store on the test server): copy between
// stores, and create, check, export, backup and restore on a location.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "tests/support/server_store.h"
#include "tests/support/value_print.h"
#include "tests/tools/tool_runner.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolHome;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Every stored value of every row under its key, table by table.
using Dump = std::map<std::string, std::vector<std::pair<std::int64_t, store::Row>>>;
// Opened read-only, so that looking changes nothing. A table without rows gets no entry, since
// out[...] runs only for a visited row; at() on such a table throws. Rows are kept in visiting
// order, so two dumps are equal only if that order agrees too.
Dump dump(const std::string& location, const store::ProgramDecl& decl) {
    auto db = store::Database::open(location, store::Access::ReadOnly);
    Dump out;
    for (const auto& t : decl.tables)
        db->visitKeyedRows(t, [&](std::int64_t key, const store::Row& row) { out[t.sqlName()].emplace_back(key, row); });
    return out;
}

std::size_t rowCount(const Dump& d) {
    std::size_t n = 0;
    for (const auto& [table, rows] : d) n += rows.size();
    return n;
}

// SQLite's counters of the numbers it gave, of a data directory's store.
std::vector<store::Row> counters(const std::string& dir) {
    auto db = store::Database::open(dir, store::Access::ReadOnly);
    // A store without numbered tables has none.
    if (db->query("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'", {}).rows.empty()) return {};
    // Sorted by name because the rows of sqlite_sequence lie in the order the tables were first
    // used, which may differ between two stores with the same content.
    return db->query("SELECT name, seq FROM sqlite_sequence ORDER BY name", {}).rows;
}

// A generated store of the program in `dir` whose highest number in every
// numbered table was deleted, so that only the store's counter knows it.
void generated(const ToolHome& home, const store::ProgramDecl& decl, const std::string& dir) {
    // The fixed seed and date make the data the same on every run, whatever day it is. The helper
    // returns void because ASSERT_EQ needs that; a failure leaves the helper, not the calling
    // test.
    const auto r = home.run({"generate", decl.program, "--scale", "1", "--seed", "15", "--today", "2026-03-15", dir});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto db = store::Database::open(dir);
    for (const auto& t : decl.tables) {
        if (t.autoIncField() < 0) continue;
        const auto keys = db->keys(t, {});
        // Needs at least one row in each numbered table, and keys in rising order, so that back()
        // is the highest.
        db->remove(t, keys.back());
    }
}

TEST(StoreCopy, ThereAndBackKeepsEveryValueEveryKeyAndTheNumbering) {
    for (const store::ProgramDecl* decl : {&casebookDecl(), &drugstockDecl()}) {
        const std::string p = decl->program;
        ToolHome home;
        const std::string from = home.sub("from"), back = home.sub("back");
        // A data directory or a store on the test server, depending on the run; everything below
        // goes through dir() and holds for both.
        testsupport::StoreLocation middle(home.sub("middle"));
        generated(home, *decl, from);

        auto there = home.run({"copy", p, from, middle.dir()});
        ASSERT_EQ(there.exitCode, 0) << there.output;
        EXPECT_TRUE(contains(there.output, "Copied the " + p + " store")) << there.output;
        auto again = home.run({"copy", p, middle.dir(), back});
        ASSERT_EQ(again.exitCode, 0) << again.output;

        const Dump original = dump(from, *decl);
        // Equal dumps prove little if both are empty, so the source must be shown to hold plenty
        // first.
        EXPECT_GT(rowCount(original), 10000u) << p;
        // A plain truth check instead of EXPECT_EQ: a mismatch would otherwise print both dumps,
        // more than 10000 rows each.
        EXPECT_TRUE(dump(middle.dir(), *decl) == original) << p << ": the middle store differs";
        EXPECT_TRUE(dump(back, *decl) == original) << p << ": the store copied back differs";
        // Only the two data directories are compared here, because sqlite_sequence is SQLite's own
        // table and the middle store may be on a server. The inserts below test its numbering
        // instead.
        EXPECT_EQ(counters(back), counters(from)) << p;
        EXPECT_EQ(home.run({"check", p, back}).exitCode, 0) << p;

        // The deleted highest number is not given again on either side.
        for (const std::string& loc : {middle.dir(), back}) {
            // This writes to both stores, so it has to come after all the comparisons.
            auto db = store::Database::open(loc);
            for (const auto& t : decl->tables) {
                if (t.autoIncField() < 0) continue;
                const std::int64_t next = db->insert(t, store::Row(t.fields.size()));
                // With rows 1 to 500, `generated` deletes 500: the last row left is 499 while the
                // counter still says 500. The next number must be 501, which is 499 + 2; a copy
                // that carried only the rows would give 500.
                EXPECT_EQ(next, original.at(t.sqlName()).back().first + 2) << p << " " << t.sqlName() << " " << loc;
            }
        }
    }
}

TEST(StoreCopy, RefusesATargetWithRecordsAndTheStoreItselfAndChangesNothing) {
    ToolHome home;
    const std::string from = home.sub("from");
    testsupport::StoreLocation target(home.sub("target"));
    generated(home, drugstockDecl(), from);
    ASSERT_EQ(home.run({"copy", "drugstock", from, target.dir()}).exitCode, 0);
    // Taken after the first copy, which has to succeed; every refusal below must leave the target
    // equal to this.
    const Dump before = dump(target.dir(), drugstockDecl());

    const auto full = home.run({"copy", "drugstock", from, target.dir()});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_TRUE(contains(full.output, "already holds records")) << full.output;
    // The same directory spelled with a slash at the end, so comparing the two arguments as text
    // would not notice it.
    const auto itself = home.run({"copy", "drugstock", from, from + "/"});
    EXPECT_EQ(itself.exitCode, 1);
    EXPECT_TRUE(contains(itself.output, "onto itself")) << itself.output;
    // The store file where its directory belongs is no connection file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"copy", "drugstock", from, from + "/data.sqlite3"},
                                                 {"check", "drugstock", from + "/data.sqlite3"}}) {
        const auto file = home.run(args);
        EXPECT_EQ(file.exitCode, 1) << args[0];
        EXPECT_TRUE(contains(file.output, "is a store file; name the data directory")) << file.output;
    }
    // The source holds a drugstock store but is named as casebook. The refusal must come before
    // anything is made in the target, so no store file may exist there afterwards.
    const auto other = home.run({"copy", "casebook", from, home.sub("new")});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(contains(other.output, "is no casebook store")) << other.output;
    EXPECT_FALSE(fs::exists(home.sub("new/data.sqlite3")));
    EXPECT_TRUE(dump(target.dir(), drugstockDecl()) == before);

    // No target, an empty target and an unknown program are usage errors with exit code 2, unlike
    // the refusals above, which end with 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"copy", "drugstock", from}, {"copy", "drugstock", from, ""}, {"copy", "x", from, from}})
        EXPECT_EQ(home.run(args).exitCode, 2) << args.size();
}

TEST(StoreCopy, AFailureHalfWayLeavesTheTargetEmpty) {
    ToolHome home;
    const std::string from = home.sub("from");
    testsupport::StoreLocation target(home.sub("target"));
    generated(home, casebookDecl(), from);
    // The target needs its tables before a refusal can be put on one of them.
    ASSERT_EQ(home.run({"create", "casebook", target.dir()}).exitCode, 0);
    // The visits come after the patients: these are all copied by then.
    testsupport::addRefusal(target.dir(), "binglitw", "INSERT", "no visits today");
    const auto r = home.run({"copy", "casebook", from, target.dir()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "no visits today")) << r.output;
    EXPECT_TRUE(contains(r.output, "Nothing was copied")) << r.output;
    // The patients already written must be gone as well: the copy takes effect as a whole or not
    // at all.
    EXPECT_EQ(rowCount(dump(target.dir(), casebookDecl())), 0u);
    testsupport::dropRefusal(target.dir(), "binglitw");
    // Succeeds only if the failed run left no rows, since a target with records is refused.
    const auto retried = home.run({"copy", "casebook", from, target.dir()});
    EXPECT_EQ(retried.exitCode, 0) << retried.output;
}

TEST(StoreOnLocation, CreateCheckExportBackupAndRestore) {
    ToolHome home;
    const std::string from = home.sub("from");
    testsupport::StoreLocation loc(home.sub("store"));
    generated(home, casebookDecl(), from);

    const auto created = home.run({"create", "casebook", loc.dir()});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    // The store is still empty here, yet a second create must fail: what counts is that a store
    // exists, not that it holds records.
    EXPECT_EQ(home.run({"create", "casebook", loc.dir()}).exitCode, 1);
    const auto checked = home.run({"check", "casebook", loc.dir()});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_TRUE(contains(checked.output, ": ok")) << checked.output;
    // A store that was created but never filled is a valid target for a copy.
    ASSERT_EQ(home.run({"copy", "casebook", from, loc.dir()}).exitCode, 0);
    const Dump original = dump(from, casebookDecl());

    // The same CSV files, byte for byte, as of the store it came from.
    ASSERT_EQ(home.run({"export", "casebook", home.sub("csv-from"), from}).exitCode, 0);
    const auto exported = home.run({"export", "casebook", home.sub("csv"), loc.dir()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    for (const char* file : {"bingren.csv", "binglitw.csv"})
        EXPECT_EQ(tooltest::fileBytes(home.sub(std::string("csv/") + file)),
                  tooltest::fileBytes(home.sub(std::string("csv-from/") + file)))
            << file;

    // The backup is an SQLite store file, restored the one way there is.
    const std::string file = home.sub("backups/casebook.sqlite3");
    const auto backed = home.run({"backup", "casebook", file, loc.dir()});
    ASSERT_EQ(backed.exitCode, 0) << backed.output;
    const std::string restored = home.sub("restored");
    ASSERT_EQ(home.run({"restore", "casebook", file, restored}).exitCode, 0);
    EXPECT_TRUE(dump(restored, casebookDecl()) == original);
    EXPECT_EQ(counters(restored), counters(from));
    // The folder does not exist yet, so the tool has to make it; the location comes last, after
    // the folder.
    const auto kept = home.run({"backup", "--keep", "2", "casebook", home.sub("evening"), loc.dir()});
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    // The distance from the first entry to the default-constructed end iterator is the number of
    // entries: one copy and nothing beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.sub("evening")), fs::directory_iterator()), 1);

    // Restoring onto a store with records replaces nothing on a server; a
    // new empty one takes the backup whole.
    testsupport::StoreLocation empty(home.sub("empty"));
    const auto intoEmpty = home.run({"restore", "casebook", file, empty.dir()});
    ASSERT_EQ(intoEmpty.exitCode, 0) << intoEmpty.output;
    EXPECT_TRUE(dump(empty.dir(), casebookDecl()) == original);
    // Only the server run checks this refusal; `loc` holds the copied records by now, and they
    // must survive it.
    if (testsupport::onServer()) {
        const auto refused = home.run({"restore", "casebook", file, loc.dir()});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(contains(refused.output, "never replaces")) << refused.output;
        EXPECT_TRUE(dump(loc.dir(), casebookDecl()) == original);
    }
}

TEST(StoreOnLocation, ImportRefusesAServerStoresPlaceAndWritesNothingThere) {
    ToolHome home;
    const std::string dir = home.sub("pc");
    fs::create_directories(dir);
    // The host leads nowhere, so the expected message can only come from finding server.conf in
    // the directory, not from a working connection.
    tooltest::writeFile(dir + "/server.conf", "host=/nonexistent dbname=clinic\n");
    fs::create_directories(home.sub("old"));
    const auto r = home.run({"import", "casebook", home.sub("old"), dir});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.output, "names a server store")) << r.output;
    EXPECT_TRUE(contains(r.output, "clinic-store copy")) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/data.sqlite3"));
}

}  // namespace
