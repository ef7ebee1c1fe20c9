// The booking arithmetic on its own: ranges, rounding and the order of the
// money operations.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "drugstock/Unitcrk_booking.h"
#include "platform/store/value.h"

namespace {

TEST(BookingArithmetic, SnapshotPriceRoundsHalfToEven) {
    const struct {
        double price;
        std::int64_t expected;
    } cases[] = {
        {0.03125, 312},  {0.09375, 938},    {-0.03125, -312},
        {2.5, 25000},    {1.0, 10000},      {0.0, 0},
        {10.0 / 3, 33333}, {2.00005, 20000}, {1e14, 1000000000000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(booking::tenThousandths(c.price, "单价"), c.expected) << c.price;
}

TEST(BookingArithmetic, SnapshotPriceBeyondSixtyFourBitsIsRefused) {
    for (double price : {1e16, -1e16, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(booking::tenThousandths(price, "单价"), store::Error) << price;
}

TEST(BookingArithmetic, FiguresStayInThirtyTwoBitsOrAreRefused) {
    constexpr std::int64_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(booking::figure32(max - 1, 1, 0, "库存"), max);
    EXPECT_EQ(booking::figure32(min, 0, 0, "库存"), min);
    // An intermediate sum beyond the range is fine when the result is inside.
    EXPECT_EQ(booking::figure32(max, max, max, "库存"), max);
    EXPECT_EQ(booking::figure32(3, -5, 0, "库存"), -2);
    try {
        booking::figure32(max, 1, 0, "库存");
        FAIL() << "no error";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("库存"), std::string::npos) << e.what();
    }
    EXPECT_THROW(booking::figure32(min, 0, 1, "入库总数"), store::Error);
}

TEST(BookingArithmetic, MoneyInExtendedPrecisionRoundedOnce) {
    const double third = 10.0 / 3;
    EXPECT_EQ(third, 3.3333333333333335);
    EXPECT_EQ(booking::average(10.0, 3), 3.3333333333333335);
    EXPECT_EQ(booking::addAmount(0, 3, 2.0), 6.0);
    EXPECT_EQ(booking::addAmount(0, 1, third), third);
    // The old amount is taken back at the snapshot's four decimals.
    EXPECT_EQ(booking::differenceAmount(third, 4, third, 1, 33333), 13.333366666666667);
    EXPECT_EQ(booking::differenceAmount(10.0, 7, 2.5, 5, 20000), 17.5);
}

TEST(BookingArithmetic, DocumentNumberDrawsZeroToNinetyEightFromItsSeed) {
    EXPECT_EQ(booking::documentNumber("R", "2026-12-20", 42),
              booking::documentNumber("R", "2026-12-20", 42));
    std::set<int> seen;
    for (std::uint64_t seed = 0; seed < 5000; ++seed) {
        const std::string n = booking::documentNumber("C", "d", seed);
        ASSERT_EQ(n.substr(0, 2), "Cd");
        const std::string digits = n.substr(2);
        ASSERT_TRUE(digits.size() == 1 || (digits.size() == 2 && digits[0] != '0')) << n;
        seen.insert(std::stoi(digits));
    }
    EXPECT_EQ(seen.size(), 99u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 98);
}

}  // namespace
