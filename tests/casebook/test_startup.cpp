// Start-up over good and broken stores, and the end of the program with rows
// still pending.
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <functional>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "tests/casebook/fixture.h"
#include "tests/support/run_command.h"

namespace casebook_test {
namespace {

using StartupTest = CasebookTest;

bool anyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

TEST_F(StartupTest, EmptyStoreOpensWithBothTablesBrowsing) {
    auto& w = openMain();
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_TRUE(w.Tablebingren->isEmpty());
    EXPECT_TRUE(w.TableBingli->isEmpty());
    EXPECT_FALSE(w.Queryczxm->active());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(FormQorvanbldjxt, &w);
}

TEST_F(StartupTest, FirstPatientIsCurrentWithOnlyItsVisits) {
    const int first = addPatient({{"Xm", "甲"}});
    const int second = addPatient({{"Xm", "乙"}});
    addVisit(second, {{"Zhsu", "乙一"}});
    addVisit(first, {{"Zhsu", "甲一"}});
    addVisit(first, {{"Zhsu", "甲二"}});
    auto& w = openMain();
    EXPECT_EQ(w.TablebingrenId->asInteger(), first);
    ASSERT_EQ(w.TableBingli->recordCount(), 2);
    EXPECT_EQ(w.TableBingli->currentRow(), 0);
    for (w.TableBingli->first(); !w.TableBingli->eof(); w.TableBingli->next())
        EXPECT_EQ(w.TableBingliBrid->asInteger(), first);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupTest, StoreThatCannotGiveThePatientTableEndsWithTheErrorBox) {
    const struct {
        const char* name;
        bool useMissingDir;
        const char* breakStore;
    } cases[] = {
        {"no store", true, ""},
        {"no patient table", false, "DROP TABLE bingren"},
        {"patient field missing", false, "ALTER TABLE bingren DROP COLUMN Jtcy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        if (*c.breakStore) {
            // Each case starts from a fresh store of its own.
            freshStore();
            db().query(c.breakStore, {});
        }
        auto windows = createCasebookWindows(c.useMissingDir ? missingDir() : dir());
        EXPECT_EQ(windows, nullptr);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
        EXPECT_FALSE(messages[0].text.isEmpty());
        EXPECT_FALSE(anyWindowVisible());
    }
}

TEST_F(StartupTest, VisitTableThatCannotOpenIsReportedAndTheWindowOpens) {
    for (const char* breakStore : {"DROP INDEX blbrid", "DROP TABLE binglitw"}) {
        SCOPED_TRACE(breakStore);
        freshStore();
        messages.clear();
        const int p = addPatient({{"Xm", "甲"}});
        db().query(breakStore, {});
        auto& w = openMain();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.TablebingrenId->asInteger(), p);
        EXPECT_FALSE(w.TableBingli->active());
    }
}

// The program's own start-up in a process of its own: its exit code and the
// lines it printed, one per box shown ("message", caption, text) and one for
// the main window once it is up ("window", caption, state, focus, the record
// detail window, the visit table).
struct StartUp {
    int exitCode;
    std::vector<QStringList> lines;
};

StartUp startUp(const std::string& dir) {
    testsupport::CommandOptions options;
    options.withErrors = false;
    const auto run = testsupport::runCommand({CASEBOOK_STARTUP_PROBE, dir}, options);
    StartUp out{run.exitCode, {}};
    for (const QString& line : QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts))
        out.lines.push_back(line.split(u'\t'));
    return out;
}

TEST_F(StartupTest, TheProgramEndsWithExitCodeOneWhenThePatientTableCannotOpen) {
    const struct {
        const char* name;
        bool useMissingDir;
        const char* breakStore;
        const char* named;  // what the message names
    } cases[] = {
        {"no store", true, "", ""},
        {"no patient table", false, "DROP TABLE bingren", "bingren"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.breakStore) {
            freshStore();
            db().query(c.breakStore, {});
        }
        const StartUp run = startUp(c.useMissingDir ? missingDir() : dir());
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 1u) << "the error box and no window";
        ASSERT_EQ(run.lines[0].size(), 3);
        EXPECT_EQ(run.lines[0][0], "message");
        EXPECT_EQ(run.lines[0][1], QString::fromUtf8(kCasebookTitle));
        EXPECT_TRUE(run.lines[0][2].contains(QString::fromUtf8(c.named))) << run.lines[0][2].toStdString();
    }
}

TEST_F(StartupTest, TheProgramRunsOverAGoodStoreAndOneWithoutTheVisitIndex) {
    const struct {
        const char* name;
        const char* breakStore;
        std::vector<const char*> boxes;  // what the boxes shown before the window name
        const char* visits;
    } cases[] = {
        {"good store", "", {}, "visits open"},
        {"no visit index", "DROP INDEX blbrid", {"blbrid"}, "visits closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        addPatient({{"Xm", "甲"}});
        if (*c.breakStore) db().query(c.breakStore, {});
        const StartUp run = startUp(dir());
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines.size(), c.boxes.size() + 1);
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            ASSERT_EQ(run.lines[i].size(), 3);
            EXPECT_EQ(run.lines[i][0], "message");
            EXPECT_EQ(run.lines[i][1], QString::fromUtf8(kCasebookTitle));
            EXPECT_TRUE(run.lines[i][2].contains(QString::fromUtf8(c.boxes[i]))) << run.lines[i][2].toStdString();
        }
        const QStringList& shown = run.lines.back();
        ASSERT_EQ(shown.size(), 6);
        EXPECT_EQ(shown[0], "window");
        EXPECT_TRUE(shown[1].startsWith(QString::fromUtf8("安和诊所病历登记管理系统图文版 Z2007.7 ")));
        EXPECT_EQ(shown[2], "maximised");
        EXPECT_EQ(shown[3], "DBGridBingren");
        EXPECT_EQ(shown[4], "detail hidden");
        EXPECT_EQ(shown[5], QString::fromLatin1(c.visits));
    }
}

using CloseTest = CasebookTest;

TEST_F(CloseTest, ClosingWritesPendingRowsWithTheirRules) {
    const int p = addPatient({{"Xm", "甲"}});
    const struct {
        const char* name;
        std::function<void(TFormQorvanbldjxt&)> change;
        std::function<void()> check;
    } cases[] = {
        {"changed patient",
         [](TFormQorvanbldjxt& w) {
             w.Tablebingren->edit();
             w.TablebingrenLxdh->setAsString("13800000000");
         },
         [&] { EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("13800000000")); }},
        {"new visit",
         [](TFormQorvanbldjxt& w) {
             w.TableBingli->insert();
             w.TableBingliFzyysj->setAsDate(day(2007, 8, 1));
         },
         [&] {
             ASSERT_EQ(visitIdsOf(p).size(), 1u);
             EXPECT_EQ(visitValue(static_cast<int>(visitIdsOf(p)[0]), "Lzrq"), store::Value(today()));
             EXPECT_EQ(patientValue(p, "Fzyysj"), store::Value(day(2007, 8, 1)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& w = openMain();
        c.change(w);
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
        window.reset();
        c.check();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CloseTest, ClosingKeepsWhatIsStillBeingTypedInAGridCell) {
    const int p = addPatient({{"Xm", "甲"}});
    auto& w = openMain();
    ui::DBGrid* grid = w.DBGridBingren;
    int column = -1;
    for (std::size_t i = 0; i < grid->columns().size(); ++i)
        if (grid->columns()[i].field == QLatin1String("Lxdh")) column = static_cast<int>(i);
    grid->setCurrentIndex(grid->model()->index(0, column));
    QTest::keyClick(grid, '1');  // opens the cell's editor
    ASSERT_NE(grid->cellEditor(), nullptr);
    QTest::keyClicks(grid->cellEditor(), "3512345678");
    EXPECT_TRUE(w.close());
    window.reset();
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("13512345678"));
}

TEST_F(CloseTest, ClosingStaysOpenWhenThePendingRowCannotBeWritten) {
    const int p = addPatient({{"Xm", "甲"}, {"Lxdh", "111"}});
    auto& w = openMain();
    w.Tablebingren->edit();
    w.TablebingrenLxdh->setAsString("222");
    changePatient(p, "Lxdh", "333");  // another copy of the program got there first

    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenLxdh->asString(), "222");
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("333"));
}

}  // namespace
}  // namespace casebook_test
