// Copying a whole store into another: every value as stored, every key, the
// numbering after it, and all or nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/store/store_transfer.h"
#include "tests/store/temp_store.h"

namespace {

using store::Row;
using store::Value;

struct KeyedRow {
    std::string table;
    std::int64_t key;
    Row row;
    bool operator==(const KeyedRow&) const = default;
};

void PrintTo(const KeyedRow& r, std::ostream* os) {
    *os << r.table << " #" << r.key << " (";
    for (const auto& v : r.row) {
        store::PrintTo(v, os);
        *os << "; ";
    }
    *os << ")";
}

// Every stored value of every row with its key, table by table.
std::vector<KeyedRow> dump(store::Database& db, const store::ProgramDecl& decl) {
    std::vector<KeyedRow> out;
    for (const auto& t : decl.tables)
        db.visitKeyedRows(t, [&](std::int64_t key, const Row& row) { out.push_back({t.sqlName(), key, row}); });
    return out;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class StoreTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        store::Database::create(from.path(), decl);
        store::Database::create(to.path(), decl);
        // Values written as other tools leave them: empty blobs and texts
        // rather than NULL, a date text that is no day, whole amounts, keys
        // with gaps and a deleted highest number.
        storetest::rawExec(from.path(),
                           "INSERT INTO people (Id, Name, Age, Born, Money, Note, Pic) VALUES "
                           "(1, '张三', 42, '2007-07-01', 12.5, '主诉：头痛' || char(10) || '三天', X'00FF10'),"
                           "(2, NULL, NULL, NULL, NULL, NULL, NULL),"
                           "(4, '', -32768, '2007-02-30', -0.0, '', X''),"
                           "(7, 'Li', 32767, '1900-01-01', 0.1, 'x', X'89504E47'),"
                           "(9, 'gone', 0, NULL, NULL, NULL, NULL);"
                           "DELETE FROM people WHERE Id = 9;"
                           "INSERT INTO items (rowid, Code, Qty) VALUES (1, 'A1', 5), (3, '阿司', -2147483648),"
                           "(4, NULL, 2147483647), (100, 'Z9', 0);");
        auto db = store::Database::open(from.path());
        // Amounts as bookings compute them, each to be kept bit for bit.
        for (const auto& [id, money] : std::vector<std::pair<int, double>>{
                 {1, 0.1 + 0.2}, {7, -1234567.8912345}, {2, std::numeric_limits<double>::denorm_min()}}) {
            Row before = *db->readRow(people, id), after = before;
            after[4] = Value(money);
            db->update(people, id, {4}, after, before);
        }
    }

    store::ProgramDecl decl = storetest::sampleDecl();
    const store::TableDecl& people = decl.tables[0];
    const store::TableDecl& items = decl.tables[1];
    storetest::TempDir from, to;
};

TEST_F(StoreTransfer, CopiesEveryValueAsStoredUnderItsKeyAndNumbersGoOnAfterTheSourcesLast) {
    auto source = store::Database::open(from.path());
    auto target = store::Database::open(to.path());
    const auto copied = store::copyTables(decl, *source, *target);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].table, "people");
    EXPECT_EQ(copied[0].rows, 4u);
    EXPECT_EQ(copied[1].rows, 4u);

    const auto expected = dump(*source, decl);
    EXPECT_EQ(dump(*target, decl), expected);
    // Values compare floats by their bits; the stored kinds by their SQL type.
    EXPECT_TRUE(sameBits(target->readRow(people, 1)->at(4).asFloat(), 0.1 + 0.2));
    EXPECT_TRUE(sameBits(target->readRow(people, 2)->at(4).asFloat(), std::numeric_limits<double>::denorm_min()));
    const char* types = "SELECT group_concat(typeof(Name) || typeof(Born) || typeof(Money) || typeof(Note) || "
                        "typeof(Pic) || length(Pic), ',') FROM (SELECT * FROM people ORDER BY Id)";
    EXPECT_EQ(target->query(types, {}).rows, source->query(types, {}).rows);
    EXPECT_EQ(target->query("SELECT length(Pic) FROM people WHERE Id = 4", {}).rows[0][0], Value(0));

    // 9 was given and deleted: never given again. The drug-style table
    // goes on after its highest row number, as SQLite numbers it.
    EXPECT_EQ(target->insert(people, {Value(), Value("new"), Value(), Value(), Value(), Value(), Value()}), 10);
    EXPECT_EQ(target->insert(items, {Value("N"), Value(1)}), 101);
    EXPECT_EQ(target->keys(items, {}), (std::vector<std::int64_t>{1, 3, 4, 100, 101}));
}

TEST_F(StoreTransfer, RefusesATargetHoldingAnyRowAndWritesNothing) {
    for (const char* table : {"people", "items"}) {
        storetest::TempDir other;
        store::Database::create(other.path(), decl);
        storetest::rawExec(other.path(), std::string("INSERT INTO ") + table + " DEFAULT VALUES");
        auto source = store::Database::open(from.path());
        auto target = store::Database::open(other.path());
        const auto before = dump(*target, decl);
        try {
            store::copyTables(decl, *source, *target);
            ADD_FAILURE() << table << ": copied into a store with data";
        } catch (const store::Error& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + table + "'"), std::string::npos) << e.what();
        }
        EXPECT_EQ(dump(*target, decl), before) << table;
        EXPECT_EQ(target->transactionDepth(), 0);
    }
}

TEST_F(StoreTransfer, AFailureHalfWayLeavesTheTargetEmptyAndItsNumberingUntouched) {
    // The second table refuses one row, after the first was copied whole.
    storetest::rawExec(to.path(), "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.Code = 'Z9' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto source = store::Database::open(from.path());
    auto target = store::Database::open(to.path());
    EXPECT_THROW(store::copyTables(decl, *source, *target), store::Error);
    EXPECT_TRUE(dump(*target, decl).empty());
    EXPECT_EQ(target->transactionDepth(), 0);
    EXPECT_EQ(source->transactionDepth(), 0);
    EXPECT_EQ(target->insert(people, {Value(), Value("first"), Value(), Value(), Value(), Value(), Value()}), 1);
}

TEST_F(StoreTransfer, ABackupBuiltTableByTableIsOneCheckedFileAndLeavesNoWorkBehind) {
    storetest::TempDir backups;
    const std::string file = backups.sub("casebook.sqlite3");
    { std::FILE* f = std::fopen(file.c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    auto source = store::Database::open(from.path());
    ASSERT_TRUE(store::backupByCopy(decl, *source, file));

    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(backups.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"casebook.sqlite3"});

    storetest::TempDir restored;
    std::filesystem::copy_file(file, store::storePath(restored.path()));
    auto back = store::Database::open(restored.path(), store::Access::ReadOnly);
    back->checkIntegrity();
    for (const auto& t : decl.tables) back->checkTable(t);
    EXPECT_EQ(dump(*back, decl), dump(*source, decl));
    EXPECT_EQ(back->query("PRAGMA journal_mode", {}).rows[0][0], Value("delete"));
}

}  // namespace
