// The arithmetic of the stock booking rules, apart from the tables so that
// it can be checked on its own.
//
// Integer figures keep 32-bit signed values; a result outside that range is
// refused rather than wrapped, because a wrapped stock figure would look
// plausible and be silently wrong. Inside the range the result equals the
// 32-bit two's complement result of the same additions.
//
// Money is reckoned in extended precision (long double) operation by
// operation, in the order the booking formulas give, and rounded once to the
// stored double. Snapshot prices are whole ten-thousandths.
#pragma once

#include <cstdint>
#include <string>

namespace booking {

// a + b - c exactly; throws store::Error naming `label` when the result
// leaves the 32-bit range.
std::int32_t figure32(std::int64_t a, std::int64_t b, std::int64_t c, const std::string& label);

// price × 10000 in extended precision, rounded to the nearest whole number,
// ties to even. Throws store::Error naming `label` when it leaves 64 bits.
std::int64_t tenThousandths(double price, const std::string& label);

// total + (quantity × price)
double addAmount(double total, std::int32_t quantity, double price);

// ((quantity × price + total) × 10000 − q0 × p0) ÷ 10000
double differenceAmount(double total, std::int32_t quantity, double price, std::int32_t q0,
                        std::int64_t p0);

// amount ÷ count (the averages; callers only divide by a count above 0)
double average(double amount, std::int32_t count);

// What a new stock row's document number is made of: prefix, the date text
// and a draw of 0..98 from a generator seeded with `seed`. The field cuts it
// to its width.
std::string documentNumber(const std::string& prefix, const std::string& dateText,
                           std::uint64_t seed);

}  // namespace booking
