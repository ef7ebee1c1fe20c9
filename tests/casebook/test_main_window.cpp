// The main records window on the offscreen platform: its bands, grid
// columns, navigators and the follow-up cell clicks through the real grids.
#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/edit.h"
#include "platform/ui/groupbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/fonts.h"
#include "tests/casebook/fixture.h"
#include "tests/casebook/test_secondary_support.h"
#include "tests/support/shown_caption.h"

namespace casebook_test {
namespace {

void clickCell(ui::DBGrid* grid, int row, const char* field, QPoint aside = {}) {
    const QModelIndex at = grid->model()->index(row, columnOf(grid, field));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center() + aside);
}

QString shownText(const ui::DBGrid* grid, int row, const char* field) {
    return grid->model()->index(row, columnOf(grid, field)).data().toString();
}

// The window at its design size, so that band heights are the design heights.
void showRestored(TFormQorvanbldjxt& w, int height) {
    w.showNormal();
    w.resize(1024, height);
    QApplication::processEvents();
}

using MainWindowTest = CasebookTest;

TEST_F(MainWindowTest, CaptionFontsAndDesignBounds) {
    auto& w = openMain();
    EXPECT_TRUE(w.windowTitle().startsWith(QString::fromUtf8("安和诊所病历登记管理系统图文版 Z2007.7 ")));
    EXPECT_GT(w.windowTitle().size(), QString::fromUtf8("安和诊所病历登记管理系统图文版 Z2007.7 ").size());
    // What the title bar shows: the caption alone, not the program's title after it.
    EXPECT_EQ(testsupport::shownCaption(w), w.windowTitle());
    EXPECT_TRUE(w.maximisedAtStart());
    EXPECT_EQ(w.designBounds(), QRect(48, 55, 1024, 720));
    EXPECT_EQ(w.font().pixelSize(), 11);
    EXPECT_EQ(w.DBGridBingren->cellFont().pixelSize(), 13);
    EXPECT_EQ(w.DBGridBingren->titleFont().pixelSize(), 11);
    EXPECT_EQ(w.DBGridZhushu->cellFont().pixelSize(), 16);
    EXPECT_EQ(w.DBGridbingli->cellFont().pixelSize(), 13);
    EXPECT_EQ(w.DBMemoXbs->font().pixelSize(), 16);
    EXPECT_EQ(w.Editblhxm->ime().mode, ui::Ime::Disabled);
    EXPECT_FALSE(w.Editblhxm->testAttribute(Qt::WA_InputMethodEnabled));
    // The offscreen platform has no window manager to activate the window.
    QApplication::setActiveWindow(&w);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.DBGridBingren));
}

TEST_F(MainWindowTest, OnlyTheMiddleRowGrowsWithTheWindow) {
    auto& w = openMain();
    const struct {
        const char* name;
        int height;
    } bands[] = {
        {"GroupBox1", 65},       {"DBGridBingren", 64},   {"DBNavigatorydsj", 25},  {"Splitter3", 3},
        {"DBGridZhushu", 49},    {"Splitter1", 3},        {"DBMemoXbs", 56},        {"Splitter2", 3},
        {"MiddleRow", 85},       {"Splitter6", 3},        {"DBMemoZhengduan", 89},  {"Splitter5", 4},
        {"DBMemoZhiliao", 92},   {"Splitter7", 3},        {"DBMemoChufang", 59},    {"Splitter8", 3},
        {"DBGridbingli", 89},    {"DBNavigatorBingli", 25},
    };
    for (const int extra : {0, 180}) {
        showRestored(w, 720 + extra);
        int top = 0;
        for (const auto& band : bands) {
            auto* widget = w.findChild<QWidget*>(QString::fromLatin1(band.name));
            ASSERT_NE(widget, nullptr) << band.name;
            const int expected = band.height + (QLatin1String(band.name) == "MiddleRow" ? extra : 0);
            EXPECT_EQ(widget->height(), expected) << band.name << " at +" << extra;
            EXPECT_EQ(widget->y(), top) << band.name << " at +" << extra;
            EXPECT_EQ(widget->width(), 1024) << band.name;
            top += expected;
        }
        EXPECT_EQ(w.DBImage1->width(), 105);
        EXPECT_EQ(w.DBMemoJcsj->width(), 916);
        EXPECT_EQ(w.DBMemoJcsj->height(), 85 + extra);
    }
}

TEST_F(MainWindowTest, Splitter3ResizesThePatientNavigator) {
    auto& w = openMain();
    showRestored(w, 720);
    QTest::mousePress(w.Splitter3, Qt::LeftButton, {}, QPoint(10, 1));
    QTest::mouseMove(w.Splitter3, QPoint(10, 21));
    // The splitter followed the mouse: the same point is at its top again.
    QTest::mouseRelease(w.Splitter3, Qt::LeftButton, {}, QPoint(10, 1));
    EXPECT_EQ(w.DBNavigatorydsj->height(), 45);
    EXPECT_EQ(w.DBGridBingren->height(), 64);
    EXPECT_EQ(w.MiddleRow->height(), 65);
}

TEST_F(MainWindowTest, LookupControlsSitWhereTheGroupBoxPlacesThem) {
    auto& w = openMain();
    EXPECT_EQ(w.GroupBox1->title(), QString::fromUtf8("定位病历"));
    const struct {
        QWidget* widget;
        QRect geometry;
        const char* text;
    } controls[] = {
        {w.Label1, {16, 24, 137, 13}, "请输入病历号或姓名:"},
        {w.Editblhxm, {160, 16, 155, 21}, ""},
        {w.BitBtnczxm, {338, 16, 87, 25}, "查找姓名"},
        {w.BitBtnTsfz, {448, 16, 75, 25}, "T提示复诊"},
    };
    for (const auto& c : controls) {
        EXPECT_EQ(c.widget->parentWidget(), static_cast<QWidget*>(w.GroupBox1)) << c.widget->objectName().toStdString();
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.widget->objectName().toStdString();
    }
    EXPECT_EQ(w.Label1->text(), QString::fromUtf8("请输入病历号或姓名:"));
    EXPECT_TRUE(w.Editblhxm->text().isEmpty());
    EXPECT_EQ(w.BitBtnczxm->caption(), QString::fromUtf8("查找姓名"));
    EXPECT_EQ(w.BitBtnTsfz->caption(), QString::fromUtf8("&T提示复诊"));
}

TEST_F(MainWindowTest, TabOrderAndHints) {
    auto& w = openMain();
    QWidget* const order[] = {w.DBGridBingren, w.DBNavigatorBingli, w.Editblhxm,       w.BitBtnczxm,
                              w.BitBtnTsfz,    w.DBMemoXbs,         w.DBMemoJcsj,      w.DBMemoZhengduan,
                              w.DBMemoZhiliao, w.DBNavigatorydsj,   w.DBGridbingli,    w.DBGridZhushu,
                              w.DBImage1,      w.DBMemoChufang};
    // Tabbing from the patient grid reaches the focusable controls in this
    // order (the navigators take no focus).
    std::vector<QWidget*> expected;
    for (QWidget* c : order)
        if (c->focusPolicy() != Qt::NoFocus) expected.push_back(c);
    std::vector<QWidget*> reached{w.DBGridBingren};
    for (QWidget* next = w.DBGridBingren->nextInFocusChain(); next != w.DBGridBingren; next = next->nextInFocusChain())
        if (std::find(expected.begin(), expected.end(), next) != expected.end()) reached.push_back(next);
    EXPECT_EQ(reached, expected);
    EXPECT_GE(expected.size(), 12u);

    const struct {
        QWidget* widget;
        const char* hint;
    } hints[] = {
        {w.DBGridBingren, "病人基本信息"}, {w.DBGridbingli, "病历"},       {w.Editblhxm, "请输入病历号或姓名"},
        {w.DBMemoXbs, "现病史"},           {w.DBMemoJcsj, "诊断情况"},      {w.DBMemoZhengduan, "诊断结果"},
        {w.DBMemoZhiliao, "治疗"},         {w.DBMemoChufang, "处方"},       {w.DBImage1, "B超缩图"},
        {w.DBGridZhushu, ""},              {w.GroupBox1, ""},              {w.Label1, ""},
        {w.BitBtnczxm, ""},                {w.BitBtnTsfz, ""},
    };
    for (const auto& h : hints)
        EXPECT_EQ(h.widget->toolTip(), QString::fromUtf8(h.hint)) << h.widget->objectName().toStdString();
}

TEST_F(MainWindowTest, GridColumnsTitlesAndPickLists) {
    auto& w = openMain();
    const struct {
        ui::DBGrid* grid;
        std::vector<std::pair<const char*, const char*>> columns;  // field, title
    } grids[] = {
        {w.DBGridBingren,
         {{"Czrq", "初诊日期"}, {"Id", "病历号"}, {"Xm", "姓名"}, {"Xb", "性别"}, {"Nl", "年龄"},
          {"Lxdh", "联系电话"}, {"Fzyysj", "复诊预约时间"}, {"Sfylxfz", "是否已提示复诊"},
          {"Dfhf", "对方回复"}, {"Txdz", "通讯地址"}, {"Gzdw", "工作单位"}, {"Dzyx", "电子邮箱"},
          {"Jtcy", "家庭成员"}}},
        {w.DBGridZhushu, {{"Zhsu", "病人自述"}}},
        {w.DBGridbingli,
         {{"Id", "就诊连续号"}, {"Brid", "病历号"}, {"Lzrq", "来诊日期"}, {"Fzyysj", "复诊预约时间"},
          {"Jzys", "经治医生"}, {"Jtcy", "就诊家庭成员"}, {"Zhsu", "病人自述"}, {"Bcwz", "B超位置"},
          {"Bcjg", "B超结果"}, {"Bcjy", "B超建议"}, {"Sfdybc", "是否打印B超"}, {"Liaocheng", "辽程(天数)"}}},
    };
    for (const auto& g : grids) {
        ASSERT_EQ(g.grid->model()->columnCount(), static_cast<int>(g.columns.size()))
            << g.grid->objectName().toStdString();
        for (std::size_t i = 0; i < g.columns.size(); ++i) {
            EXPECT_EQ(g.grid->columns()[i].field, QLatin1String(g.columns[i].first));
            EXPECT_EQ(g.grid->model()->headerData(static_cast<int>(i), Qt::Horizontal).toString(),
                      QString::fromUtf8(g.columns[i].second))
                << g.grid->objectName().toStdString() << " " << g.columns[i].first;
        }
    }
    const struct {
        ui::DBGrid* grid;
        const char* field;
        QStringList picks;
    } pickLists[] = {
        {w.DBGridBingren, "Xb", {"男", "女"}},
        {w.DBGridBingren, "Sfylxfz", {"是", "否"}},
        {w.DBGridBingren, "Dfhf", {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"}},
        {w.DBGridbingli, "Sfdybc", {"是", "否"}},
        {w.DBGridBingren, "Xm", {}},
    };
    for (const auto& p : pickLists)
        EXPECT_EQ(p.grid->columns()[static_cast<std::size_t>(columnOf(p.grid, p.field))].pickList, p.picks) << p.field;

    const auto& visit = w.DBGridbingli->columns();
    EXPECT_TRUE(visit[static_cast<std::size_t>(columnOf(w.DBGridbingli, "Brid"))].readOnly);
    EXPECT_EQ(visit[static_cast<std::size_t>(columnOf(w.DBGridbingli, "Jtcy"))].width, 135);
    EXPECT_EQ(visit[static_cast<std::size_t>(columnOf(w.DBGridbingli, "Zhsu"))].width, 469);
    EXPECT_EQ(w.DBGridZhushu->columns()[0].width, 997);
    EXPECT_EQ(w.DBGridBingren->columnIme(columnOf(w.DBGridBingren, "Sfylxfz")).preferred,
              QString::fromUtf8("王码五笔型输入法86版"));
    EXPECT_EQ(w.DBGridBingren->columnIme(columnOf(w.DBGridBingren, "Id")).mode, ui::Ime::Closed);
    EXPECT_EQ(w.DBGridbingli->columnIme(columnOf(w.DBGridbingli, "Zhsu")).mode, ui::Ime::Chinese);
}

TEST_F(MainWindowTest, NavigatorsShowNineButtonsWithTheirHints) {
    auto& w = openMain();
    const struct {
        ui::DBNavigator* navigator;
        std::vector<const char*> hints;
    } navigators[] = {
        {w.DBNavigatorydsj,
         {"First record/移动到第一位病人", "Prior record/移动到上一位病人", "Next record/移动到下一位病人",
          "Last record/移动到最后一位病人", "Insert record/增加一位病人", "Delete record/删除当前这位病人",
          "Edit record/编辑现在这位病人", "Post edit/保存现在这位病人", "Cancel edit/放弃修改",
          "Refresh data/刷新数据"}},
        {w.DBNavigatorBingli,
         {"First record/移动到第一条病历", "Prior record/移动到上一条病历", "Next record/移动到下一条病历",
          "Last record/移动到最后一条病历", "Insert record/插入一条新病历", "Delete record/删除当前这条病历",
          "Edit record/编辑现在这条病历", "Post edit/保存现在这条病历", "Cancel edit/放弃修改",
          "Refresh data/刷新数据"}},
    };
    for (const auto& n : navigators) {
        SCOPED_TRACE(n.navigator->objectName().toStdString());
        EXPECT_EQ(n.navigator->visibleButtons(), 991u);
        int shown = 0;
        for (int i = 0; i < ui::kNavButtons; ++i) {
            const bool visible = n.navigator->button(i)->isVisibleTo(n.navigator);
            EXPECT_EQ(visible, i != ui::NavDelete) << "button " << i;
            shown += visible ? 1 : 0;
            EXPECT_EQ(n.navigator->hints().value(i), QString::fromUtf8(n.hints[static_cast<std::size_t>(i)]));
            if (visible) {
                EXPECT_EQ(n.navigator->button(i)->toolTip(),
                          QString::fromUtf8(n.hints[static_cast<std::size_t>(i)]));
            }
        }
        EXPECT_EQ(shown, 9);
    }
}

TEST_F(MainWindowTest, PatientFollowUpCellClickProposesOnlyOnAClick) {
    const int p = addPatient({{"Xm", "甲"}, {"Fzyysj", day(2007, 8, 3)}});
    addPatient({{"Xm", "乙"}});
    auto& w = openMain();
    const QString before = shownText(w.DBGridBingren, 0, "Fzyysj");
    clickCell(w.DBGridBingren, 0, "Fzyysj");
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), today() + 7);
    EXPECT_NE(shownText(w.DBGridBingren, 0, "Fzyysj"), before);
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 3)));

    // The second click on the same cell opens its editor and proposes nothing
    // (clicked a little aside, so that the two clicks make no double-click).
    w.TablebingrenFzyysj->setAsDate(day(2007, 9, 1));
    clickCell(w.DBGridBingren, 0, "Fzyysj", QPoint(8, 0));
    EXPECT_NE(w.DBGridBingren->cellEditor(), nullptr);
    EXPECT_EQ(w.TablebingrenFzyysj->asDate(), day(2007, 9, 1));

    // Leaving the row writes what it holds.
    QTest::keyClick(w.DBGridBingren->cellEditor(), Qt::Key_Escape);
    QTest::keyClick(w.DBGridBingren, Qt::Key_Down);
    EXPECT_EQ(w.TablebingrenId->asInteger(), p + 1);
    EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 9, 1)));
}

TEST_F(MainWindowTest, CtrlDeleteInThePatientGridDeletesAfterTheConfirmation) {
    const int p = addPatient({{"Xm", "甲"}});
    const int visit = addVisit(p);
    addPatient({{"Xm", "乙"}});
    auto& w = openMain();
    for (const ui::Answer answer : {ui::Answer::Cancel, ui::Answer::Ok}) {
        messages.clear();
        confirmAnswer = answer;
        w.DBGridBingren->setFocus();
        QTest::keyClick(w.DBGridBingren, Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Delete record?"));
        EXPECT_EQ(patientRow(p).has_value(), answer == ui::Answer::Cancel);
    }
    EXPECT_EQ(patientCount(), 1);
    EXPECT_TRUE(visitRow(visit).has_value());  // the visits stay
}

// Clicks on one cell, given to the window as the desktop gives them: a click
// on a cell that is not the selected one selects it, a click on the selected
// cell opens its editor. Two clicks within the double-click interval make a
// double-click, which the patient grid takes for opening the all-patients
// window.
TEST_F(MainWindowTest, ClickOnTheSelectedCellOpensItsEditor) {
    const int p = addPatient({{"Xm", "甲"}});
    addVisit(p, {{"Zhsu", "头痛"}, {"Jzys", "刘"}});
    addVisit(p, {{"Zhsu", "发热"}, {"Jzys", "王"}});
    auto& w = openMain();
    QApplication::setActiveWindow(&w);
    int windowsOpened = 0;
    ui::seams().modalWindow = [&](QWidget* shown) {
        ++windowsOpened;
        shown->close();
    };
    const struct {
        const char* name;
        ui::DBGrid* grid;
        int row;
        const char* field;
        bool selectedAlready;
        int interval;  // ms; QTest's clicks come half a second apart
        bool editorOpens;
    } cases[] = {
        {"patient grid", w.DBGridBingren, 0, "Xm", false, 400, true},
        // One row in view, and its one cell is the selected one.
        {"complaint grid", w.DBGridZhushu, 0, "Zhsu", true, 400, true},
        {"visit grid", w.DBGridbingli, 1, "Jzys", false, 400, true},
        {"patient grid, quick", w.DBGridBingren, 0, "Lxdh", false, 1000, false},
    };
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktopInterval = hints->mouseDoubleClickInterval();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hints->setMouseDoubleClickInterval(c.interval);
        windowsOpened = 0;
        const QModelIndex at = c.grid->model()->index(c.row, columnOf(c.grid, c.field));
        const QPoint point = c.grid->viewport()->mapTo(&w, c.grid->visualRect(at).center());
        EXPECT_EQ(c.grid->currentIndex() == at, c.selectedAlready);
        if (!c.selectedAlready) {
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, point);
            ASSERT_EQ(c.grid->currentIndex(), at);
            EXPECT_EQ(c.grid->cellEditor(), nullptr);
        }
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, point);
        EXPECT_EQ(c.grid->cellEditor() != nullptr, c.editorOpens);
        EXPECT_EQ(windowsOpened, c.editorOpens ? 0 : 1);
        if (c.grid->cellEditor()) QTest::keyClick(c.grid->cellEditor(), Qt::Key_Escape);
    }
    hints->setMouseDoubleClickInterval(desktopInterval);
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
}

TEST_F(MainWindowTest, ReachingTheFollowUpCellByKeyboardProposesNothing) {
    addPatient({{"Xm", "甲"}});
    auto& w = openMain();
    clickCell(w.DBGridBingren, 0, "Lxdh");
    QTest::keyClick(w.DBGridBingren, Qt::Key_Right);
    EXPECT_EQ(w.DBGridBingren->selectedColumn(), columnOf(w.DBGridBingren, "Fzyysj"));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    EXPECT_TRUE(w.TablebingrenFzyysj->isNull());
}

TEST_F(MainWindowTest, VisitFollowUpCellClickFillsOnlyAnEmptyDate) {
    const int p = addPatient({{"Xm", "甲"}});
    addVisit(p, {{"Fzyysj", day(2007, 8, 3)}});
    addVisit(p);
    auto& w = openMain();
    clickCell(w.DBGridbingli, 0, "Fzyysj");
    EXPECT_EQ(w.TableBingli->currentRow(), 0);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_EQ(w.TableBingliFzyysj->asDate(), day(2007, 8, 3));

    clickCell(w.DBGridbingli, 1, "Fzyysj");
    EXPECT_EQ(w.TableBingli->currentRow(), 1);
    EXPECT_EQ(w.TableBingli->state(), data::State::Edit);
    EXPECT_EQ(w.TableBingliFzyysj->asDate(), today() + 7);
}

TEST_F(MainWindowTest, VisitNavigatorInsertShowsThePatientAndTemplatesAndPostDatesIt) {
    for (int i = 1; i <= 12; ++i) addPatient({{"Xm", "病人" + std::to_string(i)}});
    auto& w = openMain();
    ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(12)));
    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavInsert), Qt::LeftButton);
    ASSERT_EQ(w.TableBingli->state(), data::State::Insert);
    EXPECT_EQ(shownText(w.DBGridbingli, w.TableBingli->currentRow(), "Brid"), "12");
    const struct {
        ui::DBMemo* memo;
        const char* text;
    } panes[] = {
        {w.DBMemoXbs, "现病史："},      {w.DBMemoJcsj, "诊断情况："}, {w.DBMemoZhengduan, "诊断结果："},
        {w.DBMemoZhiliao, "治疗方案："}, {w.DBMemoChufang, "处方："},
    };
    for (const auto& pane : panes)
        EXPECT_EQ(pane.memo->toPlainText(), QString::fromUtf8(pane.text)) << pane.memo->objectName().toStdString();
    EXPECT_TRUE(shownText(w.DBGridbingli, w.TableBingli->currentRow(), "Lzrq").isEmpty());

    QTest::mouseClick(w.DBNavigatorBingli->button(ui::NavPost), Qt::LeftButton);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    const auto visits = visitIdsOf(12);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visitValue(static_cast<int>(visits[0]), "Lzrq"), store::Value(today()));
    EXPECT_EQ(visitValue(static_cast<int>(visits[0]), "Xbs"), store::Value("现病史："));
}

}  // namespace
}  // namespace casebook_test
