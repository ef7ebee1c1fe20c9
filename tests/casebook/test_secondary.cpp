// The all-patients, visit history and record detail windows over the main
// window's data sources: deleting, choosing rows, the font choice.
#include <QApplication>
#include <QPointer>
#include <QToolButton>
#include <QTest>
#include <functional>
#include <optional>

#include "casebook/UnitBinglixq.h"
#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitjzlc.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/fontdialog.h"
#include "platform/ui/fonts.h"
#include "tests/casebook/fixture.h"
#include "tests/casebook/test_secondary_support.h"

using namespace casebook_test;

namespace {

// Opens the secondary windows through the main window's double-click handlers and checks what they
// do to the shared tables, the store rows and their own controls. A modal window needs its script
// set with onModal first, because it runs and closes inside the handler call; the record detail
// window is not modal and is driven after the handler returns. withFontControl hides that
// difference from the font tests, and answerFontDialog replaces the dialog, keeping what it was
// offered in presets. The deletion tests instead set confirmAnswer beforehand and read the store
// once the window has closed.
class SecondaryWindows : public CasebookTest {
protected:
    enum Which { AllPatients, VisitHistory, RecordDetail };

    // Opens a window the way the main window does and hands its
    // font-choosing control to `act` while it is shown.
    void withFontControl(Which which, const std::function<void(QWidget*)>& act) {
        // In the two modal cases act runs inside the handler call and the window is closed after
        // it. In the third the handler returns at once, so act runs afterwards and the window is
        // left open for the caller.
        switch (which) {
        case AllPatients:
            onModal<TFormAllBingren>([&](TFormAllBingren& f) { act(f.DBGrid1); });
            window->DBGridBingrenDblClick();
            break;
        case VisitHistory:
            onModal<TFormjzlc>([&](TFormjzlc& f) { act(f.DBGridBingLi); });
            window->DBGridbingliDblClick();
            break;
        case RecordDetail:
            window->DBMemoXbsDblClick();
            act(window->Formblxq->DBMemo1);
            break;
        }
    }

    // Scripts the font dialog: records its preset, answers with `answer`.
    void answerFontDialog(std::optional<ui::FontChoice> answer) {
        // Emptying the list makes its size count just the dialogs opened since this call. The
        // scripted answer stays in force for later dialogs until the next call replaces it; an
        // empty optional stands for Cancel.
        presets.clear();
        ui::seams().chooseFont = [this, answer](const ui::FontChoice& preset) {
            presets.push_back(preset);
            return answer;
        };
    }
    std::vector<ui::FontChoice> presets;
};

// Italic and underline are set besides the size, so comparing fonts also notices a style lost on
// the way to the control.
QFont chosenFont() {
    QFont f = ui::sansFont(20);
    f.setItalic(true);
    f.setUnderline(true);
    return f;
}
// QColor reads the number as red, green, blue: red 128, green 0, blue 0. It ignores the top byte
// here, so the colour is opaque.
const QColor chosenColor(0x800000);
ui::FontChoice chosen() { return {chosenFont(), chosenColor}; }

TEST_F(SecondaryWindows, FontIsChosenOnlyWhenConfirmed) {
    const int p = addPatient({{"Xm", "张三"}});
    addVisit(p, {{"Xbs", "现病史：咳嗽"}});
    openMain();
    struct Case {
        Which which;
        const char* name;
        bool confirmed;
    };
    // The record detail cases run Cancel before OK, the reverse of the others. Its window outlives
    // the case and would still have the chosen colour after OK, failing the check that the
    // starting colour differs. The modal windows start anew, so their order is free.
    const Case cases[] = {
        {AllPatients, "all patients, OK", true},     {AllPatients, "all patients, Cancel", false},
        {VisitHistory, "visit history, OK", true},   {VisitHistory, "visit history, Cancel", false},
        {RecordDetail, "record detail, Cancel", false}, {RecordDetail, "record detail, OK", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit optional gives both branches of the conditional a common type; a FontChoice
        // and nullopt have none.
        answerFontDialog(c.confirmed ? std::optional<ui::FontChoice>(chosen()) : std::nullopt);
        // If the handler opened no modal window, the checks in the script would be skipped without
        // a failure. The flag, tested after the call, catches that.
        bool shown = false;
        withFontControl(c.which, [&](QWidget* control) {
            shown = true;
            auto* grid = qobject_cast<ui::DBGrid*>(control);
            const ui::FontChoice before{controlFont(control), ui::textColor(*control)};
            // A control already in the chosen colour could not show whether OK changed anything. A
            // failure here leaves just the lambda, and the loop goes on with the next case.
            ASSERT_NE(before.color, chosenColor);
            // The memo has no titles, so the cast yields null and the empty defaults are not
            // compared later.
            const QFont titlesBefore = grid ? grid->titleFont() : QFont();
            const QColor titleColorBefore = grid ? titleColor(grid) : QColor();
            doubleClick(control);
            ASSERT_EQ(presets.size(), 1u);
            // The dialog must open on the control's present font and colour, not on fixed
            // defaults.
            EXPECT_EQ(presets[0], before);
            const ui::FontChoice after{controlFont(control), ui::textColor(*control)};
            EXPECT_EQ(after, c.confirmed ? chosen() : before);
            if (grid) {
                // The choice applies to the cells; the column titles keep their font and colour
                // even after OK.
                EXPECT_EQ(grid->titleFont(), titlesBefore);
                EXPECT_EQ(titleColor(grid), titleColorBefore);
            }
        });
        EXPECT_TRUE(shown);
    }
}

TEST_F(SecondaryWindows, FontLastsAsLongAsTheWindow) {
    const int p = addPatient({{"Xm", "张三"}});
    addVisit(p, {{"Xbs", "现病史：咳嗽"}, {"Jcsj", "诊断情况：咽红"}});
    openMain();
    answerFontDialog(chosen());

    // The all-patients window starts again from its definition.
    withFontControl(AllPatients, [](QWidget* grid) { doubleClick(grid); });
    // Filled in by the second opening, which reads the font without a double-click. It stays empty
    // if that script did not run, and the assertion then stops the test before it is dereferenced.
    std::optional<ui::FontChoice> nextTime;
    withFontControl(AllPatients, [&](QWidget* grid) { nextTime = {controlFont(grid), ui::textColor(*grid)}; });
    ASSERT_TRUE(nextTime);
    EXPECT_NE(nextTime->font, chosenFont());
    EXPECT_NE(nextTime->color, chosenColor);
    EXPECT_EQ(nextTime->font.pixelSize(), 13);

    // The record detail window keeps its font for another note, closed and shown again.
    window->DBMemoXbsDblClick();
    // The same pointer is used after the window is closed and reopened, so the test relies on
    // closing to hide the window and keep its memo.
    ui::DBMemo* memo = window->Formblxq->DBMemo1;
    doubleClick(memo);
    ASSERT_EQ(memo->font(), chosenFont());
    ASSERT_EQ(ui::textColor(*memo), chosenColor);
    window->Formblxq->close();
    // The other note's handler shows its text in the same memo: Jcsj replaces Xbs while font and
    // colour stay.
    window->DBMemoJcsjDblClick();
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8("诊断情况：咽红"));
    EXPECT_EQ(memo->font(), chosenFont());
    EXPECT_EQ(ui::textColor(*memo), chosenColor);
}

TEST_F(SecondaryWindows, DeleteInAllPatientsAsksFirstAndKeepsTheVisits) {
    struct Case {
        const char* name;
        ui::Answer answer;
        bool deleted;
    };
    const Case cases[] = {{"Cancel keeps the patient", ui::Answer::Cancel, false},
                          {"OK deletes the patient", ui::Answer::Ok, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is not renewed between cases. After Cancel the first patient is still there,
        // so the second case has two rows named 张三 and must locate its own by Id.
        window.reset();
        messages.clear();
        const int p = addPatient({{"Xm", "张三"}});
        const int v = addVisit(p, {{"Zhsu", "头痛"}});
        openMain();
        ASSERT_TRUE(window->Tablebingren->locate("Id", p));
        confirmAnswer = c.answer;
        onModal<TFormAllBingren>([&](TFormAllBingren& f) {
            QTest::mouseClick(f.DBNavigator1->button(ui::NavDelete), Qt::LeftButton);
        });
        window->DBGridBingrenDblClick();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Delete record?"));
        EXPECT_EQ(patientRow(p).has_value(), !c.deleted);
        // Expected in both cases: deleting a patient leaves the visit row in the store.
        EXPECT_TRUE(visitRow(v).has_value());
    }
}

TEST_F(SecondaryWindows, RowsChosenInVisitHistoryStayCurrent) {
    const int p1 = addPatient({{"Xm", "张三"}});
    addVisit(p1);
    const int p2 = addPatient({{"Xm", "李四"}});
    addVisit(p2, {{"Zhsu", "头痛"}});
    const int v3 = addVisit(p2, {{"Zhsu", "发热"}});
    openMain();
    ASSERT_EQ(window->Tablebingren->currentKey(), p1);

    onModal<TFormjzlc>([&](TFormjzlc& f) {
        // The patient has to be clicked first, since the visits grid follows the current patient.
        // The first patient has one visit, so row 1 there exists only after moving to the second,
        // where it is v3.
        clickCell(f.DBGridBingren, 1, 1);
        EXPECT_EQ(window->Tablebingren->currentKey(), p2);
        clickCell(f.DBGridBingLi, 1, 3);
    });
    window->DBGridbingliDblClick();

    EXPECT_EQ(window->Tablebingren->currentKey(), p2);
    EXPECT_EQ(window->TableBingli->currentKey(), v3);
    EXPECT_EQ(window->DBGridBingren->currentIndex().row(), 1);
    EXPECT_EQ(window->DBGridbingli->currentIndex().row(), 1);
}

TEST_F(SecondaryWindows, VisitHistoryStartsNoVisitButCtrlDeleteDeletesOne) {
    struct Case {
        const char* name;
        ui::Answer answer;
        bool deleted;
    };
    const Case cases[] = {{"Cancel keeps the visit", ui::Answer::Cancel, false},
                          {"OK deletes the visit", ui::Answer::Ok, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        messages.clear();
        const int p = addPatient({{"Xm", "张三"}});
        const int v1 = addVisit(p, {{"Zhsu", "头痛"}});
        const int v2 = addVisit(p, {{"Zhsu", "发热"}});
        openMain();
        ASSERT_TRUE(window->Tablebingren->locate("Id", p));
        confirmAnswer = c.answer;
        onModal<TFormjzlc>([&](TFormjzlc& f) {
            ui::DBNavigator* nav = f.DBNavigatorBingLi;
            // isVisibleTo asks whether the button would show if the navigator did, so a hidden
            // parent cannot make the answer false by itself.
            EXPECT_FALSE(nav->button(ui::NavInsert)->isVisibleTo(nav));
            EXPECT_FALSE(nav->button(ui::NavDelete)->isVisibleTo(nav));
            EXPECT_TRUE(nav->button(ui::NavEdit)->isVisibleTo(nav));
            f.DBGridBingLi->setFocus();
            // No row was chosen in the grid, so the key acts on the first visit: v1 goes on OK and
            // v2 stays in both cases.
            QTest::keyClick(f.DBGridBingLi, Qt::Key_Delete, Qt::ControlModifier);
        });
        window->DBGridbingliDblClick();

        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Delete record?"));
        EXPECT_EQ(visitRow(v1).has_value(), !c.deleted);
        EXPECT_TRUE(visitRow(v2).has_value());
        EXPECT_TRUE(patientRow(p).has_value());
    }
}

TEST_F(SecondaryWindows, RecordDetailFollowsTheCurrentVisitUnderTheFirstCaption) {
    const int p1 = addPatient({{"Xm", "张三"}});
    addVisit(p1, {{"Xbs", "现病史：咳嗽"}});
    addVisit(p1, {{"Xbs", "现病史：发热"}});
    const int p2 = addPatient({{"Xm", "李四"}});
    addVisit(p2, {{"Xbs", "现病史：腹痛"}});
    openMain();
    ASSERT_EQ(window->Tablebingren->currentKey(), p1);

    window->DBMemoXbsDblClick();
    // A QPointer turns null when its object is destroyed, which lets the end of the test tell a
    // hidden window from a deleted one.
    QPointer<TFormblxq> detail = window->Formblxq;
    ASSERT_TRUE(detail->isVisible());
    const QString caption = detail->windowTitle();
    EXPECT_TRUE(caption.startsWith(QString::fromUtf8("张三"))) << caption.toStdString();
    EXPECT_EQ(detail->DBMemo1->toPlainText(), QString::fromUtf8("现病史：咳嗽"));

    window->DBNavigatorBingli->press(ui::NavNext);
    EXPECT_EQ(detail->DBMemo1->toPlainText(), QString::fromUtf8("现病史：发热"));

    window->DBNavigatorydsj->press(ui::NavNext);
    ASSERT_EQ(window->Tablebingren->currentKey(), p2);
    EXPECT_EQ(detail->DBMemo1->toPlainText(), QString::fromUtf8("现病史：腹痛"));
    // The caption is set on opening and does not follow the row: it still begins with 张三 while the
    // memo shows the note of 李四.
    EXPECT_EQ(detail->windowTitle(), caption);

    // Closing only hides it.
    detail->close();
    QApplication::processEvents();
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->isVisible());
}

}  // namespace
