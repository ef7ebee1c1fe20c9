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

TEST_F(FieldTest, AnInvalidValueIsRefusedNamingTheLabelAndTheOldValueStays) {
    struct Case {
        const char* field;
        const char* valid;
        const char* input;
    };
    const Case cases[] = {
        {"Age", "1", "32768"},       {"Age", "1", "12a"},     {"Total", "1", "2147483648"},
        {"Due", "2007-02-28", "2007-02-30"}, {"Due", "2007-02-28", "明天"}, {"Price", "1.5", "1,5x"},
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
            EXPECT_EQ(std::string(e.what()), "Invalid value for field '" + f.label() + "'");
        }
        EXPECT_EQ(f.value(), before);
    }
    EXPECT_THROW(table->fieldByName("Age").setAsInteger(40000), store::Error);
    EXPECT_THROW(table->fieldByName("Total").setAsInteger(std::int64_t{1} << 31), store::Error);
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
