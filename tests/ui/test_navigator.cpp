// The record navigator over a real table: enabling, visible sets, hints,
// delete confirmation and rebinding.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "platform/ui/dbnavigator.h"
#include "ui_fixture.h"

namespace {

class Navigator : public uitest::StoreFixture {
protected:
    // Enabled buttons as ten digits in button order.
    std::string enabled() const {
        std::string s;
        for (int i = 0; i < ui::kNavButtons; ++i) s += nav.button(i)->isEnabled() ? '1' : '0';
        return s;
    }
    void click(int button) { QTest::mouseClick(nav.button(button), Qt::LeftButton); }
    ui::DBNavigator nav;
};

}  // namespace

TEST_F(Navigator, ButtonsAreEnabledByStateAndPosition) {
    openWith({"甲", "乙", "丙"});
    nav.setDataSource(source.get());
    nav.resize(240, 25);
    nav.show();
    //                       F P N L I D E P C R
    EXPECT_EQ(enabled(), "0011111001") << "browse, first row";
    click(ui::NavNext);
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_EQ(enabled(), "1111111001") << "browse, middle row";
    click(ui::NavLast);
    EXPECT_EQ(enabled(), "1100111001") << "browse, last row";
    click(ui::NavEdit);
    EXPECT_EQ(table->state(), data::State::Edit);
    EXPECT_EQ(enabled(), "1100110111") << "edit";
    click(ui::NavCancel);
    click(ui::NavFirst);
    click(ui::NavInsert);
    EXPECT_EQ(table->state(), data::State::Insert);
    EXPECT_EQ(enabled(), "0011110111") << "insert before the first row";
    click(ui::NavCancel);
    // While the navigator itself is disabled its buttons follow the table
    // all the same, and show that when it is enabled again.
    nav.setEnabled(false);
    EXPECT_EQ(enabled(), "0000000000") << "navigator disabled";
    click(ui::NavInsert);  // refused: a disabled button
    EXPECT_EQ(table->state(), data::State::Browse);
    table->last();
    table->edit();
    nav.setEnabled(true);
    EXPECT_EQ(enabled(), "1100110111") << "enabled again, in edit on the last row";
    table->cancel();
    nav.setEnabled(false);
    table->first();
    nav.setEnabled(true);
    EXPECT_EQ(enabled(), "0011111001") << "enabled again, browse, first row";
    table->close();
    EXPECT_EQ(enabled(), "0000000000") << "closed";
}

TEST_F(Navigator, EmptyTableOffersOnlyStartingARowAndRefresh) {
    openWith({});
    nav.setDataSource(source.get());
    EXPECT_EQ(enabled(), "0000101001");
    click(ui::NavEdit);  // edit on an empty table starts a row
    EXPECT_EQ(table->state(), data::State::Insert);
    table->fieldByName("Name").setAsString("新病人");
    click(ui::NavPost);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"新病人"});
    EXPECT_EQ(enabled(), "0000111001");
}

TEST_F(Navigator, VisibleSetsLeaveNoGap) {
    openWith({"甲"});
    nav.setDataSource(source.get());
    nav.resize(240, 25);
    nav.show();
    for (unsigned set : {991u, 1023u}) {
        nav.setVisibleButtons(set);
        EXPECT_EQ(nav.visibleButtons(), set);
        int right = 0;
        for (int i = 0; i < ui::kNavButtons; ++i) {
            const bool shown = set & (1u << i);
            EXPECT_EQ(nav.button(i)->isVisible(), shown) << set << " button " << i;
            if (!shown) continue;
            EXPECT_EQ(nav.button(i)->x(), right) << set << " button " << i;
            right = nav.button(i)->geometry().right() + 1;
        }
        EXPECT_EQ(right, 240) << set;
    }
}

TEST_F(Navigator, HintsAreTooltipsInButtonOrderWhileShown) {
    openWith({});
    QStringList hints;
    for (const char* h : {"First record/移动到第一位病人", "Prior record/移动到上一位病人", "Next record/移动到下一位病人",
                          "Last record/移动到最后一位病人", "Insert record/增加一位病人", "Delete record/删除当前这位病人",
                          "Edit record/编辑现在这位病人", "Post edit/保存现在这位病人", "Cancel edit/放弃修改",
                          "Refresh data/刷新数据"})
        hints << QString::fromUtf8(h);
    nav.setHints(hints);
    for (int i = 0; i < ui::kNavButtons; ++i) EXPECT_EQ(nav.button(i)->toolTip(), hints.at(i)) << i;
    nav.setShowHints(false);
    for (int i = 0; i < ui::kNavButtons; ++i) EXPECT_TRUE(nav.button(i)->toolTip().isEmpty()) << i;
}

TEST_F(Navigator, DeleteAsksFirstAndDeletesOnlyOnOk) {
    openWith({"甲", "乙"});
    nav.setDataSource(source.get());
    nav.show();
    user.answer = ui::Answer::Cancel;
    click(ui::NavDelete);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"甲", "乙"}));
    user.answer = ui::Answer::Ok;
    click(ui::NavDelete);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"乙"});
    EXPECT_EQ(user.confirmations.size(), 2u);
    EXPECT_EQ(user.confirmations.back().section('|', 1), "Delete record?");
}

TEST_F(Navigator, RebindingFollowsTheNewTableAndKeepsTheVisibleSet) {
    openWith({"甲", "乙"});
    data::Table other(*session, uitest::peopleDecl());
    data::DataSource otherSource(&other);
    nav.setDataSource(source.get());
    nav.setVisibleButtons(991);
    nav.setDataSource(&otherSource);
    EXPECT_EQ(enabled(), "0000000000");  // the other table is closed
    other.open();
    click(ui::NavNext);
    EXPECT_EQ(other.currentRow(), 1);
    EXPECT_EQ(table->currentRow(), 0);
    EXPECT_EQ(nav.visibleButtons(), 991u);
}
