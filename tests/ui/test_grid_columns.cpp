// Grid columns written as a table, and the input methods they name.
#include <gtest/gtest.h>

#include "platform/ui/grid_columns.h"
#include "platform/ui/ime.h"

namespace {

// Turns a brace-written table into grid columns in row order, and input method names into the
// exact text compared with the desktop's. A row gives its values by position and may stop early;
// the column then keeps defaults for the rest. Cell alignment is no part of a row but one argument
// for the whole table.
TEST(GridColumns, EveryRowBecomesItsColumnWithTheDefaultsItLeavesOut) {
    const ui::Ime chinese = ui::imeNamed(ui::ImeName::SmartAbc, ui::Ime::Chinese);
    const std::vector<ui::Column> columns = ui::columnsOf({
        {"Xm"},
        {"Xb", Qt::AlignHCenter, 64, true, chinese, {"男", "女"}},
    });
    ASSERT_EQ(columns.size(), 2u);

    const ui::Column& plain = columns[0];
    EXPECT_EQ(plain.field, QStringLiteral("Xm"));
    // The title stays empty when left out; it is not filled from the field name.
    EXPECT_TRUE(plain.title.isEmpty());
    EXPECT_EQ(plain.titleAlign, Qt::AlignLeft);
    EXPECT_EQ(plain.width, 0);
    EXPECT_FALSE(plain.readOnly);
    EXPECT_TRUE(plain.ime.isDefault());
    EXPECT_TRUE(plain.pickList.isEmpty());
    // No flags at all, since this call to columnsOf passes no cell alignment.
    EXPECT_EQ(plain.align, Qt::Alignment{});

    const ui::Column& full = columns[1];
    EXPECT_EQ(full.field, QStringLiteral("Xb"));
    EXPECT_EQ(full.titleAlign, Qt::AlignHCenter);
    EXPECT_EQ(full.width, 64);
    EXPECT_TRUE(full.readOnly);
    EXPECT_EQ(full.ime, chinese);
    EXPECT_EQ(full.pickList, (QStringList{"男", "女"}));
}

TEST(GridColumns, CellAlignmentGoesToEveryColumn) {
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    for (const ui::Column& c : ui::columnsOf({{"Id"}, {"Nl"}}, left)) EXPECT_EQ(c.align, left);
}

TEST(ImeNames, AreTheNamesTheDesktopListsAsWritten) {
    // The first two texts differ only by a space before the bracket, so the comparison has to be
    // exact.
    const struct {
        ui::ImeName name;
        const char* listed;
    } cases[] = {
        {ui::ImeName::SmartAbc, "中文(简体) - 智能 ABC"},
        {ui::ImeName::SmartAbcSpaced, "中文 (简体) - 智能 ABC"},
        {ui::ImeName::Pinyin, "中文 (简体) - 微软拼音输入法 3.0"},
        {ui::ImeName::Wubi, "王码五笔型输入法86版"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed);
        EXPECT_EQ(ui::imeName(c.name), QString::fromUtf8(c.listed));
        EXPECT_EQ(ui::imeNamed(c.name, ui::Ime::Closed), (ui::Ime{ui::Ime::Closed, QString::fromUtf8(c.listed)}));
        // Without a mode argument the name is still resolved, but the mode is Unchanged.
        EXPECT_EQ(ui::imeNamed(c.name).mode, ui::Ime::Unchanged);
    }
}

}  // namespace
