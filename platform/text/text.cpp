#include "platform/text/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace text {
namespace {

// One decoded character of a UTF-8 text: its code point and its length in
// bytes. An invalid byte is a character of its own with codePoint -1, so that
// broken text still truncates byte by byte instead of being lost.
struct Utf8Char {
    std::int32_t codePoint;
    std::size_t length;
};

Utf8Char decodeAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = 0;
    std::int32_t cp = 0;
    std::int32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return {-1, 1};
    }
    if (i + len > s.size()) return {-1, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {-1, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
    return {cp, len};
}

// A converter from UTF-8 to one code page, per thread because iconv handles
// keep state.
class Converter {
public:
    explicit Converter(const char* to) : cd_(iconv_open(to, "UTF-8")) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Appends the bytes of one character; false when the code page has none.
    bool append(std::string_view utf8Char, std::string& out) {
        if (cd_ == reinterpret_cast<iconv_t>(-1) || utf8Char.size() > 4) return false;
        char in[4];
        char bytes[8];
        for (std::size_t k = 0; k < utf8Char.size(); ++k) in[k] = utf8Char[k];
        char* inp = in;
        char* outp = bytes;
        std::size_t inLeft = utf8Char.size();
        std::size_t outLeft = sizeof bytes;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return false;
        out.append(bytes, sizeof bytes - outLeft);
        return true;
    }

private:
    iconv_t cd_;
};

Converter& gb18030() {
    thread_local Converter c("GB18030");
    return c;
}

Converter& cp936() {
    thread_local Converter c("CP936");
    return c;
}

// Bytes one non-ASCII character takes: code page 936 gives the euro sign its
// single byte 0x80; otherwise GB18030, which agrees with code page 936 on
// every character code page 936 has (2 bytes) and gives 2 or 4 bytes to the
// rest.
std::size_t wideCharSize(std::string_view utf8Char, std::int32_t codePoint) {
    if (codePoint == 0x20AC) return 1;
    std::string bytes;
    if (!gb18030().append(utf8Char, bytes)) return codePoint >= 0x10000 ? 4 : 2;
    return bytes.size();
}

std::size_t charSize(std::string_view s, const Utf8Char& c, std::size_t at) {
    if (c.codePoint < 0x80) return 1;  // ASCII, and each invalid byte
    return wideCharSize(s.substr(at, c.length), c.codePoint);
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::size_t gbkSize(std::string_view utf8) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = decodeAt(utf8, i);
        total += charSize(utf8, c, i);
        i += c.length;
    }
    return total;
}

std::string truncateGbk(std::string_view utf8, std::size_t maxBytes) {
    std::size_t total = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Utf8Char c = decodeAt(utf8, i);
        const std::size_t size = charSize(utf8, c, i);
        if (total + size > maxBytes) break;
        total += size;
        i += c.length;
    }
    return std::string(utf8.substr(0, i));
}

std::string trim(std::string_view s) {
    // Bytes up to 0x20 are never part of a multi-byte UTF-8 character, so
    // trimming bytes trims whole characters.
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlankOrControl(s[b])) ++b;
    while (e > b && isBlankOrControl(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

int compareOrdinal(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string cp936Bytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = decodeAt(utf8, i);
        const std::string_view one = utf8.substr(i, c.length);
        if (c.codePoint < 0x80 || (!cp936().append(one, out) && !gb18030().append(one, out))) out.append(one);
        i += c.length;
    }
    return out;
}

int compareCp936(std::string_view a, std::string_view b) {
    // The characters both texts begin with give the same bytes: only the
    // rest from the first character that differs is converted.
    std::size_t i = 0;
    while (i < a.size() && i < b.size()) {
        const Utf8Char x = decodeAt(a, i);
        const Utf8Char y = decodeAt(b, i);
        if (x.length != y.length || a.substr(i, x.length) != b.substr(i, y.length)) break;
        i += x.length;
    }
    return compareOrdinal(cp936Bytes(a.substr(i)), cp936Bytes(b.substr(i)));
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace text
