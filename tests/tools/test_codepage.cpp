// Conversion between the old tables' code page 936 bytes and UTF-8: text
// that code page 936 holds goes both ways unchanged; anything else is
// refused, never passed on with a character missing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/clinic-store/codepage.h"

namespace {

TEST(Codepage, TextGoesBothWaysOrIsRefused) {
    const struct {
        const char* name;
        std::string utf8;
        std::optional<std::string> cp936;
    } cases[] = {
        {"ASCII", "Id 12", std::string("Id 12")},
        {"Chinese", "张三", std::string("\xd5\xc5\xc8\xfd")},
        {"full-width colon", "处方：", std::string("\xb4\xa6\xb7\xbd\xa3\xba")},
        {"empty", "", std::string()},
        {"a character code page 936 lacks", "\xf0\x9f\x98\x80", std::nullopt},  // U+1F600
        // Found by fuzzing: the C library's converter dropped this tag
        // character (U+E000F) without a word and reported success.
        {"a character the converter would drop", "*\xf3\xa0\x80\x8f", std::nullopt},
        {"no valid UTF-8", "\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codepage::utf8ToCp936(c.utf8), c.cp936) << c.name;
        if (c.cp936) {
            EXPECT_EQ(codepage::cp936ToUtf8(*c.cp936), c.utf8) << c.name;
        }
    }
    // Bytes that are no code page 936 text: a lead byte without its trail.
    EXPECT_EQ(codepage::cp936ToUtf8("\xd5"), std::nullopt);
}

}  // namespace
