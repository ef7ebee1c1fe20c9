#include <gtest/gtest.h>

#include <cstdio>

#include "platform/store/date.h"

namespace {

TEST(Date, DayNumbersFromThe30thOfDecember1899) {
    struct Case {
        int y, m, d, day;
        const char* text;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, "1899-12-30"},    {1899, 12, 29, -1, "1899-12-29"},
        {1900, 1, 1, 2, "1900-01-01"},      {1900, 3, 1, 61, "1900-03-01"},  // 1900 was no leap year
        {2000, 2, 29, 36585, "2000-02-29"}, {2007, 7, 1, 39264, "2007-07-01"},
        {9999, 12, 31, 2958465, "9999-12-31"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store::dayNumber(c.y, c.m, c.d), c.day) << c.text;
        EXPECT_EQ(store::dateText(c.day), c.text);
        const store::Ymd back = store::civilDate(c.day);
        EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, c.y * 10000 + c.m * 100 + c.d) << c.text;
        EXPECT_EQ(store::parseDate(c.text), c.day) << c.text;
    }
}

// Days as "YYYY-MM-DD" (printf's %04d-%02d-%02d): every day from 1890 to
// 2110, and every 29th from before the year 1 to after 9999; each within
// 1 to 9999 reads back as its day.
TEST(Date, EveryDaysTextIsItsYearMonthAndDay) {
    const int nearFrom = store::dayNumber(1890, 1, 1), nearTo = store::dayNumber(2110, 12, 31);
    for (int day = store::dayNumber(-2, 1, 1); day <= store::dayNumber(10001, 12, 31);
         day += day >= nearFrom && day <= nearTo ? 1 : 29) {
        const store::Ymd d = store::civilDate(day);
        char want[32];
        std::snprintf(want, sizeof want, "%04d-%02d-%02d", d.year, d.month, d.day);
        ASSERT_EQ(store::dateText(day), want) << day;
        if (d.year >= 1 && d.year <= 9999) {
            ASSERT_EQ(store::parseDate(want), day) << want;
        }
    }
}

TEST(Date, ParsesOnlyRealDays) {
    EXPECT_EQ(store::parseDate("2007/7/1"), store::dayNumber(2007, 7, 1));
    EXPECT_EQ(store::parseDate("2007-7-1"), store::dayNumber(2007, 7, 1));
    for (const char* bad : {"", "2023-02-29", "2023-13-01", "2023-00-10", "2023-04-31", "23-01-01",
                            "2023-01-01x", "2023-01/01", "2023-1", "abcd-ef-gh", "2023-001-01"})
        EXPECT_FALSE(store::parseDate(bad).has_value()) << bad;
    EXPECT_TRUE(store::validDate(2024, 2, 29));
    EXPECT_FALSE(store::validDate(2100, 2, 29));
}

// The texts that read as one day: what a store may hold for it.
TEST(Date, EveryTextOfADayReadsAsThatDay) {
    EXPECT_EQ(store::dateTexts(store::dayNumber(2007, 7, 5)),
              (std::vector<std::string>{"2007-07-05", "2007-07-5", "2007-7-05", "2007-7-5", "2007/07/05", "2007/07/5",
                                        "2007/7/05", "2007/7/5"}));
    EXPECT_EQ(store::dateTexts(store::dayNumber(2007, 12, 25)),
              (std::vector<std::string>{"2007-12-25", "2007/12/25"}));
    for (int day : {0, store::dayNumber(2008, 2, 29), store::dayNumber(9999, 12, 31)})
        for (const std::string& t : store::dateTexts(day)) EXPECT_EQ(store::parseDate(t), day) << t;
    EXPECT_TRUE(store::dateTexts(store::dayNumber(9999, 12, 31) + 1).empty());
}

}  // namespace
