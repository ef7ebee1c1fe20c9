// Text rules shared by both programs. Text is UTF-8 in memory and in the
// store; sizes are counted as the legacy code page 936 counted them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Bytes the text takes in code page 936: ASCII 1, a Chinese character 2; a
// character outside code page 936 counts as in GB18030 (2 or 4). Invalid
// UTF-8 bytes count 1 each.
std::size_t gbkSize(std::string_view utf8);

// The longest prefix of whole characters whose code page 936 size is at most
// maxBytes (never half a double-byte character).
std::string truncateGbk(std::string_view utf8, std::size_t maxBytes);

// Removes leading and trailing characters up to U+0020 (blanks and controls).
std::string trim(std::string_view s);

// Ordinal comparison of the bytes as unsigned values; a proper prefix sorts
// first. Returns <0, 0 or >0.
int compareOrdinal(std::string_view a, std::string_view b);

// The text's bytes in code page 936 (the order of the legacy tables, which
// puts the common Chinese characters in pinyin order); a character outside
// code page 936 takes its GB18030 bytes, an invalid UTF-8 byte stays itself.
std::string cp936Bytes(std::string_view utf8);
// compareOrdinal of the two texts' code page 936 bytes.
int compareCp936(std::string_view a, std::string_view b);

// ASCII-only lower case, for case-insensitive names.
std::string asciiLower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace text
