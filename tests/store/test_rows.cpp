// Rows of a store: kinds as stored, numbering, order and ranges, locate,
// updates between two connections, nesting transactions and locks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/store/date.h"
#include "tests/store/temp_store.h"
#include "tests/store/two_copies_of_a_row.h"
#include "tests/store/nested_transactions.h"
#include "tests/support/server_store.h"

namespace {

using store::Row;
using store::Value;

// Rows of a number and a code, shown in code order, with an index on the
// numbers beside it: a beginning of a number searched in code order.
store::TableDecl numbersAndCodes() {
    using store::Kind;
    return {"rows.DB",
            {{"Number", Kind::Text, 11, "Number"}, {"Code", Kind::Text, 10, "Code"}},
            {{"rowscode", {"Code"}}},
            {{"rowsnumber", {"Number", "Code"}}}};
}

class StoreRows : public ::testing::Test {
protected:
    void SetUp() override {
        store::Database::create(tmp.path(), decl);
        db = store::Database::open(tmp.path());
    }
    Row person(const char* name, int age = 0) {
        return {Value(), Value(name), Value(age), Value(), Value(), Value(), Value()};
    }
    std::string rawType(const char* column, std::int64_t id) {
        auto rs = db->query(std::string("SELECT typeof(") + column + ") FROM people WHERE Id=?", {Value(id)});
        return rs.rows.at(0).at(0).asText();
    }

    storetest::TempDir tmp;
    testsupport::StoreLocation location{tmp.path()};
    store::ProgramDecl decl = storetest::sampleDecl();
    const store::TableDecl& people = decl.tables[0];
    const store::TableDecl& items = decl.tables[1];
    std::unique_ptr<store::Database> db;
};

TEST_F(StoreRows, KindsAreStoredAsDeclared) {
    const int day = store::dayNumber(2007, 7, 1);
    const store::Blob pic{0, 1, 2, 255};
    const std::int64_t id = db->insert(
        people, {Value(99), Value("安和诊所病历"), Value(42), Value(day), Value(10.0 / 3), Value("note"), Value(pic)});
    EXPECT_EQ(id, 1);  // the declared value of the number is ignored

    const Row row = *db->readRow(people, id);
    EXPECT_EQ(row[0], Value(1));
    EXPECT_EQ(row[1], Value("安和诊所病"));  // six characters into 10 bytes keep five
    EXPECT_EQ(row[3], Value(day));
    const double money = row[4].asFloat();
    const double third = 3.3333333333333335;
    EXPECT_EQ(std::memcmp(&money, &third, sizeof money), 0);
    EXPECT_EQ(row[6], Value(pic));

    EXPECT_EQ(db->query("SELECT Born FROM people", {}).rows[0][0], Value("2007-07-01"));
    // SQLite's own storage classes (a server's column types are what the
    // table check compares with the declaration).
    if (!testsupport::onServer()) {
        EXPECT_EQ(rawType("Born", id), "text");
        EXPECT_EQ(rawType("Money", id), "real");
        EXPECT_EQ(rawType("Pic", id), "blob");
    }

    // Empty values are stored as NULL, and day 0 stays distinct from no date.
    const std::int64_t empty = db->insert(people, {Value(), Value(""), Value(), Value(), Value(), Value(""), Value(store::Blob{})});
    const std::int64_t dayZero = db->insert(people, {Value(), Value(), Value(), Value(0), Value(), Value(), Value()});
    for (int col = 1; col <= 6; ++col) EXPECT_TRUE((*db->readRow(people, empty))[col].isNull()) << col;
    if (!testsupport::onServer()) {
        for (const char* col : {"Name", "Age", "Born", "Money", "Note", "Pic"}) EXPECT_EQ(rawType(col, empty), "null") << col;
    }
    EXPECT_TRUE((*db->readRow(people, empty))[3].isNull());
    EXPECT_EQ((*db->readRow(people, dayZero))[3], Value(0));
}

TEST_F(StoreRows, NumbersAreNeverReused) {
    EXPECT_EQ(db->insert(people, person("a")), 1);
    EXPECT_EQ(db->insert(people, person("b")), 2);
    db->remove(people, 2);
    EXPECT_EQ(db->insert(people, person("c")), 3);
    db->remove(people, 3);
    db.reset();
    db = store::Database::open(tmp.path());
    EXPECT_EQ(db->insert(people, person("d")), 4);
    EXPECT_EQ(db->keys(people, {}), (std::vector<std::int64_t>{1, 4}));
}

TEST_F(StoreRows, AnImportKeepsItsNumbersAndLaterOnesContinueAfterTheOldTablesLast) {
    Row kept = person("old");
    kept[0] = Value(7);
    db->begin();
    db->insertKeepingNumber(people, kept);
    db->continueNumbersAfter(people, 20);  // the old table gave up to 20, 8..20 since deleted
    db->continueNumbersAfter(people, 3);   // never lowers what was given
    db->commit();
    EXPECT_EQ((*db->readRow(people, 7))[1], Value("old"));
    EXPECT_EQ(db->insert(people, person("new")), 21);
}

TEST_F(StoreRows, TheRowVisitorGivesTheListedFieldsAsStoredInKeyOrder) {
    const int day = store::dayNumber(2007, 7, 1);
    db->insert(people, {Value(), Value("b"), Value(2), Value(day), Value(1.5), Value(), Value()});
    db->insert(people, {Value(), Value("a"), Value(1), Value(), Value(3), Value(), Value()});
    std::vector<Row> seen;
    db->visitStoredRows(people, {3, 1, 4}, [&](const Row& row) { seen.push_back(row); });
    const std::vector<Row> expected = {{Value("2007-07-01"), Value("b"), Value(1.5)},
                                       {Value(), Value("a"), Value(3.0)}};
    EXPECT_EQ(seen, expected);
}

TEST_F(StoreRows, OrderRangeAndReadRows) {
    // Keys in rowid order; the index orders by its fields, then by key, with
    // empty values first; a range selects one value of the first field.
    for (const char* code : {"B2", "A1", "", "B2", "C3"}) db->insert(items, {Value(code), Value(1)});
    EXPECT_EQ(db->keys(items, {}), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(db->keys(items, {"icode", std::nullopt}), (std::vector<std::int64_t>{3, 2, 1, 4, 5}));
    EXPECT_EQ(db->keys(items, {"ICODE", Value("B2")}), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(db->keys(items, {"icode", Value()}), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(db->keys(items, {"icode", Value("Z9")}), (std::vector<std::int64_t>{}));
    EXPECT_THROW(db->keys(items, {"nosuch", std::nullopt}), store::Error);

    // Rows come back in the order asked, across batches, missing keys left out.
    for (int i = 0; i < 150; ++i) db->insert(items, {Value("X"), Value(i)});
    std::vector<std::int64_t> asked{155, 7, 999, 1};
    for (std::int64_t k = 6; k <= 150; ++k) asked.push_back(k);
    const auto rows = db->readRows(items, asked);
    ASSERT_EQ(rows.size(), asked.size() - 1);
    EXPECT_EQ(rows[0].first, 155);
    EXPECT_EQ(rows[0].second[1], Value(149));
    EXPECT_EQ(rows[1].first, 7);
    EXPECT_EQ(rows[2].first, 1);
    EXPECT_EQ(rows[2].second[0], Value("B2"));
    EXPECT_EQ(rows.back().first, 150);
    EXPECT_FALSE(db->readRow(items, 999).has_value());

    // Reads of every length around the statements' sizes, a missing key last.
    for (std::size_t n : {2u, 3u, 4u, 5u, 16u, 17u, 64u, 65u, 130u}) {
        std::vector<std::int64_t> some;
        for (std::size_t i = 0; i + 1 < n; ++i) some.push_back(static_cast<std::int64_t>(155 - 2 * (i % 70) - i / 70));
        some.push_back(999);
        const auto read = db->readRows(items, some);
        ASSERT_EQ(read.size(), n - 1) << n;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            EXPECT_EQ(read[i].first, some[i]) << n << " " << i;
            EXPECT_EQ(read[i].second[1], Value(static_cast<int>(some[i]) - 6)) << n << " " << i;
        }
    }
}

// A selection's keys with the rows of the first of them, as many as asked:
// all of a selection no longer than that, in the selection's order.
TEST_F(StoreRows, TheSelectedRowsComeWithTheirKeysInTheSelectionsOrder) {
    for (int i = 0; i < 30; ++i) db->insert(items, {i % 5 ? Value(i % 3 ? "B" : "A") : Value(), Value(i % 7)});
    const store::RowSelection selections[] = {{},
                                              {"icode", std::nullopt},
                                              {"icode", Value("B")},
                                              {"icode", Value()},
                                              {"icode", Value("Z9")},
                                              {"icode", Value("B"), {{1, Value(5)}}},
                                              {"", std::nullopt, {{1, Value(5)}}}};
    auto check = [&] {
        for (const store::RowSelection& sel : selections) {
            const std::vector<std::int64_t> keys = db->keys(items, sel);
            for (std::size_t first : {0u, 1u, 4u, 5u, 6u, 19u, 20u, 21u, 40u}) {
                SCOPED_TRACE(sel.indexName + " " + std::to_string(keys.size()) + " " + std::to_string(first));
                const store::Database::SelectedRows read = db->readSelected(items, sel, first);
                EXPECT_EQ(read.keys, keys);
                ASSERT_EQ(read.rows.size(), std::min(first, keys.size()));
                for (std::size_t i = 0; i < read.rows.size(); ++i) EXPECT_EQ(read.rows[i], db->readRow(items, keys[i]));
            }
        }
    };
    check();
    // Inside a write transaction: its own writes are read too.
    db->begin();
    db->insert(items, {Value("B"), Value(5)});
    db->remove(items, 2);
    check();
    db->rollback();
}

// Every row's key in key order, while the names' index (which may serve the
// read) orders them the other way round: with the keys close together, with
// gaps of every size at the word edges, spread far apart, and none.
TEST_F(StoreRows, EveryRowsKeysComeInKeyOrderWhateverIndexServesThem) {
    db->begin();
    std::vector<std::int64_t> all;
    for (int i = 0; i < 2000; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "N%04d", 9999 - i);
        all.push_back(db->insert(people, person(name)));
    }
    db->commit();
    auto keep = [&](const std::function<bool(std::size_t)>& kept) {
        std::vector<std::int64_t> left;
        db->begin();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (kept(i))
                left.push_back(all[i]);
            else
                db->remove(people, all[i]);
        db->commit();
        all = left;
    };
    EXPECT_EQ(db->keys(people, {}), all);
    keep([](std::size_t i) { return i % 7 != 3 && (i < 128 || i > 191) && i != 1000 && i != 1063; });
    EXPECT_EQ(db->keys(people, {}), all);
    keep([](std::size_t i) { return i % 10 == 0; });
    EXPECT_EQ(db->keys(people, {}), all);
    keep([](std::size_t) { return false; });
    EXPECT_EQ(db->keys(people, {}), all);
}

TEST_F(StoreRows, LocateFindsFirstMatchInTheSelectionsOrder) {
    for (const char* name : {"Wang Li", "wang", "O'Brien", "张三", "Wang", "张三丰"}) db->insert(people, person(name));
    const auto byName = store::RowSelection{"pname", std::nullopt};
    struct Case {
        const char* name;
        store::RowSelection sel;
        Value value;
        bool partial, caseless;
        std::optional<std::int64_t> key;
    };
    const Case cases[] = {
        {"exact", {}, Value("wang"), false, false, 2},
        {"exact respects case", {}, Value("WANG"), false, false, std::nullopt},
        {"exact ignoring case, table order", {}, Value("WANG"), false, true, 2},
        {"exact ignoring case, index order", byName, Value("WANG"), false, true, 5},
        {"partial", {}, Value("Wang"), true, false, 1},
        {"partial in index order", byName, Value("Wang"), true, false, 5},
        {"partial ignoring case", byName, Value("wANG l"), true, true, 1},
        {"quote is a value, not SQL", {}, Value("O'Brien"), false, false, 3},
        {"chinese prefix", {}, Value("张三"), true, false, 4},
        {"chinese exact skips longer", byName, Value("张三丰"), false, false, 6},
        {"no match", {}, Value("Li"), true, false, std::nullopt},
        {"within a range", {"pname", Value("Wang")}, Value("Wang"), false, false, 5},
        {"outside the range", {"pname", Value("wang")}, Value("Wang"), false, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db->locate(people, c.sel, {1, c.value, c.partial, c.caseless}), c.key) << c.name;
    EXPECT_EQ(db->locate(people, {}, {0, Value(4), false, false}), 4);
    const int day = store::dayNumber(2001, 2, 3);
    db->update(people, 5, {3}, {Value(), Value(), Value(), Value(day), Value(), Value(), Value()}, Row(7));
    EXPECT_EQ(db->locate(people, {}, {3, Value(day), false, false}), 5);
}

// A selection by a field's value: a date matches in every text form that
// reads as its day, in the selection's order, also within a range, and a
// locate's own values bind after the selection's.
TEST_F(StoreRows, SelectionByFieldValueComparesDatesAsDays) {
    SKIP_ON_SERVER("dates held as text in several forms, which a server's date column cannot hold");
    const int day = store::dayNumber(2007, 7, 5);
    const char* const born[] = {"2007-07-05", "2007/7/5", "2007-07-06", nullptr, "2007-7-05", "2007-07-05x",
                                "2007/07/05", "2007-07-05"};
    const char* const names[] = {"b", "a", "c", "d", "a", "e", "b", "z"};
    for (std::size_t i = 0; i < std::size(born); ++i) {
        const std::int64_t id = db->insert(people, person(names[i]));
        if (born[i]) db->query("UPDATE people SET Born = ?1 WHERE Id = ?2", {Value(born[i]), Value(id)});
    }
    using FV = store::RowSelection::FieldValue;
    store::RowSelection sel;
    sel.equals = FV{3, Value(day)};
    EXPECT_EQ(db->keys(people, sel), (std::vector<std::int64_t>{1, 2, 5, 7, 8}));
    sel.indexName = "pname";
    EXPECT_EQ(db->keys(people, sel), (std::vector<std::int64_t>{2, 5, 1, 7, 8}));
    sel.rangeValue = Value("b");
    EXPECT_EQ(db->keys(people, sel), (std::vector<std::int64_t>{1, 7}));
    EXPECT_EQ(db->locate(people, sel, {0, Value(7), false, false}), 7);
    EXPECT_EQ(db->locate(people, sel, {0, Value(2), false, false}), std::nullopt);
    store::RowSelection empty;
    empty.equals = FV{3, Value()};
    EXPECT_EQ(db->keys(people, empty), (std::vector<std::int64_t>{4}));
    store::RowSelection byName;
    byName.equals = FV{1, Value("a")};
    EXPECT_EQ(db->keys(people, byName), (std::vector<std::int64_t>{2, 5}));
}

// Two tables alike but for their names and rows, searched in turn with the
// same beginning in the same kind of order: each finds its own first match.
TEST(StoreLocate, BeginningsSearchedInTurnInTwoTablesAlikeFindEachItsOwnRow) {
    storetest::TempDir tmp;
    const store::TableDecl rows = numbersAndCodes();
    store::TableDecl copy = rows;
    copy.fileName = "copy.DB";
    copy.indexes = {{"copycode", {"Code"}}};
    copy.speedIndexes = {{"copynumber", {"Number", "Code"}}};
    store::Database::create(tmp.path(), {"sample", "", {rows, copy}});
    auto db = store::Database::open(tmp.path());
    for (const auto& [number, code] : {std::pair{"R1a", "C2"}, std::pair{"R1b", "C1"}}) db->insert(rows, {Value(number), Value(code)});
    for (const auto& [number, code] : {std::pair{"R1a", "C1"}, std::pair{"R1b", "C2"}}) db->insert(copy, {Value(number), Value(code)});
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(db->locate(rows, {"rowscode", std::nullopt}, {0, Value("R1"), true, false}), 2);
        EXPECT_EQ(db->locate(copy, {"copycode", std::nullopt}, {0, Value("R1"), true, false}), 1);
        EXPECT_EQ(db->locate(rows, {"rowscode", std::nullopt}, {0, Value("R1a"), true, false}), 1);
        EXPECT_EQ(db->locate(copy, {"copycode", std::nullopt}, {0, Value("R1b"), true, false}), 2);
    }
}

// A beginning searched in the order of an index on another field, with an
// index on the searched field beside it: whether few rows match (read through
// that index and sorted) or many (found walking the order), the row is the
// first match in the selection's order, as without the second index.
TEST(StoreLocate, BeginningInAnotherFieldsOrderFindsTheFirstMatch) {
    storetest::TempDir tmp;
    store::TableDecl rows = numbersAndCodes();
    store::TableDecl plain = rows;
    plain.speedIndexes.clear();
    store::Database::create(tmp.path(), {"sample", "", {rows}});
    auto db = store::Database::open(tmp.path());
    struct Stored {
        std::string number, code;
    };
    std::vector<Stored> stored;
    db->begin();
    for (int i = 0; i < 3000; ++i) {
        // Many numbers begin "R1", a few "R2", one "R3"; codes in no order.
        const std::string number = (i == 2500 ? "R3" : i % 97 == 5 ? "R2" : "R1") + std::to_string(i * 7919 % 3001);
        const std::string code = "C" + std::to_string((i * 104729) % 1009);
        db->insert(rows, {Value(number), Value(code)});
        stored.push_back({number, code});
    }
    db->commit();
    auto expected = [&](const std::string& prefix) -> std::optional<std::int64_t> {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i].number.compare(0, prefix.size(), prefix) != 0) continue;
            if (!best || stored[i].code < stored[*best].code) best = i;
        }
        if (!best) return std::nullopt;
        return static_cast<std::int64_t>(*best + 1);
    };
    const store::RowSelection byCode{"rowscode", std::nullopt};
    const char* const prefixes[] = {"R", "R1", "R2", "R21", "R3", "R4", "Q", "R10"};
    for (const char* prefix : prefixes) {
        EXPECT_EQ(db->locate(rows, byCode, {0, Value(prefix), true, false}), expected(prefix)) << prefix;
        EXPECT_EQ(db->locate(plain, byCode, {0, Value(prefix), true, false}), expected(prefix)) << prefix;
    }
    // An older store that does not have the index yet.
    db->query("DROP INDEX rowsnumber", {});
    for (const char* prefix : prefixes)
        EXPECT_EQ(db->locate(rows, byCode, {0, Value(prefix), true, false}), expected(prefix)) << prefix;
}

// The same search while another program adds the index on the searched
// field and later drops it: each answer is the first match in the
// selection's order, none fails, and the index is seen as it is.
TEST(StoreLocate, AnIndexAddedOrDroppedByAnotherConnectionChangesNoAnswer) {
    storetest::TempDir tmp;
    store::TableDecl rows = numbersAndCodes();
    store::TableDecl older = rows;
    older.speedIndexes.clear();
    store::Database::create(tmp.path(), {"sample", "", {older}});
    auto db = store::Database::open(tmp.path());
    auto other = store::Database::open(tmp.path());
    db->begin();
    // "A" on most rows, "B" on a few, codes falling as the numbers rise.
    for (int i = 0; i < 1500; ++i)
        db->insert(rows, {Value((i % 100 == 7 ? "B" : "A") + std::to_string(i)),
                          Value("C" + std::to_string(20000 - i))});
    db->commit();
    const store::RowSelection byCode{"rowscode", std::nullopt};
    struct Case {
        const char* prefix;
        std::optional<std::int64_t> key;
    };
    const Case cases[] = {{"A", 1500}, {"B", 1408}, {"B10", 1008}, {"A149", 1500}, {"Z", std::nullopt}};
    auto search = [&](const char* when) {
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases)
                EXPECT_EQ(db->locate(rows, byCode, {0, Value(c.prefix), true, false}), c.key)
                    << when << " " << c.prefix;
    };
    search("without the index");
    other->addSpeedIndexes(rows);
    EXPECT_TRUE(db->hasIndex("rowsnumber"));
    search("after the other added it");
    other->query("DROP INDEX rowsnumber", {});
    EXPECT_FALSE(db->hasIndex("rowsnumber"));
    search("after the other dropped it");
    other->addSpeedIndexes(rows);
    search("after the other added it again");
}

// A beginning searched in the order of an index on another field, the
// searched field having an index too, on either backend: whether hundreds,
// about a thousand or thousands of rows match, one or none, the row found is
// the first match in the selection's order (the least code, then the least
// key), also when it stands first or last in that order.
TEST_F(StoreRows, BeginningInAnotherFieldsOrderFindsTheFirstMatchHoweverManyMatch) {
    storetest::TempDir dir;
    testsupport::StoreLocation at{dir.path()};
    const store::TableDecl rows = numbersAndCodes();
    store::Database::create(dir.path(), {"sample", "", {rows}});
    auto store = store::Database::open(dir.path());
    struct Stored {
        std::string number, code;
        std::int64_t key;
    };
    std::vector<Stored> stored;
    auto add = [&](std::string number, std::string code) {
        const std::int64_t key = store->insert(rows, {Value(number), Value(code)});
        stored.push_back({std::move(number), std::move(code), key});
    };
    auto digits = [](int i, int width) {
        std::string s = std::to_string(i);
        return std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
    };
    store->begin();
    // NA, NB and NC number 999, 1000 and 1001 rows, codes in no order; NC's
    // codes all come late. NE's one row has the first code of all, ND's the
    // last; NF's two rows share a code.
    const std::pair<char, int> groups[] = {{'A', 999}, {'B', 1000}, {'C', 1001}};
    for (const auto& [group, count] : groups)
        for (int i = 0; i < count; ++i) {
            const int spread = (i * 7919 + group * 104729) % 60000;
            add(std::string("N") + group + digits(i, 4),
                "C" + digits(group == 'C' ? 80000 + spread % 10000 : 10000 + spread, 5));
        }
    add("ND1", "C99999");
    add("NE1", "C00000");
    add("NF1", "C50000");
    add("NF2", "C50000");
    store->commit();
    auto expected = [&](const std::string& prefix) -> std::optional<std::int64_t> {
        const Stored* best = nullptr;
        for (const Stored& s : stored) {
            if (s.number.compare(0, prefix.size(), prefix) != 0) continue;
            if (!best || s.code < best->code || (s.code == best->code && s.key < best->key)) best = &s;
        }
        if (!best) return std::nullopt;
        return best->key;
    };
    const store::RowSelection byCode{"rowscode", std::nullopt};
    for (const char* prefix : {"N", "NA", "NB", "NC", "NA09", "NB099", "NC1000", "NC0", "ND", "NE", "NF", "NF2",
                               "NG", "Q", "M"}) {
        EXPECT_EQ(store->locate(rows, byCode, {0, Value(prefix), true, false}), expected(prefix)) << prefix;
        EXPECT_EQ(store->locate(rows, byCode, {0, Value(prefix), true, false}), expected(prefix)) << prefix << " again";
    }
}

TEST_F(StoreRows, PrefixMatchesByteForByteInTheSelectionsOrder) {
    SKIP_ON_SERVER("notes holding bytes that are no UTF-8 text, which a UTF8 server database refuses");
    // 丿 ends in byte 0xBF, so the texts just above all its continuations
    // begin with the next character, 乀. Notes hold bytes no UTF-8 text has,
    // to reach the 0xFF bytes that cannot be raised.
    struct Person {
        const char* name;
        int age;
        const char* note;
    };
    const Person rows[] = {
        {"乀", 43, "b"},           // 1
        {"丿乙", 30, "a\xFE\xFF"},  // 2
        {"丿", 3, "a\xFF\x01"},     // 3
        {nullptr, 0, "a\xFF"},      // 4: no name
        {"丿", 0, "\xFF\xFF\x02"},  // 5
        {"Ab", 0, "\xFF"},          // 6
    };
    for (const auto& r : rows)
        db->insert(people, {Value(), r.name ? Value(r.name) : Value(), Value(r.age), Value(), Value(), Value(r.note),
                            Value()});
    const auto byName = store::RowSelection{"pname", std::nullopt};
    constexpr int kName = 1, kAge = 2, kNote = 5;
    struct Case {
        const char* name;
        store::RowSelection sel;
        int field;
        const char* prefix;
        bool caseless;
        std::optional<std::int64_t> key;
    };
    const Case cases[] = {
        {"chinese, table order", {}, kName, "丿", false, 2},
        {"chinese, index order: shorter first, then by key", byName, kName, "丿", false, 3},
        {"chinese, within a range", {"pname", Value("丿乙")}, kName, "丿", false, 2},
        {"the next character is not a continuation", byName, kName, "乀", false, 1},
        {"two characters", byName, kName, "丿乙", false, 2},
        {"nothing begins so", byName, kName, "乁", false, std::nullopt},
        {"longer than every row", byName, kName, "丿乙乙", false, std::nullopt},
        {"case ignored", byName, kName, "a", true, 6},
        {"case respected", byName, kName, "a", false, std::nullopt},
        {"last byte 0xFF carries", {}, kNote, "a\xFF", false, 3},
        {"trailing 0xFF dropped before the carry", {}, kNote, "a\xFE\xFF", false, 2},
        {"all 0xFF: no upper bound", {}, kNote, "\xFF\xFF", false, 5},
        {"0xFF alone", {}, kNote, "\xFF", false, 5},
        {"empty: the first row, an empty field's too", byName, kName, "", false, 4},
        {"empty, case ignored", byName, kName, "", true, 4},
        {"empty within a range", {"pname", Value("丿")}, kName, "", false, 3},
        {"a number's text form", {}, kAge, "3", false, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db->locate(people, c.sel, {c.field, Value(c.prefix), true, c.caseless}), c.key) << c.name;
}

TEST(StoreNames, AwkwardNamesStayOneIdentifierEverywhere) {
    // A keyword, a double quote and a blank in table, field and index names.
    using store::Kind;
    const store::TableDecl t{"order.DB",
                             {{"Id", Kind::AutoInc, 0, "Number"},
                              {"say \"hi\"", Kind::Text, 10, "Greeting"},
                              {"group", Kind::Int32, 0, "Group"}},
                             {{"by \"say\"", {"say \"hi\""}}}};
    storetest::TempDir tmp;
    testsupport::StoreLocation location{tmp.path()};
    store::Database::create(tmp.path(), {"sample", "", {t}});
    auto db = store::Database::open(tmp.path());
    EXPECT_NO_THROW(db->checkTable(t));
    const std::int64_t id = db->insert(t, {Value(), Value("x\" OR 1"), Value(7)});
    db->update(t, id, {2}, {Value(), Value(), Value(8)}, {Value(), Value(), Value(7)});
    EXPECT_EQ(db->readRow(t, id), (Row{Value(id), Value("x\" OR 1"), Value(8)}));
    EXPECT_EQ(db->locate(t, {"by \"say\"", Value("x\" OR 1")}, {1, Value("x\""), true, false}), id);
    EXPECT_EQ(db->query(std::string("SELECT \"group\" FROM \"order\""), {}).rows.at(0).at(0), Value(8));
}

TEST_F(StoreRows, TwoConnectionsLoseNoUpdate) {
    const std::int64_t id = db->insert(people, person("Li", 30));
    auto other = store::Database::open(tmp.path());
    const storetest::TwoUpdates updates = storetest::expectTheSecondUpdateOfAFieldRefused(*db, *other, people, id);
    const Row& now = updates.now;

    // An empty original matches an empty field (NULL-safe).
    Row blank = now;
    blank[3] = Value();
    Row dated = now;
    dated[3] = Value(100);
    EXPECT_NO_THROW(db->update(people, id, {3}, dated, blank));

    storetest::expectARowDeletedByTheOtherRefused(*db, *other, people, id, updates);
}

TEST_F(StoreRows, NestedTransactionsCommitOrRollBackAsOne) {
    storetest::expectARollbackTakesTheInnerCommitToo(*db, items);

    db->begin();
    db->begin();
    db->insert(items, {Value("C"), Value(3)});
    db->commit();
    db->commit();
    auto other = store::Database::open(tmp.path());
    EXPECT_EQ(other->keys(items, {}).size(), 1u);
    EXPECT_THROW(db->commit(), store::Error);
}

TEST_F(StoreRows, LockedStoreGivesAClearErrorInsteadOfWaiting) {
    auto other = store::Database::open(tmp.path());
    other->begin();
    other->insert(items, {Value("A"), Value(1)});
    db->setBusyTimeout(0);
    for (auto attempt : {0, 1}) {
        try {
            if (attempt == 0) db->begin();
            else db->insert(items, {Value("B"), Value(2)});
            ADD_FAILURE() << "write while locked succeeded, attempt " << attempt;
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(), "The store is locked by another program; try again.");
        }
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    EXPECT_TRUE(db->keys(items, {}).empty());  // readers are not blocked
    other->commit();
    db->begin();
    db->insert(items, {Value("B"), Value(2)});
    db->commit();
    EXPECT_EQ(db->keys(items, {}).size(), 2u);
}

TEST_F(StoreRows, LocalSqlBindsItsParameters) {
    db->insert(people, person("张三", 30));
    db->insert(people, person("x' OR '1", 40));
    auto rs = db->query("SELECT Id, Name AS Xm, Age FROM people WHERE Name LIKE (?1 || '%') AND Age > ?2",
                        {Value("张"), Value(20)});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.columnIndex("xm"), 1);
    EXPECT_EQ(rs.columnIndex("none"), -1);
    EXPECT_EQ(rs.columns[2].declType, "INTEGER");
    EXPECT_EQ(rs.rows[0][1], Value("张三"));
    EXPECT_EQ(db->query("SELECT count(*) FROM people WHERE Name = ?", {Value("x' OR '1")}).rows[0][0],
              Value(1));
    EXPECT_THROW(db->query("SELECT 1; DROP TABLE people", {}), store::Error);
    EXPECT_THROW(db->query("SELECT ?", {}), store::Error);
    EXPECT_THROW(db->query("SELEKT", {}), store::Error);
    EXPECT_NO_THROW(db->checkTable(people));

    // Many different statements: the statement cache makes room without
    // dropping one that is still being read.
    for (int n = 0; n < 600; ++n) {
        EXPECT_EQ(db->query("SELECT ?1 + " + std::to_string(n), {Value(1)}).rows[0][0], Value(n + 1));
        if (n % 50 == 0) {
            EXPECT_NO_THROW(db->checkTable(people)) << n;
        }
    }
    EXPECT_EQ(db->keys(people, {"pname", std::nullopt}).size(), 2u);
}

// Statements can order by the names' code page 936 bytes; nothing else
// changes order.
TEST_F(StoreRows, StatementsCanOrderByCodePage936) {
    for (const char* name : {"张三", "王五", "张小明", "李四"}) db->insert(people, person(name));
    Row nameless = person("");
    nameless[1] = Value();
    db->insert(people, nameless);
    auto names = [&](const std::string& sql) {
        std::vector<Value> out;
        for (const Row& r : db->query(sql, {}).rows) out.push_back(r.at(0));
        return out;
    };
    EXPECT_EQ(names("SELECT Name FROM people ORDER BY Name COLLATE cp936"),
              (std::vector<Value>{Value(), Value("李四"), Value("王五"), Value("张三"), Value("张小明")}));
    EXPECT_EQ(names("SELECT Name FROM people ORDER BY Name"),
              (std::vector<Value>{Value(), Value("张三"), Value("张小明"), Value("李四"), Value("王五")}));
}

}  // namespace
