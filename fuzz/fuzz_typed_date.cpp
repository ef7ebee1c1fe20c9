// The parser of typed dates: any text either gives a real day whose own
// text parses back to it, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/store/date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string typed(reinterpret_cast<const char*>(data), size);
    const auto day = store::parseDate(typed);
    if (!day) return 0;
    const store::Ymd ymd = store::civilDate(*day);
    if (!store::validDate(ymd.year, ymd.month, ymd.day)) std::abort();
    if (store::parseDate(store::dateText(*day)) != day) std::abort();
    return 0;
}
