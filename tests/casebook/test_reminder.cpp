// The follow-up reminder: tomorrow's patients listed in the reminder window,
// what is recorded there written to the patient table, and the failure paths.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <optional>
#include <vector>

#include "casebook/Unitbinglidj.h"
#include "casebook/Unittsfzbr.h"
#include "platform/store/date.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

const char* const kNobodyTomorrow = "明天没有复诊的病人！";

class ReminderTest : public CasebookTest {
protected:
    struct Shown {
        bool reminderWindow = false;
        bool filtered = false;
        std::vector<int> listed;
    };
    // Records what the reminder window showed; `act` may work in it first.
    std::optional<Shown> shown;
    void scriptReminder(const std::function<void(TFormtsfzbr&)>& act = {}) {
        ui::seams().modalWindow = [this, act](QWidget* window) {
            Shown s;
            auto* reminder = dynamic_cast<TFormtsfzbr*>(window);
            s.reminderWindow = reminder != nullptr;
            auto& t = *this->window->Tablebingren;
            s.filtered = t.filtered();
            for (t.first(); !t.eof(); t.next()) s.listed.push_back(this->window->TablebingrenId->asInteger());
            t.first();
            if (reminder && act) act(*reminder);
            shown = s;
            window->close();
        };
    }
    void clickReminder() { QTest::mouseClick(window->BitBtnTsfz, Qt::LeftButton); }
};

TEST_F(ReminderTest, ListsOnlyTomorrowsPatientsThenShowsAllFromTheFirst) {
    const int first = addPatient({{"Xm", "今天"}, {"Fzyysj", today()}});
    const int due1 = addPatient({{"Xm", "明天一"}, {"Fzyysj", today() + 1}});
    addPatient({{"Xm", "后天"}, {"Fzyysj", today() + 2}});
    addPatient({{"Xm", "没约"}});
    const int due2 = addPatient({{"Xm", "明天二"}, {"Fzyysj", today() + 1}});
    addPatient({{"Xm", "昨天"}, {"Fzyysj", today() - 1}});
    auto& w = openMain();
    ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(4)));
    scriptReminder();
    clickReminder();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->reminderWindow);
    EXPECT_TRUE(shown->filtered);
    EXPECT_EQ(shown->listed, (std::vector<int>{due1, due2}));
    EXPECT_FALSE(w.Tablebingren->filtered());
    EXPECT_EQ(w.Tablebingren->recordCount(), 6);
    EXPECT_EQ(w.TablebingrenId->asInteger(), first);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReminderTest, TomorrowCrossesMonthsAndYears) {
    const struct {
        int today;
        int tomorrow;
    } cases[] = {
        {day(2007, 7, 31), day(2007, 8, 1)},
        {day(2007, 12, 31), day(2008, 1, 1)},
        {day(2008, 2, 28), day(2008, 2, 29)},
        {day(2007, 2, 28), day(2007, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(store::dateText(c.today));
        freshStore();
        ui::seams().today = [&] { return c.today; };
        addPatient({{"Xm", "今天"}, {"Fzyysj", c.today}});
        const int due = addPatient({{"Xm", "明天"}, {"Fzyysj", c.tomorrow}});
        addPatient({{"Xm", "后天"}, {"Fzyysj", c.tomorrow + 1}});
        openMain();
        shown.reset();
        scriptReminder();
        clickReminder();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->listed, std::vector<int>{due});
    }
}

// The store selects the day through the follow-up date's index; a date
// another tool wrote in another text form that reads as tomorrow still counts,
// and the rows come in the table's order.
TEST_F(ReminderTest, DatesCompareAsDaysWhicheverTextTheStoreHolds) {
    SKIP_ON_SERVER("dates held as text in several forms, which a server's date column cannot hold");
    const int tomorrow = today() + 1;  // 2007-07-21
    addPatient({{"Xm", "今天"}, {"Fzyysj", today()}});
    std::vector<int> due;
    for (const char* text : {"2007/07/21", "2007-7-21", "2007-07-21", "2007/7/21"}) {
        const int id = addPatient({{"Xm", text}});
        db().query("UPDATE bingren SET Fzyysj = ?1 WHERE Id = ?2", {store::Value(text), store::Value(id)});
        due.push_back(id);
    }
    for (const char* other : {"2007-07-21 ", "2007-07-2", "2007/07-21", "07-21", ""}) {
        const int id = addPatient({{"Xm", "不是"}});
        db().query("UPDATE bingren SET Fzyysj = ?1 WHERE Id = ?2", {store::Value(other), store::Value(id)});
    }
    addPatient({{"Xm", "后天"}, {"Fzyysj", tomorrow + 1}});
    openMain();
    scriptReminder();
    clickReminder();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->listed, due);
}

// A store made before the follow-up date had its index gets it when the
// program opens it; the declared columns and indexes stay as they were.
TEST_F(ReminderTest, AnOlderStoreWithoutTheFollowUpIndexGetsIt) {
    SKIP_ON_SERVER("reads the indexes and columns from SQLite's own schema tables");
    const int due = addPatient({{"Xm", "明天"}, {"Fzyysj", today() + 1}});
    auto indexes = [this] {
        return db().query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'bingren'", {}).rows;
    };
    auto columns = [this] { return db().query("SELECT * FROM pragma_table_info('bingren')", {}).rows; };
    const auto before = columns();
    db().query("DROP INDEX bingrenfzyysj", {});
    ASSERT_TRUE(indexes().empty());
    EXPECT_NO_THROW(db().checkTable(patientDecl()));
    openMain();
    EXPECT_EQ(indexes(), (std::vector<store::Row>{{store::Value("bingrenfzyysj")}}));
    EXPECT_EQ(columns(), before);
    scriptReminder();
    clickReminder();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->listed, std::vector<int>{due});
}

TEST_F(ReminderTest, NobodyDueShowsTheMessageAndNoWindow) {
    const int first = addPatient({{"Xm", "甲"}, {"Fzyysj", today()}});
    addPatient({{"Xm", "乙"}});
    const int third = addPatient({{"Xm", "丙"}, {"Fzyysj", today() + 2}});
    auto& w = openMain();
    ASSERT_TRUE(w.Tablebingren->locate("Id", store::Value(third)));
    scriptReminder();
    clickReminder();
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
    EXPECT_EQ(messages[0].text, QString::fromUtf8(kNobodyTomorrow));
    EXPECT_FALSE(w.Tablebingren->filtered());
    EXPECT_EQ(w.Tablebingren->recordCount(), 3);
    EXPECT_EQ(w.TablebingrenId->asInteger(), first);
}

TEST_F(ReminderTest, AltTStartsTheReminderWithoutMovingTheFocus) {
    addPatient({{"Xm", "甲"}});
    auto& w = openMain();
    QApplication::setActiveWindow(&w);
    w.Editblhxm->setFocus();
    QTest::keyClick(w.Editblhxm, Qt::Key_T, Qt::AltModifier);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QString::fromUtf8(kNobodyTomorrow));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.Editblhxm));
    EXPECT_TRUE(w.Editblhxm->text().isEmpty());
}

// The answer column's drop-down, from the reminder started either way, with
// the due patient first or second in the main window's grid.
TEST_F(ReminderTest, AnswerPickedInTheReminderGridIsStoredAndShownInTheMainWindow) {
    const struct {
        const char* name;
        bool dueFirst;  // the due patient is the first row, another follows
        bool byButton;  // the button clicked, or its handler called
    } cases[] = {
        {"due patient first, handler called", true, false},
        {"due patient second, button clicked", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        messages.clear();
        shown.reset();
        int due = 0;
        if (c.dueFirst) {
            due = addPatient({{"Xm", "张三"}, {"Fzyysj", today() + 1}});
            addPatient({{"Xm", "李四"}, {"Fzyysj", today() + 2}});
        } else {
            addPatient({{"Xm", "甲"}});
            due = addPatient({{"Xm", "乙"}, {"Fzyysj", today() + 1}});
        }
        auto& w = openMain();
        scriptReminder([&](TFormtsfzbr& reminder) {
            ui::DBGrid* grid = reminder.DBGridtsfzbr;
            ASSERT_EQ(grid->model()->rowCount(), 1);
            int column = -1;
            for (std::size_t i = 0; i < grid->columns().size(); ++i)
                if (grid->columns()[i].field == QLatin1String("Dfhf")) column = static_cast<int>(i);
            ASSERT_EQ(column, 8);
            const QModelIndex cell = grid->model()->index(0, column);
            grid->setFocus();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
            QTest::keyClick(grid, Qt::Key_F2);
            auto* combo = qobject_cast<QComboBox*>(grid->cellEditor());
            ASSERT_NE(combo, nullptr);
            // Picking from the drop-down as the user does: down the list to the second answer.
            QTest::keyClick(combo, Qt::Key_Down);
            QTest::keyClick(combo, Qt::Key_Down);
            ASSERT_EQ(combo->currentText(), QString::fromUtf8("改时再约"));
            QTest::mouseClick(reminder.DBNavigatortsfzbr->button(ui::NavPost), Qt::LeftButton);
        });
        if (c.byButton)
            clickReminder();
        else
            w.BitBtnTsfzClick();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->reminderWindow);
        EXPECT_EQ(patientValue(due, "Dfhf"), store::Value("改时再约"));
        int mainColumn = -1;
        for (std::size_t i = 0; i < w.DBGridBingren->columns().size(); ++i)
            if (w.DBGridBingren->columns()[i].field == QLatin1String("Dfhf")) mainColumn = static_cast<int>(i);
        ASSERT_GE(mainColumn, 0);
        EXPECT_EQ(w.DBGridBingren->model()->index(c.dueFirst ? 0 : 1, mainColumn).data().toString(),
                  QString::fromUtf8("改时再约"));
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(ReminderTest, ChangedPatientRowIsWrittenWhenTheReminderStarts) {
    const int p = addPatient({{"Xm", "甲"}});
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("13700000000");
    scriptReminder();
    clickReminder();
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("13700000000"));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
}

TEST_F(ReminderTest, RowThatCannotBeWrittenStopsTheReminderAtTheStart) {
    const int p = addPatient({{"Xm", "甲"}, {"Fzyysj", today() + 1}});
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("222");
    changePatient(p, "Lxdh", "333");
    scriptReminder();
    clickReminder();
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text, QString::fromUtf8(kNobodyTomorrow));
    EXPECT_FALSE(w.Tablebingren->filtered());
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenLxdh->asString(), "222");
}

TEST_F(ReminderTest, RowThatCannotBeWrittenAtTheEndKeepsTheFilterUntilTheNextReminder) {
    addPatient({{"Xm", "甲"}});
    const int due = addPatient({{"Xm", "乙"}, {"Fzyysj", today() + 1}});
    auto& w = openMain();
    scriptReminder([&](TFormtsfzbr&) {
        w.Tablebingren->edit();
        w.TablebingrenDfhf->setAsString("无人应答");
        changePatient(due, "Dfhf", "电话换号");
    });
    clickReminder();
    ASSERT_TRUE(shown);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(w.Tablebingren->filtered());
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenDfhf->asString(), "无人应答");

    // The user drops the change; the next reminder switches the filter off.
    w.Tablebingren->cancel();
    messages.clear();
    scriptReminder();
    clickReminder();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(w.Tablebingren->filtered());
    EXPECT_EQ(w.Tablebingren->recordCount(), 2);
    EXPECT_EQ(patientValue(due, "Dfhf"), store::Value("电话换号"));
}

}  // namespace
}  // namespace casebook_test
