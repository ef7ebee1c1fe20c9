/*
 * Holds one byte limit for the whole process and words the refusal for a size beyond it, so a
 * caller decides by whether the returned text is empty.
 */
#include "platform/store/input_limit.h"

#include <cstdio>

namespace store {
namespace {

std::uint64_t& limit() {
    static std::uint64_t l = kDefaultInputLimit;
    return l;
}

// Whole megabytes when the size is whole, else bytes.
std::string sizeText(std::uint64_t bytes) {
    char buf[48];
    // 1048576 gives "1 MB", 1572864 gives "1.5 MB" and 1000 gives "1000 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        std::snprintf(buf, sizeof buf, "%llu MB", static_cast<unsigned long long>(bytes / (1024 * 1024)));
    else if (bytes >= 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    return buf;
}

}  // namespace

std::uint64_t inputLimit() { return limit(); }

void setInputLimit(std::uint64_t bytes) { limit() = bytes; }

std::string tooLarge(const std::string& what, std::uint64_t bytes) {
    // A size equal to the limit still passes.
    if (bytes <= limit()) return {};
    return what + " is too large: " + sizeText(bytes) + ", more than the " + sizeText(limit()) + " allowed.";
}

}  // namespace store
