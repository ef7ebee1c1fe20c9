// The layouts of the secondary windows, the follow-up reminder window and the
// name search result window as they are shown: captions, bounds, grid
// columns with their titles, navigators.
#include <QApplication>
#include <QHeaderView>
#include <QToolButton>
#include <QTest>
#include <functional>

#include "casebook/UnitBinglixq.h"
#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitczxmjg.h"
#include "casebook/Unitjzlc.h"
#include "casebook/Unittsfzbr.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "tests/casebook/fixture.h"
#include "tests/casebook/test_secondary_support.h"
#include "tests/support/shown_caption.h"

using namespace casebook_test;

namespace {

// A grid's columns as shown: titles from the fields' display labels, title
// alignment ('C' centred, 'L' left) and, where one is set, the width.
struct ShownColumns {
    // The titles in column order; their number is also the column count the grid must have.
    QStringList titles;
    // One letter for each title, in the same order. expectColumns indexes it by column without
    // checking its length, and reads a letter other than C as left.
    const char* alignments;
    std::vector<int> widths = {};  // empty: not checked; 0: the default width
};

void expectColumns(ui::DBGrid* grid, const ShownColumns& want) {
    SCOPED_TRACE(grid->objectName().toStdString());
    QAbstractItemModel* model = grid->model();
    // Stops the helper on a wrong count, so the loop does not ask for columns the grid lacks. The
    // calling test goes on with its other checks.
    ASSERT_EQ(model->columnCount(), want.titles.size());
    for (int i = 0; i < want.titles.size(); ++i) {
        SCOPED_TRACE(want.titles[i].toStdString());
        EXPECT_EQ(model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), want.titles[i]);
        // The role may combine horizontal and vertical flags, so only the horizontal part is
        // compared: centred both ways is 0x84, and the mask 0x1f leaves 0x04, AlignHCenter.
        const auto align = Qt::Alignment(model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask,
                  want.alignments[i] == 'C' ? Qt::AlignHCenter : Qt::AlignLeft);
        // A list of widths needs an entry for each title; a 0 in it skips that column, for
        // instance the first and last in the reminder window.
        if (!want.widths.empty() && want.widths[static_cast<size_t>(i)] > 0) {
            EXPECT_EQ(grid->columnWidth(i), want.widths[static_cast<size_t>(i)]);
        }
    }
}

QStringList utf8List(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

// Thirteen titles shared by the all-patients and reminder grids. The tests' alignment string has
// seven C, three L and three C, so the left-aligned ones are 是否已提示复诊, 对方回复 and 家庭成员.
const QStringList kPatientTitles = utf8List({"初诊日期", "病历号", "姓名", "性别", "年龄", "联系电话",
                                             "复诊预约时间", "是否已提示复诊", "对方回复", "家庭成员",
                                             "工作单位", "通讯地址", "电子邮箱"});

// Bit i of visible stands for button i. The mask is compared as a whole and then against the
// buttons themselves, so a mask that was stored but not applied would show up.
void expectNavigator(ui::DBNavigator* nav, unsigned visible) {
    SCOPED_TRACE(nav->objectName().toStdString());
    EXPECT_EQ(nav->visibleButtons(), visible);
    EXPECT_FALSE(nav->showHints());
    for (int i = 0; i < ui::kNavButtons; ++i) {
        // The shift binds tighter than the and, so this takes bit i: with visible 5, buttons 0 and
        // 2 must show and button 1 must not.
        EXPECT_EQ(nav->button(i)->isVisibleTo(nav), (visible >> i & 1u) != 0) << "button " << i;
        EXPECT_TRUE(nav->button(i)->toolTip().isEmpty()) << "button " << i;
    }
    EXPECT_EQ(nav->height(), 25);
}

// Usable on a window not yet shown: the design bounds and the starting state are checked in either
// case, the actual maximised state just when the window is visible.
void expectWindow(ui::Form& f, const char* caption, QRect bounds, bool maximised) {
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8(caption));
    // What the title bar shows: the caption alone, not the program's title after it.
    EXPECT_EQ(testsupport::shownCaption(f), QString::fromUtf8(caption));
    EXPECT_EQ(f.designBounds(), bounds);
    EXPECT_EQ(f.maximisedAtStart(), maximised);
    if (f.isVisible()) {
        EXPECT_EQ(f.isMaximized(), maximised);
    }
    EXPECT_EQ(f.font().pixelSize(), 11);
}

// Turns a button's index into its mask bit, so index 3 gives 8. The index must lie below the width
// of unsigned.
constexpr unsigned bit(int button) { return 1u << button; }

class SecondaryLayout : public CasebookTest {};

TEST_F(SecondaryLayout, AllPatientsWindow) {
    addPatient({{"Xm", "张三"}});
    openMain();
    // Set by the script and tested after the handler returns, since the layout checks would
    // otherwise be skipped unnoticed if no window opened.
    bool shown = false;
    onModal<TFormAllBingren>([&](TFormAllBingren& f) {
        shown = true;
        expectWindow(f, "所有病人档案", {237, 194, 696, 480}, true);
        expectNavigator(f.DBNavigator1, ui::kAllNavButtons);
        expectColumns(f.DBGrid1, {kPatientTitles, "CCCCCCCLLLCCC"});
        EXPECT_EQ(f.DBGrid1->cellFont().pixelSize(), 13);
        EXPECT_EQ(f.DBGrid1->titleFont().pixelSize(), 11);
        // Column 2 is 姓名, which switches the input method to Chinese. Column 0, 初诊日期, names a
        // preferred method too, but its mode leaves the current one unchanged.
        EXPECT_EQ(f.DBGrid1->columnIme(2),
                  (ui::Ime{ui::Ime::Chinese, QString::fromUtf8("中文 (简体) - 微软拼音输入法 3.0")}));
        EXPECT_EQ(f.DBGrid1->columnIme(0), (ui::Ime{ui::Ime::Unchanged, QString::fromUtf8("王码五笔型输入法86版")}));
    });
    window->DBGridBingrenDblClick();
    EXPECT_TRUE(shown);
}

TEST_F(SecondaryLayout, VisitHistoryWindow) {
    const int p = addPatient({{"Xm", "张三"}});
    addVisit(p);
    openMain();
    bool shown = false;
    onModal<TFormjzlc>([&](TFormjzlc& f) {
        shown = true;
        expectWindow(f, "就诊历程", {243, 158, 696, 480}, true);
        // Clearing two bits from the full mask keeps the other buttons required, so one that went
        // missing would fail as well.
        expectNavigator(f.DBNavigatorBingLi, ui::kAllNavButtons & ~(bit(ui::NavInsert) | bit(ui::NavDelete)));
        // The one L falls on the fifth title, 联系电话; in the visits grid below it falls on the last,
        // 就诊家庭成员.
        expectColumns(f.DBGridBingren,
                      {utf8List({"病历号", "姓名", "性别", "年龄", "联系电话", "初诊日期", "复诊预约时间", "工作单位"}),
                       "CCCCLCCC"});
        expectColumns(f.DBGridBingLi,
                      {utf8List({"就诊连续号", "病历号", "来诊日期", "病人自述", "复诊预约时间", "经治医生",
                                 "就诊家庭成员"}),
                       "CCCCCCL"});
        for (ui::DBGrid* grid : {f.DBGridBingren, f.DBGridBingLi}) {
            EXPECT_EQ(grid->cellFont().pixelSize(), 11);
            EXPECT_EQ(grid->titleFont().pixelSize(), 11);
        }
        // Patients on top, the splitter below them resizing that band, the
        // visits filling the rest above the navigator.
        EXPECT_EQ(f.DBGridBingren->geometry().top(), 0);
        EXPECT_EQ(f.DBGridBingren->height(), 97);
        EXPECT_EQ(f.Splitter1->height(), 3);
        EXPECT_EQ(f.Splitter1->resizedBand(), f.DBGridBingren);
        // The patients' 97 pixels and the splitter's 3 put the top of the visits at 100.
        EXPECT_EQ(f.DBGridBingLi->geometry().top(), 100);
        // QRect::bottom() is the last row inside the rectangle, so one more is the first row below
        // it; equality means no gap and no overlap with the navigator.
        EXPECT_EQ(f.DBGridBingLi->geometry().bottom() + 1, f.DBNavigatorBingLi->geometry().top());
    });
    window->DBGridbingliDblClick();
    EXPECT_TRUE(shown);
}

TEST_F(SecondaryLayout, RecordDetailWindow) {
    const int p = addPatient({{"Xm", "张三"}});
    addVisit(p);
    openMain();
    TFormblxq& f = *window->Formblxq;
    EXPECT_FALSE(f.isVisible());  // created hidden at start-up
    // Has to come before the window is opened, because opening replaces this caption with one that
    // holds the patient's name and the note's title.
    expectWindow(f, "病历详情", {324, 108, 696, 480}, false);
    EXPECT_EQ(f.DBMemo1->dataField(), QStringLiteral("Xbs"));
    EXPECT_EQ(f.DBMemo1->font().pixelSize(), 11);
    EXPECT_EQ(f.DBMemo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(f.DBMemo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(f.DBMemo1->ime(), (ui::Ime{ui::Ime::Chinese, QString::fromUtf8("中文 (简体) - 微软拼音输入法 3.0")}));
    window->DBMemoXbsDblClick();
    ASSERT_TRUE(f.isVisible());
    EXPECT_EQ(testsupport::shownCaption(f), QString::fromUtf8("张三:病历详情-现病史"));
    // The four buttons act on the current visit; those for moving, inserting and deleting must be
    // hidden.
    expectNavigator(f.DBNavigatorblxq,
                    bit(ui::NavEdit) | bit(ui::NavPost) | bit(ui::NavCancel) | bit(ui::NavRefresh));
    EXPECT_EQ(f.DBMemo1->geometry().bottom() + 1, f.DBNavigatorblxq->geometry().top());
}

TEST_F(SecondaryLayout, NameSearchResultWindow) {
    // Two patients share the name so that the search has more than one hit to list; the grid must
    // then have two rows.
    addPatient({{"Xm", "王五"}});
    addPatient({{"Xm", "王五"}});
    openMain();
    bool shown = false;
    onModal<TFormczxmjg>([&](TFormczxmjg& f) {
        shown = true;
        expectWindow(f, "查找姓名结果", {258, 224, 675, 329}, false);
        // The window can be minimised but not maximised, and its grid fills the whole client area.
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(f.windowFlags() & Qt::WindowSystemMenuHint);
        expectColumns(f.DBGridDczxm,
                      {utf8List({"病历号", "姓名", "性别", "年龄", "工作单位", "联系电话"}), "CCCCCC"});
        EXPECT_EQ(f.DBGridDczxm->model()->rowCount(), 2);
        EXPECT_EQ(f.DBGridDczxm->cellFont().pixelSize(), 11);
        EXPECT_EQ(f.DBGridDczxm->geometry(), f.rect());
    });
    // The name must be in the box before the click, which starts the search and returns after the
    // script has run.
    window->Editblhxm->setText(QString::fromUtf8("王五"));
    window->BitBtnczxmClick();
    EXPECT_TRUE(shown);
}

TEST_F(SecondaryLayout, FollowUpReminderWindow) {
    // Due one day ahead, like the patient the reminder cases of the closing tests use.
    addPatient({{"Xm", "张三"}, {"Fzyysj", today() + 1}});
    openMain();
    bool shown = false;
    onModal<TFormtsfzbr>([&](TFormtsfzbr& f) {
        shown = true;
        expectWindow(f, "提示复诊病人", {378, 108, 696, 480}, true);
        // Delete alone is hidden here; inserting stays possible, unlike in the visit history
        // window.
        expectNavigator(f.DBNavigatortsfzbr, ui::kAllNavButtons & ~bit(ui::NavDelete));
        // Columns 1 to 11 must be 64 wide; the zeros leave 初诊日期 and 电子邮箱 unchecked.
        expectColumns(f.DBGridtsfzbr,
                      {kPatientTitles, "CCCCCCCLLLCCC", {0, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 0}});
        EXPECT_EQ(f.DBGridtsfzbr->cellFont().pixelSize(), 13);
        EXPECT_EQ(f.DBGridtsfzbr->titleFont().pixelSize(), 11);
        // Column 10 is 工作单位; it names a preferred input method while its mode leaves the current
        // one alone.
        EXPECT_EQ(f.DBGridtsfzbr->columnIme(10).preferred, QString::fromUtf8("王码五笔型输入法86版"));
        EXPECT_EQ(f.DBGridtsfzbr->columnIme(10).mode, ui::Ime::Unchanged);
    });
    window->BitBtnTsfzClick();
    EXPECT_TRUE(shown);
}

}  // namespace
