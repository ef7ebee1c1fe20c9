// Fields: reading and writing by kind, sizes, ranges, refusals and lookup.
#include "fixture.h"

namespace datatest {
namespace {

class FieldTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        table = std::make_unique<data::Table>(*session, masterDecl());
        table->open();
        table->insert();
    }
    void TearDown() override {
        table.reset();
        DataTest::TearDown();
    }
    std::unique_ptr<data::Table> table;
};

struct TextCase {
    const char* field;
    std::string input;
    Value expected;  // null: the field is empty afterwards
};

TEST_F(FieldTest, TextIsParsedByKindAndCutToSizeInWholeCharacters) {
    const TextCase cases[] = {
        {"Name", "张三李四王", Value("张三李四")},  // 8 bytes: four Chinese characters
        {"Name", "abcdefg张", Value("abcdefg")},    // never half a character
        {"Name", "abcdefghij", Value("abcdefgh")},
        {"Name", "", Value()},
        {"Note", std::string(300, 'x'), Value(std::string(300, 'x'))},  // memo: any length
        {"Age", "32767", Value(32767)},
        {"Age", "-32768", Value(-32768)},
        {"Age", " 12 ", Value(12)},
        {"Age", "", Value()},
        {"Total", "-2147483648", Value(-2147483647 - 1)},
        {"Due", "2007-08-01", Value(store::dayNumber(2007, 8, 1))},
        {"Due", "2008-2-29", Value(store::dayNumber(2008, 2, 29))},
        {"Price", "3.3333333333333335", Value(10.0 / 3.0)},
        {"Price", "6", Value(6.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.input + "'");
        data::Field& f = table->fieldByName(c.field);
        f.setAsString(c.input);
        EXPECT_EQ(f.value(), c.expected);
        EXPECT_EQ(f.isNull(), c.expected.isNull());
    }
}

// The message the programs have always shown, then on a second line why, so that the staff
// know what to type instead.
TEST_F(FieldTest, AnInvalidValueIsRefusedNamingTheLabelAndWhyAndTheOldValueStays) {
    struct Case {
        const char* field;
        const char* valid;
        const char* input;
        const char* why;
    };
    const Case cases[] = {
        {"Age", "1", "32768", "超出范围：只能填 -32768 到 32767 之间的整数。"},
        {"Age", "1", "-40000", "超出范围：只能填 -32768 到 32767 之间的整数。"},
        {"Age", "1", "12a", "不是数字：这里只能填整数。"},
        {"Age", "1", "十二", "不是数字：这里只能填整数。"},
        {"Age", "1", "12.5", "小数位太多：这里只能填整数。"},
        {"Total", "1", "2147483648", "超出范围：只能填 -2147483648 到 2147483647 之间的整数。"},
        {"Total", "1", "99999999999999999999", "超出范围：只能填 -2147483648 到 2147483647 之间的整数。"},
        {"Due", "2007-02-28", "2007-02-30", "不是有效的日期：请按 年-月-日 填写，例如 2007-07-20。"},
        {"Due", "2007-02-28", "明天", "不是有效的日期：请按 年-月-日 填写，例如 2007-07-20。"},
        {"Price", "1.5", "1,5x", "不是数字：这里只能填数字，例如 12.5。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- '" + c.input + "'");
        data::Field& f = table->fieldByName(c.field);
        f.setAsString(c.valid);
        const Value before = f.value();
        try {
            f.setAsString(c.input);
            ADD_FAILURE() << "accepted";
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid value for field '" + f.label() + "'\n" + c.why);
        }
        EXPECT_EQ(f.value(), before);
    }
    // Written by the program rather than typed: the same refusals.
    const struct {
        const char* field;
        Value value;
        const char* why;
    } written[] = {
        {"Age", Value(40000), "超出范围：只能填 -32768 到 32767 之间的整数。"},
        {"Total", Value(std::int64_t{1} << 31), "超出范围：只能填 -2147483648 到 2147483647 之间的整数。"},
        {"Age", Value(2.5), "小数位太多：这里只能填整数。"},
        {"Due", Value(store::dayNumber(1, 1, 1) - 1), "超出范围：只能填 0001-01-01 到 9999-12-31 之间的日期。"},
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.field);
        data::Field& f = table->fieldByName(c.field);
        try {
            f.setValue(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid value for field '" + f.label() + "'\n" + c.why);
        }
    }
}

TEST_F(FieldTest, AnEmptyFieldReadsAsZeroOrEmptyTextAndStillTellsItIsEmpty) {
    for (const auto& f : table->fields()) {
        SCOPED_TRACE(f->name());
        EXPECT_TRUE(f->isNull());
        EXPECT_EQ(f->asString(), "");
        EXPECT_EQ(f->asInteger(), 0);
        EXPECT_EQ(f->asFloat(), 0.0);
        EXPECT_EQ(f->asDate(), 0);
    }
    table->fieldByName("Age").setAsInteger(0);
    EXPECT_FALSE(table->fieldByName("Age").isNull());
}

TEST_F(FieldTest, ValuesReadBackAsTheyWereWrittenAfterAPost) {
    const double price = 0.1 + 0.2;  // not a round number of cents
    table->fieldByName("Price").setAsFloat(price);
    table->fieldByName("Due").setAsDate(store::dayNumber(2026, 12, 31));
    table->fieldByName("Pic").setAsBlob({0, 1, 2, 255});
    table->post();
    table->refresh();
    EXPECT_EQ(table->fieldByName("Price").asFloat(), price);
    EXPECT_EQ(table->fieldByName("Price").asString(), "0.30000000000000004");
    EXPECT_EQ(table->fieldByName("Due").asString(), "2026-12-31");
    EXPECT_EQ(table->fieldByName("Pic").asBlob(), (store::Blob{0, 1, 2, 255}));
    EXPECT_EQ(table->fieldByName("Id").asInteger(), *table->currentKey());
}

TEST_F(FieldTest, WritesOutsideEditAndToReadOnlyFieldsAreRefused) {
    try {
        table->fieldByName("Id").setAsInteger(5);
        ADD_FAILURE() << "read-only field written";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Field '编号' cannot be modified");
    }
    table->cancel();
    for (const char* input : {"abc", "12x"}) {
        try {
            table->fieldByName("Age").setAsString(input);
            ADD_FAILURE() << "written in browse";
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Dataset not in edit or insert mode");
        }
    }
}

TEST_F(FieldTest, LookupIgnoresLetterCase) {
    EXPECT_EQ(table->findField("id"), table->findField("Id"));
    EXPECT_EQ(table->findField("ID")->name(), "Id");
    EXPECT_EQ(table->findField("nAmE")->name(), "Name");
    EXPECT_EQ(table->findField("Nam"), nullptr);
    try {
        table->fieldByName("Nope");
        ADD_FAILURE();
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Field 'Nope' not found");
    }
}

}  // namespace
}  // namespace datatest
