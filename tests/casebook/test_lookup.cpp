// The lookup box of the main window: record numbers located while typed,
// names searched on Enter or by the button, the result window for several hits.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "casebook/Unitbinglidj.h"
#include "casebook/Unitczxmjg.h"
#include "platform/ui/bitbtn.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edit.h"
#include "tests/casebook/fixture.h"

namespace casebook_test {
namespace {

const char* const kNotFound = "没找到!请重新输入姓名";

class LookupTest : public CasebookTest {
protected:
    // Types into the lookup box as the user does, from an empty box. With no
    // input method in the box, Chinese text reaches it by pasting.
    void type(const QString& text) {
        window->Editblhxm->setText({});
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) {
            QTest::keyClicks(window->Editblhxm, text);
        } else {
            QApplication::clipboard()->setText(text);
            QTest::keyClick(window->Editblhxm, Qt::Key_V, Qt::ControlModifier);
        }
    }
    void pressEnter() { QTest::keyClick(window->Editblhxm, Qt::Key_Return); }
    void clickSearch() { QTest::mouseClick(window->BitBtnczxm, Qt::LeftButton); }
    int current() { return window->TablebingrenId->asInteger(); }
    void goTo(int id) { ASSERT_TRUE(window->Tablebingren->locate("Id", store::Value(id))); }
    // The names of the last search's result in its order.
    std::vector<std::string> resultNames() {
        std::vector<std::string> names;
        auto& q = *window->Queryczxm;
        for (q.first(); !q.eof(); q.next()) names.push_back(q.fieldByName("Xm").asString());
        return names;
    }
    // Records the result windows shown; the script may pick a row before closing.
    std::vector<QString> resultWindows;
    void scriptResultWindow(const std::function<void(QWidget*)>& pick = {}) {
        ui::seams().modalWindow = [this, pick](QWidget* shown) {
            auto* results = dynamic_cast<TFormczxmjg*>(shown);
            resultWindows.push_back(results ? results->windowTitle() : QStringLiteral("another window"));
            if (pick) pick(shown);
            shown->close();
        };
    }
};

TEST_F(LookupTest, TypingANumberLocatesEachPrefixInTurn) {
    db().begin();
    for (int i = 1; i <= 125; ++i) addPatient({{"Xm", "病人" + std::to_string(i)}});
    db().commit();
    addVisit(12, {{"Zhsu", "十二号的病历"}});
    auto& w = openMain();
    const struct {
        char key;
        int located;
    } steps[] = {{'1', 1}, {'2', 12}, {'5', 125}};
    for (const auto& s : steps) {
        QTest::keyClick(w.Editblhxm, s.key);
        EXPECT_EQ(current(), s.located) << "after " << s.key;
        if (s.located == 12) {
            EXPECT_EQ(w.TableBingliZhsu->asString(), "十二号的病历");
        }
    }
    EXPECT_FALSE(w.Queryczxm->active());
}

TEST_F(LookupTest, OnlyTextsBelowALocateAndOnlyNamesSearchOnEnter) {
    for (int i = 1; i <= 12; ++i) addPatient({{"Xm", "li" + std::to_string(i)}});
    auto& w = openMain();
    const struct {
        const char* text;
        int locatedFrom3;  // the current patient after typing, starting on patient 3
        bool enterSearches;
    } cases[] = {
        {" 12 ", 12, false}, {"12", 12, false}, {"0", 3, false}, {"", 3, false},
        {"A", 3, false},     {"li", 3, true},   {"B", 3, true},    {"Ab", 3, true},
        {"张", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        goTo(3);
        w.Queryczxm->close();
        type(QString::fromUtf8(c.text));
        EXPECT_EQ(current(), c.locatedFrom3);
        EXPECT_FALSE(w.Queryczxm->active()) << "no search while typing";
        pressEnter();
        EXPECT_EQ(w.Queryczxm->active(), c.enterSearches);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(LookupTest, ButtonWithAnEmptyBoxListsEveryPatientInNameOrder) {
    addPatient({{"Xm", "wang"}});
    addPatient({{"Xm", "li"}});
    addPatient({{"Xm", "zhao"}});
    const int nameless = addPatient({{"Lxdh", "110"}});
    auto& w = openMain();
    std::vector<std::string> shownNames;
    int shownRows = 0;
    scriptResultWindow([&](QWidget* shown) {
        if (auto* grid = shown->findChild<ui::DBGrid*>("DBGridDczxm")) shownRows = grid->model()->rowCount();
        shownNames = resultNames();
        w.Queryczxm->first();
    });
    clickSearch();
    ASSERT_EQ(resultWindows.size(), 1u);
    EXPECT_EQ(resultWindows[0], QString::fromUtf8("查找姓名结果"));
    // A patient without a name is a patient too; an empty name sorts first.
    EXPECT_EQ(shownNames, (std::vector<std::string>{"", "li", "wang", "zhao"}));
    // Closed on the first row: that patient is current and its number in the box.
    EXPECT_EQ(w.Editblhxm->text(), QString::number(nameless));
    EXPECT_EQ(current(), nameless);
    EXPECT_EQ(shownRows, 4);
    EXPECT_TRUE(w.Queryczxm->active());
}

// Names are listed as the old tables sorted them, by their code page 936
// bytes, which put the common characters in pinyin order.
TEST_F(LookupTest, NamesAreListedInTheOrderOfTheirCodePage936Bytes) {
    addPatient({{"Xm", "张三"}});
    addPatient({{"Xm", "张小明"}});
    const int li = addPatient({{"Xm", "李四"}});
    addPatient({{"Xm", "王五"}});
    auto& w = openMain();
    QStringList shownNames;
    scriptResultWindow([&](QWidget* shown) {
        auto* grid = shown->findChild<ui::DBGrid*>("DBGridDczxm");
        ASSERT_NE(grid, nullptr);
        for (int r = 0; r < grid->model()->rowCount(); ++r) shownNames << grid->model()->index(r, 1).data().toString();
    });
    clickSearch();
    ASSERT_EQ(resultWindows.size(), 1u);
    EXPECT_EQ(shownNames, QStringList({"李四", "王五", "张三", "张小明"}));
    // Closed on the first row: that patient is current.
    EXPECT_EQ(w.Editblhxm->text(), QString::number(li));
    EXPECT_EQ(current(), li);
    resultWindows.clear();
    type(QString::fromUtf8("四"));
    pressEnter();
    EXPECT_TRUE(resultWindows.empty());  // one hit: located
    EXPECT_EQ(current(), li);
}

TEST_F(LookupTest, NameSearchOutcomes) {
    const int zhang = addPatient({{"Xm", "张三"}});
    const int li1 = addPatient({{"Xm", "李四"}});
    const int li2 = addPatient({{"Xm", "李四"}});
    addPatient({{"Xm", "王五"}});
    auto& w = openMain();

    // No hit: the message in the box, which takes the focus from the button
    // with its text selected, so that typing replaces it.
    type(QString::fromUtf8("赵"));
    QApplication::setActiveWindow(&w);
    w.BitBtnczxm->setFocus();
    clickSearch();
    EXPECT_EQ(w.Editblhxm->text(), QString::fromUtf8(kNotFound));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.Editblhxm));
    EXPECT_EQ(w.Editblhxm->selectedText(), QString::fromUtf8(kNotFound));
    EXPECT_EQ(current(), zhang);
    QTest::keyClick(w.Editblhxm, Qt::Key_1);
    EXPECT_EQ(w.Editblhxm->text(), "1");

    // One hit: located, no window.
    goTo(li2);
    scriptResultWindow();
    type(QString::fromUtf8("三"));
    pressEnter();
    EXPECT_EQ(current(), zhang);
    EXPECT_TRUE(resultWindows.empty());

    // Two patients of one name: the window; closing it at once takes its first row.
    type(QString::fromUtf8("李四"));
    pressEnter();
    ASSERT_EQ(resultWindows.size(), 1u);
    const int first = w.QueryczxmId->asInteger();
    EXPECT_TRUE(first == li1 || first == li2);
    EXPECT_EQ(w.Editblhxm->text(), QString::number(first));
    EXPECT_EQ(current(), first);

    // A row picked in the window becomes the patient.
    scriptResultWindow([&](QWidget*) { w.Queryczxm->last(); });
    type(QString::fromUtf8("李四"));
    clickSearch();
    const int picked = first == li1 ? li2 : li1;
    EXPECT_EQ(w.Editblhxm->text(), QString::number(picked));
    EXPECT_EQ(current(), picked);
    EXPECT_TRUE(messages.empty());
}

TEST_F(LookupTest, SearchTextOnlyEverTravelsAsABoundValue) {
    addPatient({{"Xm", "x'y"}});
    addPatient({{"Xm", "x1y"}});
    addPatient({{"Xm", "x_y"}});
    addPatient({{"Xm", "xy"}});
    auto& w = openMain();
    scriptResultWindow();
    // Texts that sort below "A" are taken for numbers while typed (and
    // refused as such); the button still searches them as names.
    const struct {
        const char* text;
        int hits;
    } cases[] = {
        {"'", 1},      // a quote is just a character
        {"x'y", 1},
        {"x_y", 3},    // "_" keeps its meaning: any one character
        {"%", 4},      // "%" keeps its meaning: any run
        {"'; DROP TABLE bingren; --", 0},
        {"1'", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        type(QString::fromUtf8(c.text));
        clickSearch();
        EXPECT_EQ(w.Queryczxm->recordCount(), c.hits);
        if (c.hits == 0) {
            EXPECT_EQ(w.Editblhxm->text(), QString::fromUtf8(kNotFound));
        }
    }
    EXPECT_EQ(patientCount(), 4);
}

TEST_F(LookupTest, NumberThenButtonSearchesTheDigitsAsAName) {
    addPatient({{"Xm", "甲"}});
    addPatient({{"Xm", "乙"}});
    auto& w = openMain();
    type("2");
    EXPECT_EQ(current(), 2);
    clickSearch();
    EXPECT_EQ(w.Editblhxm->text(), QString::fromUtf8(kNotFound));
    EXPECT_EQ(current(), 2);
}

TEST_F(LookupTest, PendingPatientChangesAreWrittenBeforeALocate) {
    const int first = addPatient({{"Xm", "甲"}});
    const int second = addPatient({{"Xm", "乙"}});
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("13912345678");
    type(QString::number(second));
    EXPECT_EQ(current(), second);
    EXPECT_EQ(patientValue(first, "Lxdh"), store::Value("13912345678"));
}

TEST_F(LookupTest, PendingRowThatCannotBeWrittenStopsTheLocate) {
    const int first = addPatient({{"Xm", "甲"}, {"Lxdh", "111"}});
    const int second = addPatient({{"Xm", "乙"}});
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("222");
    changePatient(first, "Lxdh", "333");  // another copy of the program got there first
    type(QString::number(second));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
    EXPECT_EQ(current(), first);
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenLxdh->asString(), "222");
    EXPECT_EQ(w.Editblhxm->text(), QString::number(second));
    EXPECT_EQ(patientValue(first, "Lxdh"), store::Value("333"));
}

TEST_F(LookupTest, NoNumberGivesTheErrorBoxAndKeepsEverything) {
    for (int i = 1; i <= 12; ++i) addPatient({{"Xm", "病人" + std::to_string(i)}});
    auto& w = openMain();
    const struct {
        const char* text;
        int current;
        const char* why;
    } cases[] = {{"12a", 12, "不是数字：这里只能填整数。"},
                 {"2147483648", 2, "超出范围：只能填 -2147483648 到 2147483647 之间的整数。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        type(QString::fromUtf8(c.text));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
        EXPECT_EQ(messages[0].text, QString::fromUtf8("Invalid value for field '病历号'\n") + QString::fromUtf8(c.why));
        EXPECT_EQ(w.Editblhxm->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    }
}

}  // namespace
}  // namespace casebook_test
