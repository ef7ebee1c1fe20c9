// Locating a row by a field's value and narrowing a table by a filter.
#include "fixture.h"

#include <cstdio>
#include <string>
#include <utility>

namespace datatest {
namespace {

class LocateTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // Table order differs from the code index's order on purpose.
        keys = {addMaster("zz9", "末"), addMaster("ab3", "乙"), addMaster("AB2", "丙"), addMaster("ab1", "乙")};
        master = std::make_unique<data::Table>(*session, masterDecl());
        master->open();
    }
    std::vector<std::int64_t> keys;  // the rows in table order
};

TEST_F(LocateTest, FindsTheFirstMatchInTheKeyIndexOrderElseInTheTablesOrder) {
    struct Case {
        const char* field;
        const char* text;
        data::LocateOptions opts;
        int expected;  // position in `keys`, -1: no match
    };
    const Case cases[] = {
        {"Id", "3", {}, 2},                     // exact integer
        {"Code", "ab", {true, false}, 3},       // partial: "ab1" comes first in the code index
        {"Code", "AB", {true, false}, 2},       // letter case respected
        {"Code", "AB", {true, true}, 2},        // ignored when asked: "AB2" sorts before "ab1"
        {"Code", "ab", {false, false}, -1},     // exact: no code is just "ab"
        {"Code", "ab3", {false, false}, 1},
        {"Name", "乙", {}, 1},                   // no index on the name: the table's order
        {"Code", "", {true, false}, 2},         // the empty beginning matches every code
        {"Id", "99", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "'");
        master->last();
        const bool found = master->locateText(c.field, c.text, c.opts);
        EXPECT_EQ(found, c.expected >= 0);
        EXPECT_EQ(master->currentKey(), c.expected >= 0 ? keys[static_cast<std::size_t>(c.expected)] : keys.back());
    }
}

// A long list in another index's order: each row found is shown where it
// stands, also after rows were added and deleted.
TEST_F(DataTest, ALongListInAnotherIndexsOrderFindsEachRowWhereItStands) {
    constexpr int kRows = 5000;
    std::vector<std::int64_t> ids;
    db().begin();
    for (int i = 0; i < kRows; ++i) {
        // The codes C00000..C04999 once each, in another order than the keys.
        char code[8];
        std::snprintf(code, sizeof code, "C%05d", i * 7919 % kRows);
        ids.push_back(addMaster(code));
    }
    db().commit();
    master = std::make_unique<data::Table>(*session, masterDecl());
    master->setIndexName("mcode");
    master->open();
    const auto at = [&](std::int64_t id) {
        EXPECT_TRUE(master->locate("Id", Value(id))) << id;
        EXPECT_EQ(master->currentKey(), id);
        return master->currentRow();
    };
    for (int i : {0, 1, 2, 1234, kRows - 1}) EXPECT_EQ(at(ids[static_cast<std::size_t>(i)]), i * 7919 % kRows);

    master->append();
    master->fieldByName("Code").setAsString("C99999");
    master->post();
    const std::int64_t added = *master->currentKey();
    master->first();
    EXPECT_EQ(at(added), kRows);
    EXPECT_EQ(at(ids[1]), 7919 % kRows);

    master->moveTo(10);
    const std::int64_t gone = *master->currentKey();
    master->remove();
    EXPECT_FALSE(master->locate("Id", Value(gone)));
    EXPECT_EQ(at(ids[1]), 7919 % kRows - 1);
    EXPECT_EQ(at(added), kRows - 1);
    EXPECT_EQ(at(ids[0]), 0);
}

// Rows are read a screen or so at a time once a control told how many it
// shows (the tallest control still showing them counts): every row still reads as stored, in either direction and after a
// jump, and a row another copy changed reads fresh once it is read again.
TEST_F(DataTest, RowsReadAScreenAtATimeReadAsStored) {
    std::vector<std::int64_t> ids;
    db().begin();
    for (int i = 0; i < 300; ++i) ids.push_back(addMaster("K" + std::to_string(i)));
    db().commit();
    master = std::make_unique<data::Table>(*session, masterDecl());
    master->setRowsInView(this, 2);
    // The tallest control showing the rows counts, while it shows them.
    const int taller = 0;
    master->setRowsInView(&taller, 30);
    EXPECT_EQ(master->rowsInView(), 30);
    master->setRowsInView(&taller, 0);
    EXPECT_EQ(master->rowsInView(), 2);
    master->open();
    const auto code = [&](int row) { return master->valueAt(row, 1); };
    for (int row : {0, 1, 2, 7, 3, 299, 298, 150, 149, 151, 20, 19, 0})
        EXPECT_EQ(code(row), Value("K" + std::to_string(row))) << row;
    master->moveTo(200);
    EXPECT_EQ(master->fieldByName("Code").asString(), "K200");
    db().query("UPDATE master SET Code = 'changed' WHERE Id = ?1", {Value(ids[40])});
    master->refresh();
    EXPECT_EQ(code(40), Value("changed"));
    EXPECT_EQ(code(41), Value("K41"));
}

TEST_F(LocateTest, OnlyTheRowsShownAreSearched) {
    master->setFilter([](const store::Row& r) { return r[2] == Value("乙"); });
    master->setFiltered(true);
    EXPECT_FALSE(master->locateText("Code", "AB2"));
    EXPECT_TRUE(master->locateText("Code", "ab", {true, false}));
    EXPECT_EQ(master->currentKey(), keys[3]);

    addDetail(keys[3], "x1");
    const std::int64_t other = addDetail(keys[1], "x2");
    linkDetail();
    EXPECT_TRUE(detail->locateText("Note", "x1"));
    EXPECT_FALSE(detail->locateText("Note", "x2"));
    EXPECT_FALSE(detail->locate("Id", Value(other)));
}

TEST_F(LocateTest, AKeyThatIsNoValueOfTheFieldIsRefusedAndNothingMoves) {
    master->moveTo(1);
    master->edit();
    master->fieldByName("Name").setAsString("改");
    const std::pair<const char*, const char*> cases[] = {
        {"12a", "不是数字：这里只能填整数。"},
        {"99999999999", "超出范围：只能填 -2147483648 到 2147483647 之间的整数。"},
    };
    for (const auto& [text, why] : cases) {
        try {
            master->locateText("Id", text);
            ADD_FAILURE() << text;
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid value for field '编号'\n") + why);
        }
        EXPECT_EQ(master->currentKey(), keys[1]);
        EXPECT_EQ(master->state(), data::State::Edit);  // the pending row is not even posted
    }
}

TEST_F(LocateTest, ALocateWhosePendingPostFailsMovesNothing) {
    master->moveTo(1);
    master->edit();
    master->fieldByName("Name").setAsString("改");
    master->beforePost = [](data::Dataset&) { throw store::Error("refused"); };
    EXPECT_THROW(master->locateText("Code", "zz9"), store::Error);
    EXPECT_EQ(master->currentKey(), keys[1]);
    EXPECT_EQ(master->state(), data::State::Edit);
    EXPECT_EQ(master->fieldByName("Name").asString(), "改");
    EXPECT_EQ(stored(masterDecl(), keys[1])[2], Value("乙"));
}

TEST_F(LocateTest, ADateFilterForTomorrowAtTheEndOfAMonthAndOfAYear) {
    struct Case {
        store::Ymd today, tomorrow;
    };
    const Case cases[] = {
        {{2007, 1, 31}, {2007, 2, 1}},
        {{2008, 2, 28}, {2008, 2, 29}},
        {{2007, 2, 28}, {2007, 3, 1}},
        {{2007, 12, 31}, {2008, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(store::dateText(store::dayNumber(c.today.year, c.today.month, c.today.day)));
        const int today = store::dayNumber(c.today.year, c.today.month, c.today.day);
        const int tomorrow = today + 1;
        ASSERT_EQ(tomorrow, store::dayNumber(c.tomorrow.year, c.tomorrow.month, c.tomorrow.day));
        master->setFiltered(false);
        // Rows due today, tomorrow, the day after, and without a date.
        const int dues[] = {today, tomorrow, tomorrow + 1, tomorrow};
        for (std::size_t i = 0; i < 4; ++i) {
            master->locate("Id", Value(keys[i]));
            master->edit();
            master->fieldByName("Due").setAsDate(dues[i]);
            master->post();
        }
        master->setFilter([tomorrow](const store::Row& r) { return r[4] == Value(tomorrow); });
        master->last();
        master->setFiltered(true);
        EXPECT_EQ(master->recordCount(), 2);
        EXPECT_EQ(master->currentKey(), keys[1]);  // standing on the first of them
        master->last();
        master->setFiltered(false);
        EXPECT_EQ(master->recordCount(), 4);
        EXPECT_EQ(master->currentKey(), keys[0]);
    }
}

TEST_F(LocateTest, AFilterSwitchWhosePendingPostFailsKeepsTheFilterAndTheRow) {
    master->setFilter([](const store::Row& r) { return r[2] == Value("乙"); });
    master->edit();
    master->fieldByName("Name").setAsString("改");
    master->beforePost = [](data::Dataset&) { throw store::Error("refused"); };
    EXPECT_THROW(master->setFiltered(true), store::Error);
    EXPECT_FALSE(master->filtered());
    EXPECT_EQ(master->recordCount(), 4);
    EXPECT_EQ(master->state(), data::State::Edit);
    EXPECT_EQ(master->fieldByName("Name").asString(), "改");
}

}  // namespace
}  // namespace datatest
