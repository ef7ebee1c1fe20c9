#include "drugstock/Unitcrk_booking.h"

#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

#include "platform/store/value.h"

namespace booking {

std::int32_t figure32(std::int64_t a, std::int64_t b, std::int64_t c, const std::string& label) {
    // Operands are 32-bit values, so the exact result fits in 64 bits.
    const std::int64_t r = a + b - c;
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        throw store::Error("“" + label + "”将超出整数范围（-2147483648 至 2147483647），不能记账。");
    return static_cast<std::int32_t>(r);
}

std::int64_t tenThousandths(double price, const std::string& label) {
    // nearbyint honours the current rounding mode, which is round-to-nearest
    // ties-to-even unless someone changed it; make sure it is.
    const int mode = std::fegetround();
    if (mode != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const long double r = std::nearbyint(static_cast<long double>(price) * 10000.0L);
    if (mode != FE_TONEAREST) std::fesetround(mode);
    // 2^63 is exactly representable; anything at or beyond it (or NaN) does not fit.
    constexpr long double limit = 9223372036854775808.0L;
    if (!(r > -limit - 1.0L && r < limit))
        throw store::Error("“" + label + "”超出可记账的范围，不能记账。");
    return static_cast<std::int64_t>(r);
}

double addAmount(double total, std::int32_t quantity, double price) {
    const long double product = static_cast<long double>(quantity) * static_cast<long double>(price);
    return static_cast<double>(static_cast<long double>(total) + product);
}

double differenceAmount(double total, std::int32_t quantity, double price, std::int32_t q0,
                        std::int64_t p0) {
    long double x = static_cast<long double>(quantity) * static_cast<long double>(price);
    x = x + static_cast<long double>(total);
    x = x * 10000.0L;
    // q0 × p0 as an integer product: exact in extended precision up to 64
    // significant bits, and without the overflow an int64 product could have.
    const long double old = static_cast<long double>(q0) * static_cast<long double>(p0);
    x = x - old;
    x = x / 10000.0L;
    return static_cast<double>(x);
}

double average(double amount, std::int32_t count) {
    return static_cast<double>(static_cast<long double>(amount) / static_cast<long double>(count));
}

std::string documentNumber(const std::string& prefix, const std::string& dateText,
                           std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<int> draw(0, 98);
    return prefix + dateText + std::to_string(draw(generator));
}

}  // namespace booking
