// Closing a secondary window while a value is still being typed or picked in
// one of its cells: the value reaches the field, then the pending row is
// written as the window's closing writes it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "casebook/UnitBinglixq.h"
#include "casebook/UnitBingren.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/Unitczxmjg.h"
#include "casebook/Unittsfzbr.h"
#include "casebook/Unitjzlc.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "tests/casebook/fixture.h"
#include "tests/casebook/test_secondary_support.h"
#include "tests/support/value_print.h"

using namespace casebook_test;

namespace {

// Leaves a value in an open cell editor or memo, closes the window and checks what reached the
// store. typeInCell and pickInCell find their column with columnOf, open the editor with F2 and
// stop short of committing, so the closing has to do that. In the first test each case is a pair
// of functions run on a fresh store, one acting up to the closing and one reading the result. The
// second test makes the closing fail, drops the change inside the script and lets onModal close
// the window after that.
int columnOf(ui::DBGrid* grid, const char* field) {
    for (std::size_t i = 0; i < grid->columns().size(); ++i)
        if (grid->columns()[i].field == QLatin1String(field)) return static_cast<int>(i);
    // ADD_FAILURE records the failure without leaving the function, so the caller goes on with the
    // first column.
    ADD_FAILURE() << "no column " << field;
    return 0;
}

// Each character as a key carrying it (QTest's own key clicks take ASCII only).
void typeText(QWidget* target, const QString& text) {
    // The key code is unknown, so the widget has just the text to act on; 发热 makes two clicks. The
    // loop goes by UTF-16 units, so a character outside the basic plane would arrive as two
    // halves.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Opens the cell's editor with F2 and types over its text; the editor stays open.
void typeInCell(ui::DBGrid* grid, int row, const char* field, const QString& text) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, columnOf(grid, field)));
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = grid->cellEditor();
    // A failed ASSERT leaves this helper but not the script that called it, which then goes on
    // with no editor open.
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    // A pick-list cell is edited in a combo box, whose inner line edit takes the text. QComboBox
    // returns null there when it is not editable, which the next check catches.
    if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
    ASSERT_NE(line, nullptr);
    // With the old text selected the first character replaces it; otherwise a telephone typed over
    // 111 could be joined to those digits.
    line->selectAll();
    typeText(line, text);
    // Confirms that the editor took the whole text. No Enter follows: the value must still be
    // uncommitted when the window closes.
    ASSERT_EQ(line->text(), text);
}

// Opens a pick-list cell's editor and steps down its list to `value`, as the
// user picks it from the drop-down; the editor stays open.
void pickInCell(ui::DBGrid* grid, int row, const char* field, const QString& value) {
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(row, columnOf(grid, field)));
    QTest::keyClick(grid, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
    ASSERT_NE(combo, nullptr);
    // The number of key presses is bounded by the list's length, so a value that is not in the
    // list ends the loop and fails the next check. If the value is already current, no key is
    // sent.
    for (int i = 0; i < combo->count() && combo->currentText() != value; ++i) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), value);
}

class ClosingSecondaryWindows : public CasebookTest {};

TEST_F(ClosingSecondaryWindows, KeepWhatIsStillInAnOpenCell) {
    const QString phone = QStringLiteral("13512345678");
    struct Case {
        const char* name;
        // Seeds the store, opens the main window and the window, acts in it and
        // closes it (the scripted modal windows are closed by their script).
        std::function<void(int patient, int visit)> act;
        // Called after act has returned, when the window is closed, with the ids of the same
        // seeded patient and visit.
        std::function<void(int patient, int visit)> check;
    };
    const Case cases[] = {
        {"all patients: a telephone typed",
         [&](int, int) {
             // The script ends with the editor open; it is the close in onModal that must carry
             // the text to the field and post the row.
             onModal<TFormAllBingren>([&](TFormAllBingren& f) { typeInCell(f.DBGrid1, 0, "Lxdh", phone); });
             window->DBGridBingrenDblClick();
         },
         [&](int p, int) {
             EXPECT_EQ(patientValue(p, "Lxdh"), store::Value(phone.toStdString()));
             // Browse means the row was posted and not left in edit. The main window's grid must
             // show the new number too, as it stands on the same table.
             EXPECT_EQ(window->Tablebingren->state(), data::State::Browse);
             ui::DBGrid* mainGrid = window->DBGridBingren;
             EXPECT_EQ(mainGrid->model()->index(0, columnOf(mainGrid, "Lxdh")).data().toString(), phone);
         }},
        {"all patients: an answer picked",
         [&](int, int) {
             onModal<TFormAllBingren>(
                 [&](TFormAllBingren& f) { pickInCell(f.DBGrid1, 0, "Dfhf", QStringLiteral("无人应答")); });
             window->DBGridBingrenDblClick();
         },
         [&](int p, int) { EXPECT_EQ(patientValue(p, "Dfhf"), store::Value("无人应答")); }},
        {"visit history: a telephone typed in the patients",
         [&](int, int) {
             onModal<TFormjzlc>([&](TFormjzlc& f) { typeInCell(f.DBGridBingren, 0, "Lxdh", phone); });
             window->DBGridbingliDblClick();
         },
         [&](int p, int) {
             EXPECT_EQ(patientValue(p, "Lxdh"), store::Value(phone.toStdString()));
             EXPECT_EQ(window->Tablebingren->state(), data::State::Browse);
         }},
        {"visit history: a complaint typed in the visits",
         [&](int, int) {
             onModal<TFormjzlc>([&](TFormjzlc& f) { typeInCell(f.DBGridBingLi, 0, "Zhsu", QStringLiteral("咳嗽三天")); });
             window->DBGridbingliDblClick();
         },
         [&](int, int v) {
             EXPECT_EQ(visitValue(v, "Zhsu"), store::Value("咳嗽三天"));
             EXPECT_EQ(window->TableBingli->state(), data::State::Browse);
         }},
        {"record detail: a note typed",
         [&](int, int) {
             window->DBMemoXbsDblClick();
             ui::DBMemo* memo = window->Formblxq->DBMemo1;
             memo->setFocus();
             // The cursor goes to the end so the typed text is appended: 现病史：咳嗽 and ，发热 give
             // 现病史：咳嗽，发热.
             memo->moveCursor(QTextCursor::End);
             typeText(memo, QStringLiteral("，发热"));
             // This window is not modal and no onModal script closes it, so the case does so
             // itself.
             window->Formblxq->close();
             EXPECT_FALSE(window->Formblxq->isVisible());
         },
         [&](int, int v) {
             EXPECT_EQ(visitValue(v, "Xbs"), store::Value("现病史：咳嗽，发热"));
             EXPECT_EQ(window->TableBingli->state(), data::State::Browse);
         }},
        {"reminder: an answer picked",
         [&](int, int) {
             onModal<TFormtsfzbr>(
                 [&](TFormtsfzbr& f) { pickInCell(f.DBGridtsfzbr, 0, "Dfhf", QStringLiteral("无人应答")); });
             window->BitBtnTsfzClick();
         },
         [&](int p, int) { EXPECT_EQ(patientValue(p, "Dfhf"), store::Value("无人应答")); }},
        {"reminder: 否 typed over 是",
         [&](int, int) {
             onModal<TFormtsfzbr>(
                 [&](TFormtsfzbr& f) { typeInCell(f.DBGridtsfzbr, 0, "Sfylxfz", QStringLiteral("否")); });
             window->BitBtnTsfzClick();
         },
         [&](int p, int) { EXPECT_EQ(patientValue(p, "Sfylxfz"), store::Value("否")); }},
        {"name search result: read only, the row picked",
         [&](int, int) {
             // A second name with 张 gives the search two hits, so the result window has a row 1 to
             // pick. The check counts on this patient getting the id after the seeded one, p + 1.
             addPatient({{"Xm", "张小明"}, {"Lxdh", "222"}});
             onModal<TFormczxmjg>([&](TFormczxmjg& f) {
                 ui::DBGrid* grid = f.DBGridDczxm;
                 grid->setFocus();
                 grid->setCurrentIndex(grid->model()->index(1, columnOf(grid, "Lxdh")));
                 // Neither F2 nor a typed digit may open an editor in this grid; both telephones
                 // are compared with their seeded values afterwards.
                 QTest::keyClick(grid, Qt::Key_F2);
                 QTest::keyClicks(grid, "9");
                 EXPECT_EQ(grid->cellEditor(), nullptr);
             });
             window->Editblhxm->setText(QStringLiteral("张"));
             window->BitBtnczxmClick();
         },
         [&](int p, int) {
             EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("111"));
             EXPECT_EQ(patientValue(p + 1, "Lxdh"), store::Value("222"));
             // Closing puts the number of the picked row in the search box, in place of the 张 that
             // was searched for.
             EXPECT_EQ(window->Editblhxm->text(), QString::number(p + 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case keeps earlier values out and makes the seeded patient row 0,
        // the row the scripts edit.
        freshStore();
        messages.clear();
        // Fzyysj lies one day ahead, and the reminder cases expect this patient in row 0 of their
        // grid. Sfylxfz starts as 是 so that typing 否 is a real change.
        const int p = addPatient(
            {{"Xm", "张三"}, {"Lxdh", "111"}, {"Fzyysj", today() + 1}, {"Sfylxfz", "是"}});
        const int v = addVisit(p, {{"Xbs", "现病史：咳嗽"}, {"Zhsu", "头痛"}});
        openMain();
        c.act(p, v);
        c.check(p, v);
        // No case here may raise a message; printing the text of each shows what went wrong.
        for (const Message& m : messages) ADD_FAILURE() << "message: " << m.text.toStdString();
    }
}

// A text the field refuses, or a row the store refuses, keeps the window
// open with the error; the user drops it, and the window then closes.
TEST_F(ClosingSecondaryWindows, StayOpenWhileTheTextOrTheRowIsRefused) {
    const struct {
        const char* name;
        const char* field;
        const char* typed;
        // When true, the script changes the stored row after the typing and before the close.
        bool otherCopyChangesIt;
        QString error;
        // What the store must hold at the end: the untouched 30 where the text was refused, or the
        // other copy's 333 where the row was. The typed value is stored in neither case.
        store::Value stored;
    } cases[] = {
        {"a text the field refuses", "Nl", "abc", false,
         QStringLiteral("Invalid value for field '年龄'\n不是数字：这里只能填整数。"), store::Value(30)},
        {"a row another copy changed", "Lxdh", "13512345678", true,
         QStringLiteral("Couldn't perform the edit because another user changed the record."), store::Value("333")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        messages.clear();
        const int p = addPatient({{"Xm", "张三"}, {"Nl", 30}, {"Lxdh", "111"}});
        openMain();
        bool stayedOpen = false;
        onModal<TFormAllBingren>([&](TFormAllBingren& f) {
            typeInCell(f.DBGrid1, 0, c.field, QString::fromUtf8(c.typed));
            // The order matters: the typing starts from 111 and the store then moves to 333
            // beneath it, so the write on closing meets a row that differs from the one read.
            if (c.otherCopyChangesIt) changePatient(p, c.field, "333");
            f.close();
            // Read straight after the refused close, because onModal closes the window again when
            // the script ends.
            stayedOpen = f.isVisible();
            // The user drops the text, or the row's changes.
            if (QWidget* editor = f.DBGrid1->cellEditor()) {
                // An editor may still be open after the refusal. Escape drops its text first, and
                // queued events are handled before the navigator cancels the row.
                QTest::keyClick(editor, Qt::Key_Escape);
                QCoreApplication::processEvents();
            }
            // With the changes cancelled nothing is pending, so the second close, made by onModal,
            // succeeds without another message. The count of one message below depends on this.
            f.DBNavigator1->press(ui::NavCancel);
        });
        window->DBGridBingrenDblClick();
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.error);
        EXPECT_EQ(patientValue(p, c.field), c.stored);
        EXPECT_EQ(window->Tablebingren->state(), data::State::Browse);
    }
}

}  // namespace
