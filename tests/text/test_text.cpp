#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace {

struct SizeCase {
    const char* name;
    std::string text;
    std::size_t bytes;
};

TEST(GbkSize, CountsAsCodePage936) {
    const SizeCase cases[] = {
        {"empty", "", 0},
        {"ascii", "abc 12", 6},
        {"chinese", "张三丰", 6},
        {"mixed", "a张b", 4},
        {"full-width space", "\u3000", 2},
        {"euro sign is one byte in 936", "\u20AC", 1},
        {"rare character outside 936", "\u4DB5", 4},
        {"outside 936 counts as GB18030", "\U0001F600", 4},
        {"invalid byte counts one", "\xff" "a", 2},
        {"cut sequence counts its bytes", "\xe5\xbc", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(text::gbkSize(c.text), c.bytes) << c.name;
}

struct TruncCase {
    const char* name;
    std::string text;
    std::size_t max;
    std::string kept;
};

TEST(TruncateGbk, KeepsWholeCharactersOnly) {
    const std::string six = "安和诊所病历";
    const TruncCase cases[] = {
        {"six chinese into 10 bytes keep five", six, 10, "安和诊所病"},
        {"odd size never keeps half a character", six, 9, "安和诊所"},
        {"one byte keeps no chinese", "张", 1, ""},
        {"ascii then chinese", "ab张c", 3, "ab"},
        {"exact fit kept whole", "ab张", 4, "ab张"},
        {"short text unchanged", "abc", 10, "abc"},
        {"zero bytes", "abc", 0, ""},
        {"four-byte character not split", "a\U0001F600", 3, "a"},
    };
    for (const auto& c : cases) {
        const std::string kept = text::truncateGbk(c.text, c.max);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_LE(text::gbkSize(kept), c.max) << c.name;
    }
}

TEST(Trim, RemovesBlanksAndControlsAtBothEnds) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n12\n", "12"},
        {std::string("\x01\x1f x\x7f", 5), "x\x7f"},  // DEL is above 32: kept
        {"   ", ""},
        {"", ""},
        {" 张三 ", "张三"},
        {"\u3000张\u3000", "\u3000张\u3000"},  // full-width blank is no control
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::trim(in), out) << '[' << in << ']';
}

TEST(CompareOrdinal, UnsignedBytesAndPrefixFirst) {
    struct Case {
        std::string a, b;
        int sign;
    };
    const Case cases[] = {
        {"A", "B", -1},        {"abc", "abc", 0},       {"ab", "abc", -1},
        {"", "a", -1},         {"张", "zzzzzzzz", 1},   {"123", "A", -1},
        {"a", "A", 1},         {"张三", "张", 1},
    };
    for (const auto& c : cases) {
        const int r = text::compareOrdinal(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Cp936Order, ComparesTheCodePage936Bytes) {
    struct Case {
        std::string a, b;
        int sign;  // by the code page 936 bytes
    };
    // In code point order 张 (U+5F20) < 李 (U+674E) < 王 (U+738B); their
    // code page 936 bytes D5C5, C0EE, CDF5 put them in pinyin order.
    const Case cases[] = {
        {"李四", "王五", -1},
        {"王五", "张三", -1},
        {"张三", "李四", 1},
        {"张三", "张小明", -1},  // 三 C8FD before 小 D0A1
        {"张", "张三", -1},      // a proper beginning first
        {"张三", "张三", 0},
        {"zhang", "李", -1},     // ASCII below every Chinese character
        {"", "a", -1},
        {"A1", "A2", -1},
        {"€", "A", 1},           // the euro sign is 0x80 in code page 936
        {"€", "李", -1},
        {"𠀀", "李", -1},  // outside code page 936: GB18030 bytes 95 32 82 36
        {"𠀀", "张", -1},
        {std::string("\xff"), "李", 1},  // an invalid byte stays itself
    };
    for (const auto& c : cases) {
        const int r = text::compareCp936(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = text::compareCp936(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
    EXPECT_EQ(text::cp936Bytes("张a€"), std::string("\xd5\xc5" "a" "\x80"));
    EXPECT_EQ(text::cp936Bytes("𠀀"), std::string("\x95\x32\x82\x36"));
}

TEST(CaseInsensitiveNames, AsciiOnly) {
    EXPECT_TRUE(text::equalsIgnoreCase("id", "Id"));
    EXPECT_TRUE(text::equalsIgnoreCase("XM", "xm"));
    EXPECT_FALSE(text::equalsIgnoreCase("Xm", "Xb"));
    EXPECT_FALSE(text::equalsIgnoreCase("Id", "Ids"));
    EXPECT_EQ(text::asciiLower("Bianma张"), "bianma张");
}

}  // namespace
