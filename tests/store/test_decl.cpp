#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/store/temp_store.h"

namespace {

TEST(Declarations, NamesAreFoundWhateverTheirLetterCase) {
    const store::ProgramDecl decl = storetest::sampleDecl();
    const store::TableDecl* items = decl.findTable("ITEMS.DB");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->sqlName(), "items");
    EXPECT_EQ(decl.findTable("people.db"), &decl.tables[0]);
    EXPECT_EQ(decl.findTable("people"), &decl.tables[0]);
    EXPECT_EQ(decl.findTable("nobody.DB"), nullptr);

    const store::TableDecl& people = decl.tables[0];
    EXPECT_EQ(people.fieldIndex("id"), 0);
    EXPECT_EQ(people.fieldIndex("ID"), 0);
    EXPECT_EQ(people.fieldIndex("money"), 4);
    EXPECT_EQ(people.fieldIndex("Mone"), -1);
    EXPECT_EQ(people.autoIncField(), 0);
    EXPECT_EQ(items->autoIncField(), -1);
    EXPECT_EQ(people.findIndex("PNAME"), &people.indexes[0]);
    EXPECT_EQ(people.findIndex("icode"), nullptr);
}

TEST(Declarations, FixedDirectoriesGoUnderTheHomeFolder) {
    const char* old = getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/home/clinic/", 1);
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\worktop\\anhetw\\binglitw", "/home/clinic/worktop/anhetw/binglitw"},
        {"D:\\worktop\\crkdj\\crkdata", "/home/clinic/worktop/crkdj/crkdata"},
        {"c:\\data", "/home/clinic/data"},
        {"\\shared\\x", "/home/clinic/shared/x"},
    };
    for (const auto& [windows, here] : cases) EXPECT_EQ(store::homeDirFor(windows), here) << windows;
    if (old) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
