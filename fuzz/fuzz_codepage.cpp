// The code page 936 helpers: byte sizes, cutting at a whole character, and
// the conversion both ways, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/text/text.h"
#include "tools/clinic-store/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t maxBytes = data[0];
    const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string cut = text::truncateGbk(s, maxBytes);
    // A prefix, within the size, and never shorter than it need be by more
    // than one character (4 bytes at most in GB18030).
    if (s.compare(0, cut.size(), cut) != 0) std::abort();
    if (text::gbkSize(cut) > maxBytes) std::abort();
    if (cut.size() < s.size() && text::gbkSize(cut) + 4 <= maxBytes) std::abort();
    if (text::truncateGbk(cut, maxBytes) != cut) std::abort();

    // Code page bytes read as text and written back are the same bytes.
    if (const auto utf8 = codepage::cp936ToUtf8(s)) {
        const auto back = codepage::utf8ToCp936(*utf8);
        if (!back || *back != s) std::abort();
    }
    if (const auto bytes = codepage::utf8ToCp936(s)) {
        const auto back = codepage::cp936ToUtf8(*bytes);
        if (!back || *back != s) std::abort();
    }
    return 0;
}
