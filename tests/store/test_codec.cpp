#include <gtest/gtest.h>

#include "platform/store/codec.h"
#include "platform/store/date.h"

namespace {

using store::Kind;
using store::Value;

TEST(Codec, EncodeKeepsEachKindInItsOneStoredForm) {
    struct Case {
        const char* what;
        Kind kind;
        int size;
        Value in, stored;
    };
    const int day = store::dayNumber(2007, 7, 20);
    const Case cases[] = {
        {"a day as its text", Kind::Date, 0, Value(day), Value("2007-07-20")},
        {"an empty date text", Kind::Date, 0, Value(""), Value()},
        {"a date text another tool wrote", Kind::Date, 0, Value("2007/7/20"), Value("2007/7/20")},
        {"a whole currency amount", Kind::Currency, 0, Value(12), Value(12.0)},
        {"a currency amount", Kind::Currency, 0, Value(0.1), Value(0.1)},
        {"a text within its size", Kind::Text, 4, Value("ab"), Value("ab")},
        {"a text cut in whole characters", Kind::Text, 3, Value("张三"), Value("张")},
        {"a text whose first character is too wide", Kind::Text, 1, Value("张"), Value()},
        {"an empty text", Kind::Text, 4, Value(""), Value()},
        {"an empty memo", Kind::Memo, 0, Value(""), Value()},
        {"a memo is never cut", Kind::Memo, 1, Value("张三"), Value("张三")},
        {"an empty picture", Kind::Graphic, 0, Value(store::Blob{}), Value()},
        {"a picture", Kind::Graphic, 0, Value(store::Blob{1, 2}), Value(store::Blob{1, 2})},
        {"a number", Kind::Int32, 0, Value(7), Value(7)},
        {"nothing", Kind::Int16, 0, Value(), Value()},
    };
    for (const auto& c : cases) {
        const store::FieldDecl field{"F", c.kind, c.size, "F"};
        EXPECT_EQ(store::encode(field, c.in), c.stored) << c.what;
    }
}

TEST(Codec, DecodeGivesTheProgramsValue) {
    struct Case {
        const char* what;
        Kind kind;
        Value stored, out;
    };
    const int day = store::dayNumber(2007, 7, 20);
    const Case cases[] = {
        {"a date text", Kind::Date, Value("2007-07-20"), Value(day)},
        {"a date text in another form", Kind::Date, Value("2007/7/20"), Value(day)},
        {"a date text that is no day", Kind::Date, Value("2007-02-30"), Value("2007-02-30")},
        {"a whole currency amount", Kind::Currency, Value(12), Value(12.0)},
        {"a whole float of an integer kind", Kind::Int32, Value(3.0), Value(3)},
        {"a fraction of an integer kind", Kind::Int16, Value(3.5), Value(3.5)},
        {"a text", Kind::Text, Value("ab"), Value("ab")},
        {"nothing", Kind::Date, Value(), Value()},
    };
    for (const auto& c : cases) EXPECT_EQ(store::decode(c.kind, c.stored), c.out) << c.what;
}

}  // namespace
