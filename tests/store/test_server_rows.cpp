// Rows of a server store: every kind as stored and read back, numbering,
// order and ranges, locate, the conflict check, local SQL.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/store/date.h"
#include "tests/store/server_sample_store.h"
#include "tests/store/two_copies_of_a_row.h"

namespace {

using store::Row;
using store::Value;

class ServerRows : public servertest::SampleServerStore {
protected:
    Row person(const char* name, int age = 0) {
        return {Value(), Value(name), Value(age), Value(), Value(), Value(), Value()};
    }
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ServerRows, EveryKindComesBackAsStored) {
    const int day = store::dayNumber(2007, 7, 1);
    const store::Blob pic{0, 1, 0, 255, 0};
    const std::int64_t id = db->insert(
        people, {Value(99), Value("安和诊所病历"), Value(-32768), Value(day), Value(10.0 / 3), Value("多行\n病历"),
                 Value(pic)});
    EXPECT_EQ(id, 1);  // the declared value of the number is ignored
    const Row row = *db->readRow(people, id);
    const Row expected{Value(1), Value("安和诊所病"), Value(-32768), Value(day), Value(10.0 / 3), Value("多行\n病历"),
                       Value(pic)};
    EXPECT_EQ(row, expected);

    // As stored: dates as their text, in the visit and in local SQL alike.
    std::vector<Row> visited;
    db->visitKeyedRows(people, [&](std::int64_t, const Row& r) { visited.push_back(r); });
    ASSERT_EQ(visited.size(), 1u);
    EXPECT_EQ(visited[0][3], Value("2007-07-01"));
    EXPECT_EQ(visited[0][6], Value(pic));
    EXPECT_EQ(db->query("SELECT Born, Pic FROM people", {}).rows.at(0), (Row{Value("2007-07-01"), Value(pic)}));

    // Empty values are NULL, and day 0 stays distinct from no date.
    const std::int64_t empty =
        db->insert(people, {Value(), Value(""), Value(), Value(), Value(), Value(""), Value(store::Blob{})});
    const std::int64_t dayZero = db->insert(people, {Value(), Value(), Value(), Value(0), Value(), Value(), Value()});
    EXPECT_EQ(*db->readRow(people, empty), (Row{Value(empty), Value(), Value(), Value(), Value(), Value(), Value()}));
    EXPECT_EQ((*db->readRow(people, dayZero))[3], Value(0));
    EXPECT_EQ(server->exec("SELECT count(*) FROM people WHERE name IS NULL AND note IS NULL AND pic IS NULL"),
              std::vector<std::string>{"2"});
}

// Every booking figure stays what it was to the last bit, through each
// way in and out of the store.
TEST_F(ServerRows, DoublesSurviveBitForBit) {
    const double values[] = {0.1, 0.1 + 0.2, 1.0 / 3, -0.0, 0.0, 123456789.12345678, 1e-310, DBL_MIN,
                             DBL_MAX, -DBL_MAX, std::nextafter(1.0, 2.0), 5e-324, 3.141592653589793, 1e22,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double d : values) {
        Row r = person("x");
        r[4] = Value(d);
        const std::int64_t id = db->insert(people, r);
        const double back = (*db->readRow(people, id))[4].asFloat();
        EXPECT_TRUE(sameBits(back, d)) << d << " read back as " << back;
        const Value viaSql = db->query("SELECT Money FROM people WHERE Id = ?1", {Value(id)}).rows.at(0).at(0);
        EXPECT_TRUE(viaSql.isFloat() && sameBits(viaSql.asFloat(), d)) << d;
        // A bound double finds its row (or an earlier one of equal value: 0 and -0).
        const auto found = db->locate(people, {}, {4, Value(d), false, false});
        ASSERT_TRUE(found.has_value()) << d;
        EXPECT_EQ((*db->readRow(people, *found))[4].asFloat(), d);
        // The conflict check compares it exactly.
        Row changed = r;
        changed[1] = Value("y");
        EXPECT_NO_THROW(db->update(people, id, {1}, changed, r, {4})) << d;
    }
}

// What visitKeyedRows gives goes back in with insertWithKey unchanged,
// keys and hidden row keys included, and the numbers continue after them.
TEST_F(ServerRows, KeyedRowsGoBackInAsTheyWere) {
    db->insert(people, {Value(), Value("张三"), Value(3), Value(store::dayNumber(1999, 12, 31)), Value(0.7),
                        Value("memo"), Value(store::Blob{9, 0})});
    db->insert(people, person("李四"));
    db->remove(people, 1);
    db->insert(items, {Value("A1"), Value(5)});
    db->insert(items, {Value(), Value()});

    servertest::TestDatabase copy;
    store::Database::create(copy.location(), decl);
    auto to = store::Database::open(copy.location());
    for (const auto* t : {&people, &items}) {
        std::vector<std::pair<std::int64_t, Row>> rows;
        db->visitKeyedRows(*t, [&](std::int64_t key, const Row& r) { rows.emplace_back(key, r); });
        to->begin();
        for (const auto& [key, r] : rows) to->insertWithKey(*t, key + 10, r);
        to->commit();
        std::vector<std::pair<std::int64_t, Row>> back;
        to->visitKeyedRows(*t, [&](std::int64_t key, const Row& r) { back.emplace_back(key - 10, r); });
        if (t->autoIncField() >= 0)
            for (auto& [key, r] : back) r[0] = Value(key);
        if (t->autoIncField() >= 0)
            for (auto& [key, r] : rows) r[0] = Value(key);
        EXPECT_EQ(back, rows) << t->fileName;
    }
    EXPECT_EQ(to->insert(people, person("new")), 13);
    EXPECT_EQ(to->insert(items, {Value("B"), Value(1)}), 13);
}

TEST_F(ServerRows, NumbersAreNeverReused) {
    EXPECT_EQ(db->insert(people, person("a")), 1);
    EXPECT_EQ(db->insert(people, person("b")), 2);
    db->remove(people, 2);
    EXPECT_EQ(db->insert(people, person("c")), 3);
    db->remove(people, 3);
    db.reset();
    db = store::Database::open(server->location());
    EXPECT_EQ(db->insert(people, person("d")), 4);
    EXPECT_EQ(db->keys(people, {}), (std::vector<std::int64_t>{1, 4}));

    // An import keeps its numbers, and later ones continue after the old
    // table's last, never lower than what was given.
    Row kept = person("old");
    kept[0] = Value(7);
    db->begin();
    db->insertKeepingNumber(people, kept);
    db->continueNumbersAfter(people, 20);
    db->continueNumbersAfter(people, 3);
    db->commit();
    EXPECT_EQ((*db->readRow(people, 7))[1], Value("old"));
    EXPECT_EQ(db->insert(people, person("new")), 21);
    kept[0] = Value(30);
    db->insertKeepingNumber(people, kept);
    EXPECT_EQ(db->insert(people, person("after")), 31);
}

TEST_F(ServerRows, OrderRangeAndReadRows) {
    // Keys in the hidden key's order; the index orders by its fields, then
    // by key, with empty values first; a range selects one value.
    for (const char* code : {"B2", "A1", "", "B2", "C3", "a1"}) db->insert(items, {Value(code), Value(1)});
    EXPECT_EQ(db->keys(items, {}), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(db->keys(items, {"icode", std::nullopt}), (std::vector<std::int64_t>{3, 2, 1, 4, 5, 6}));
    EXPECT_EQ(db->keys(items, {"ICODE", Value("B2")}), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(db->keys(items, {"icode", Value()}), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(db->keys(items, {"icode", Value("Z9")}), (std::vector<std::int64_t>{}));
    EXPECT_THROW(db->keys(items, {"nosuch", std::nullopt}), store::Error);

    // Names in byte order, as the embedded store orders them.
    for (const char* name : {"张三", "王五", "张小明", "李四", "Zhang", "zhang"}) db->insert(people, person(name));
    db->insert(people, {Value(), Value(), Value(), Value(), Value(), Value(), Value()});
    EXPECT_EQ(db->keys(people, {"pname", std::nullopt}), (std::vector<std::int64_t>{7, 5, 6, 1, 3, 4, 2}));

    // Rows come back in the order asked, across batches, missing keys left out.
    db->begin();
    for (int i = 0; i < 600; ++i) db->insert(items, {Value("X"), Value(i)});
    db->commit();
    std::vector<std::int64_t> asked{606, 7, 999, 1};
    for (std::int64_t k = 8; k <= 600; ++k) asked.push_back(k);
    const auto rows = db->readRows(items, asked);
    ASSERT_EQ(rows.size(), asked.size() - 1);
    EXPECT_EQ(rows[0], (std::pair<std::int64_t, Row>{606, {Value("X"), Value(599)}}));
    EXPECT_EQ(rows[1].first, 7);
    EXPECT_EQ(rows[2], (std::pair<std::int64_t, Row>{1, {Value("B2"), Value(1)}}));
    EXPECT_EQ(rows.back().first, 600);
    EXPECT_FALSE(db->readRow(items, 999).has_value());
}

TEST_F(ServerRows, LocateFindsTheFirstMatchInTheSelectionsOrder) {
    struct Person {
        const char* name;
        int age;
        const char* note;
    };
    const Person rows[] = {
        {"Wang Li", 30, nullptr},  // 1
        {"wang", 3, nullptr},      // 2
        {"O'Brien", 0, "a"},       // 3
        {"张三", 43, "b"},         // 4
        {"Wang", 0, nullptr},      // 5
        {"张三丰", 0, nullptr},    // 6
        {"乀", 0, nullptr},        // 7
        {"丿乙", 0, nullptr},      // 8
        {"丿", 0, nullptr},        // 9
        {nullptr, 0, nullptr},     // 10: no name
        {"Ab", 0, "\xF4\x8F\xBF\xBF"},  // 11: the last character there is
    };
    for (const auto& r : rows)
        db->insert(people, {Value(), r.name ? Value(r.name) : Value(), Value(r.age), Value(), Value(),
                            r.note ? Value(r.note) : Value(), Value()});
    const auto byName = store::RowSelection{"pname", std::nullopt};
    constexpr int kName = 1, kAge = 2, kNote = 5;
    struct Case {
        const char* name;
        store::RowSelection sel;
        int field;
        Value value;
        bool partial, caseless;
        std::optional<std::int64_t> key;
    };
    const Case cases[] = {
        {"exact", {}, kName, Value("wang"), false, false, 2},
        {"exact respects case", {}, kName, Value("WANG"), false, false, std::nullopt},
        {"exact ignoring case, table order", {}, kName, Value("WANG"), false, true, 2},
        {"exact ignoring case, index order", byName, kName, Value("WANG"), false, true, 5},
        {"partial", {}, kName, Value("Wang"), true, false, 1},
        {"partial in index order", byName, kName, Value("Wang"), true, false, 5},
        {"partial ignoring case", byName, kName, Value("wANG l"), true, true, 1},
        {"quote is a value, not SQL", {}, kName, Value("O'Brien"), false, false, 3},
        {"chinese prefix", {}, kName, Value("张三"), true, false, 4},
        {"chinese exact skips longer", byName, kName, Value("张三丰"), false, false, 6},
        {"chinese, index order: shorter first", byName, kName, Value("丿"), true, false, 9},
        {"the next character is not a continuation", byName, kName, Value("乀"), true, false, 7},
        {"nothing begins so", byName, kName, Value("乁"), true, false, std::nullopt},
        {"no match", {}, kName, Value("Li"), true, false, std::nullopt},
        {"within a range", {"pname", Value("Wang")}, kName, Value("Wang"), false, false, 5},
        {"outside the range", {"pname", Value("wang")}, kName, Value("Wang"), false, false, std::nullopt},
        {"empty: the first row, an empty field's too", byName, kName, Value(""), true, false, 10},
        {"empty field", {}, kName, Value(), false, false, 10},
        {"the last character: no upper bound", {}, kNote, Value("\xF4\x8F\xBF\xBF"), true, false, 11},
        {"a number", {}, kAge, Value(3), false, false, 2},
        {"a number's text form", {}, kAge, Value("3"), true, false, 1},
        {"a number given as text", {}, kAge, Value("43"), false, false, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db->locate(people, c.sel, {c.field, c.value, c.partial, c.caseless}), c.key) << c.name;
    const int day = store::dayNumber(2001, 2, 3);
    db->update(people, 5, {3}, {Value(), Value(), Value(), Value(day), Value(), Value(), Value()}, Row(7));
    EXPECT_EQ(db->locate(people, {}, {3, Value(day), false, false}), 5);
    using FV = store::RowSelection::FieldValue;
    store::RowSelection onDay;
    onDay.equals = FV{3, Value(day)};
    EXPECT_EQ(db->keys(people, onDay), (std::vector<std::int64_t>{5}));
    onDay.equals = FV{3, Value()};
    EXPECT_EQ(db->keys(people, onDay).size(), 10u);
}

TEST_F(ServerRows, TwoConnectionsLoseNoUpdate) {
    const std::int64_t id = db->insert(people, person("Li", 30));
    auto other = store::Database::open(server->location());
    const storetest::TwoUpdates updates = storetest::expectTheSecondUpdateOfAFieldRefused(*db, *other, people, id);
    const Row& now = updates.now;

    // Empty originals match empty fields (NULL-safe), of every kind; a
    // field checked alongside refuses too.
    Row dated = now;
    dated[3] = Value(100);
    dated[6] = Value(store::Blob{1});
    EXPECT_NO_THROW(db->update(people, id, {3, 6}, dated, now, {4, 5}));
    Row priced = dated;
    priced[4] = Value(2.5);
    other->update(people, id, {4}, priced, dated);
    Row renamedAgain = dated;
    renamedAgain[1] = Value("Sun");
    EXPECT_THROW(db->update(people, id, {1}, renamedAgain, dated, {4}), store::ConflictError);

    storetest::expectARowDeletedByTheOtherRefused(*db, *other, people, id, updates);
}

TEST_F(ServerRows, LocalSqlBindsItsParameters) {
    db->insert(people, person("张三", 30));
    db->insert(people, person("x' OR '1", 40));
    auto rs = db->query("SELECT Id, Name AS Xm, Age, Age + 1 FROM people WHERE Name LIKE (?1 || '%') AND Age > ?2",
                        {Value("张"), Value(20)});
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.columnIndex("xm"), 1);
    EXPECT_EQ(rs.columns[2].declType, "INTEGER");
    EXPECT_EQ(rs.columns[3].declType, "");
    EXPECT_EQ(rs.rows[0], (Row{Value(1), Value("张三"), Value(30), Value(31)}));
    EXPECT_EQ(db->query("SELECT count(*) FROM people WHERE Name = ?", {Value("x' OR '1")}).rows[0][0], Value(1));
    EXPECT_EQ(db->query("SELECT ?1 IS NULL", {Value()}).rows[0][0], Value(1));
    // A text parameter takes the type of what it is compared with.
    db->update(people, 1, {3}, {Value(), Value(), Value(), Value(store::dayNumber(2007, 7, 1)), Value(), Value(),
                                Value()},
               Row(7));
    EXPECT_EQ(db->query("SELECT Id FROM people WHERE Born = ?1", {Value("2007-07-01")}).rows,
              (std::vector<Row>{{Value(1)}}));
    EXPECT_EQ(db->query("SELECT Id FROM people WHERE Age = ?1", {Value("40")}).rows, (std::vector<Row>{{Value(2)}}));
    EXPECT_THROW(db->query("SELECT 1; DROP TABLE people", {}), store::Error);
    EXPECT_THROW(db->query("SELECT ?", {}), store::Error);
    EXPECT_THROW(db->query("SELEKT", {}), store::Error);
    EXPECT_NO_THROW(db->checkTable(people));
    // Many different statements: the prepared ones are let go to make room.
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(db->query("SELECT ?1 + " + std::to_string(n), {Value(1)}).rows[0][0], Value(n + 1));
    EXPECT_EQ(db->keys(people, {"pname", std::nullopt}).size(), 2u);
}

}  // namespace
