// Start-up over good and broken stores, and the end of the program with rows
// still pending.
#include <QApplication>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <functional>
#include <csignal>
#include <string>

#include "casebook/Unitbinglidj.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "tests/casebook/fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/server_logins.h"
#include "tests/support/server_store.h"
#include "tests/support/startup_run.h"
#include "tests/support/temp_dir.h"
#include "casebook/casebook_tables.h"

namespace casebook_test {
namespace {

using StartupTest = CasebookTest;

// Looking at the top-level widgets is enough: Qt counts a child as visible only when the window
// that holds it is visible too.
bool anyWindowVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return true;
    return false;
}

// Browse shows that a table opened, and isEmpty() that it opened on no rows; with neither patients
// nor visits, start-up must still get both tables that far without showing a box.
TEST_F(StartupTest, EmptyStoreOpensWithBothTablesBrowsing) {
    auto& w = openMain();
    EXPECT_EQ(w.Tablebingren->state(), data::State::Browse);
    EXPECT_EQ(w.TableBingli->state(), data::State::Browse);
    EXPECT_TRUE(w.Tablebingren->isEmpty());
    EXPECT_TRUE(w.TableBingli->isEmpty());
    EXPECT_FALSE(w.Queryczxm->active());
    EXPECT_TRUE(messages.empty());
    // The global form pointer must point at the very window that openMain() returned, not merely
    // be set.
    EXPECT_EQ(FormQorvanbldjxt, &w);
}

TEST_F(StartupTest, FirstPatientIsCurrentWithOnlyItsVisits) {
    const int first = addPatient({{"Xm", "甲"}});
    const int second = addPatient({{"Xm", "乙"}});
    // The other patient's visit goes in first, so a visit table that ignored the link to the
    // current patient would hold three rows starting with 乙一, instead of the two that belong to 甲.
    addVisit(second, {{"Zhsu", "乙一"}});
    addVisit(first, {{"Zhsu", "甲一"}});
    addVisit(first, {{"Zhsu", "甲二"}});
    auto& w = openMain();
    EXPECT_EQ(w.TablebingrenId->asInteger(), first);
    ASSERT_EQ(w.TableBingli->recordCount(), 2);
    // The row position has to be read before the loop below, which moves the cursor through to the
    // end.
    EXPECT_EQ(w.TableBingli->currentRow(), 0);
    for (w.TableBingli->first(); !w.TableBingli->eof(); w.TableBingli->next())
        EXPECT_EQ(w.TableBingliBrid->asInteger(), first);
    EXPECT_TRUE(messages.empty());
}

// Each case is started twice: the windows built in this process as start-up
// builds them, and the program's own start-up in a process of its own
// (startup_probe.cpp), which shows the same boxes and ends with exit code 1.
TEST_F(StartupTest, StoreThatCannotGiveThePatientTableEndsWithTheErrorBox) {
    // useMissingDir chooses the directory handed to both starts, and breakStore is the SQL run
    // beforehand; an empty breakStore means that the store is not touched at all.
    const struct {
        const char* name;
        bool useMissingDir;
        const char* breakStore;
        std::string named;  // what the message names
    } cases[] = {
        {"no store", true, "", "Data directory not found: " + missingDir()},
        {"no patient table", false, "DROP TABLE bingren", "bingren"},
        {"patient field missing", false, "ALTER TABLE bingren DROP COLUMN Jtcy", "Jtcy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages add up from one start to the next, and each case expects exactly one, so the
        // boxes of the case before have to go first.
        messages.clear();
        if (*c.breakStore) {
            // Each case starts from a fresh store of its own.
            freshStore();
            // The store is broken before either start, so both meet the same damage. The third
            // case alters bingren, which the second has dropped, and could not run on the store
            // that case left behind.
            db().query(c.breakStore, {});
        }
        const std::string dataDir = c.useMissingDir ? missingDir() : dir();
        {
            SCOPED_TRACE("in this process");
            auto windows = createCasebookWindows(dataDir);
            // A failed start comes back as a null pointer after the box has been shown; it does
            // not reach the caller as an exception.
            EXPECT_EQ(windows, nullptr);
            // ASSERT rather than EXPECT, because messages[0] is read next. A failure here leaves
            // the whole test, so the cases after it do not run.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
            EXPECT_TRUE(messages[0].text.contains(QString::fromStdString(c.named))) << messages[0].text.toStdString();
            EXPECT_FALSE(anyWindowVisible());
        }
        {
            SCOPED_TRACE("the program");
            const testsupport::StartUpRun run = testsupport::runStartUp({CASEBOOK_STARTUP_PROBE, dataDir});
            EXPECT_EQ(run.exitCode, 1);
            ASSERT_EQ(run.lines.size(), 1u) << "the error box and no window";
            // The probe reports a box as three fields: the word "message", the caption and the
            // text. The count is checked before the fields are indexed.
            ASSERT_EQ(run.lines[0].size(), 3);
            EXPECT_EQ(run.lines[0][0], "message");
            EXPECT_EQ(run.lines[0][1], QString::fromUtf8(kCasebookTitle));
            EXPECT_TRUE(run.lines[0][2].contains(QString::fromStdString(c.named))) << run.lines[0][2].toStdString();
        }
    }
}

// On a server store, a store the program cannot reach or use is the same
// start-up failure: the error box with the server's message, no window, exit
// code 1. The hint that makes a store comes only where the server's
// database holds none of the program's tables, and names its connection file.
using ServerStartupTest = CasebookTest;

TEST_F(ServerStartupTest, AServerStoreThatCannotBeReachedOrUsedEndsWithTheErrorBox) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only";
    testsupport::ServerStartFailures failures(dir());
    struct Case {
        // The strings are owned here, unlike the literals in the other tests, because the names
        // and directories are made at run time. said must occur somewhere in the message; hint
        // must be its exact ending, and an empty hint means that no clinic-store hint may appear.
        std::string name, dir, said, hint;
    };
    std::vector<Case> cases;
    for (const auto& f : failures.cases()) cases.push_back({f.name, f.dir, f.said, ""});
    freshStore();
    db().query("DROP TABLE bingren", {});
    cases.push_back({"a table missing", dir(), "bingren", ""});
    // tmp and empty belong to the test body and not to an inner block, so they last through the
    // loop, which starts the program on empty.dir().
    testsupport::TempDir tmp;
    testsupport::StoreLocation empty(tmp.sub("empty"));
    cases.push_back({"a database without the tables", empty.dir(), "bingren",
                     testsupport::noStoreYetHint(empty.dir(), "casebook")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        {
            SCOPED_TRACE("in this process");
            EXPECT_EQ(createCasebookWindows(c.dir), nullptr);
            ASSERT_EQ(messages.size(), 1u);
            const std::string text = messages[0].text.toStdString();
            EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
            // On a server store the message must not send the user to a data.sqlite3 file.
            EXPECT_EQ(text.find("data.sqlite3"), std::string::npos) << text;
            // The size test comes first because the sizes are unsigned: with a text of 30
            // characters and a hint of 40, the subtraction would wrap to a huge offset and substr
            // would throw. Asking for strictly greater also demands some message ahead of the
            // hint.
            if (c.hint.empty())
                EXPECT_EQ(text.find("clinic-store"), std::string::npos) << text;
            else
                EXPECT_TRUE(text.size() > c.hint.size() && text.substr(text.size() - c.hint.size()) == c.hint)
                    << text;
            EXPECT_FALSE(anyWindowVisible());
        }
        SCOPED_TRACE("the program");
        const testsupport::StartUpRun run = testsupport::runStartUp({CASEBOOK_STARTUP_PROBE, c.dir});
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 1u) << run.output;
        ASSERT_EQ(run.lines[0].size(), 3);
        EXPECT_EQ(run.lines[0][0], "message");
        EXPECT_TRUE(run.lines[0][2].contains(QString::fromStdString(c.said))) << run.lines[0][2].toStdString();
    }
}

// A store whose visit table cannot open: the box says so and the window
// opens on the patients all the same. Each case is started twice as above;
// the program reports its window as the desktop shows it.
TEST_F(StartupTest, TheWindowOpensOverAGoodStoreAndOneWhoseVisitTableCannotOpen) {
    const struct {
        const char* name;
        const char* breakStore;
        std::vector<const char*> boxes;  // what the boxes shown before the window name
        bool visitsOpen;
    } cases[] = {
        {"good store", "", {}, true},
        {"no visit index", "DROP INDEX blbrid", {"blbrid"}, false},
        {"no visit table", "DROP TABLE binglitw", {"binglitw"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshStore();
        messages.clear();
        // The patient is added before the store is broken, so the window has a row to open on, and
        // its id shows below that the patient table works without the visits.
        const int p = addPatient({{"Xm", "甲"}});
        if (*c.breakStore) db().query(c.breakStore, {});
        {
            SCOPED_TRACE("in this process");
            auto& w = openMain();
            // The boxes must match in number and order. The good store lists none, so its loop
            // does not run and any box at all fails here.
            ASSERT_EQ(messages.size(), c.boxes.size());
            for (std::size_t i = 0; i < c.boxes.size(); ++i) {
                EXPECT_EQ(messages[i].caption, QString::fromUtf8(kCasebookTitle));
                EXPECT_TRUE(messages[i].text.contains(QString::fromUtf8(c.boxes[i]))) << messages[i].text.toStdString();
            }
            EXPECT_TRUE(w.isVisible());
            EXPECT_EQ(w.TablebingrenId->asInteger(), p);
            EXPECT_EQ(w.TableBingli->active(), c.visitsOpen);
            // The window of this process is destroyed before the probe starts on the same
            // directory, and before the next case makes its fresh store.
            window.reset();
        }
        {
            SCOPED_TRACE("the program");
            const testsupport::StartUpRun run = testsupport::runStartUp({CASEBOOK_STARTUP_PROBE, dir()});
            // A visit table that cannot open does not fail the start: the exit code is 0 here,
            // where a patient table that cannot open gives 1.
            EXPECT_EQ(run.exitCode, 0);
            // One line for each box and one for the window: the good store gives 1, a broken visit
            // table 2.
            ASSERT_EQ(run.lines.size(), c.boxes.size() + 1);
            for (std::size_t i = 0; i < c.boxes.size(); ++i) {
                ASSERT_EQ(run.lines[i].size(), 3);
                EXPECT_EQ(run.lines[i][0], "message");
                EXPECT_EQ(run.lines[i][1], QString::fromUtf8(kCasebookTitle));
                EXPECT_TRUE(run.lines[i][2].contains(QString::fromUtf8(c.boxes[i]))) << run.lines[i][2].toStdString();
            }
            // The window's line comes last, since the boxes are shown before the window opens.
            const QStringList& shown = run.lines.back();
            ASSERT_EQ(shown.size(), 6);
            EXPECT_EQ(shown[0], "window");
            // The window's own caption, without the program's title added to it.
            EXPECT_EQ(shown[1], QString::fromUtf8("安和诊所病历登记管理系统图文版 Z2007.7 病历登记管理软件 版本 Z2007.7"));
            EXPECT_EQ(shown[2], "maximised");
            EXPECT_EQ(shown[3], "DBGridBingren");
            EXPECT_EQ(shown[4], "detail hidden");
            EXPECT_EQ(shown[5], c.visitsOpen ? "visits open" : "visits closed");
        }
    }
}

using CloseTest = CasebookTest;

TEST_F(CloseTest, ClosingWritesPendingRowsWithTheirRules) {
    const int p = addPatient({{"Xm", "甲"}});
    // change leaves a row pending without calling post(), so close() has to do the writing. check
    // runs once the window is gone and reads the store. Both cases share one store and one
    // patient, so the second opens on what the first wrote.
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
             // The first case adds no visit, so exactly one must exist now. Inside this lambda
             // ASSERT returns from the lambda only, which still keeps the [0] below from reading
             // an empty list.
             ASSERT_EQ(visitIdsOf(p).size(), 1u);
             // The change never sets Lzrq, so today's date comes from the rules for a new visit.
             // The follow-up date, set on the visit alone, must also have reached the patient.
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
    // The key that opens the editor is also its first character: "1" and then "3512345678" give
    // the 13512345678 expected in the store. No Enter or Tab follows, so the text is still in the
    // editor when close() is called.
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
    // This has to come after edit(): the window then holds 111 as the value it read, while the
    // store has 333. Changed before openMain(), the window would have read 333 and there would be
    // no conflict.
    changePatient(p, "Lxdh", "333");  // another copy of the program got there first

    // close() returns false when the window refuses to close. The user's 222 stays in the row,
    // still in Edit, and the other copy's 333 stays in the store.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QString::fromUtf8(kCasebookTitle));
    EXPECT_EQ(w.Tablebingren->state(), data::State::Edit);
    EXPECT_EQ(w.TablebingrenLxdh->asString(), "222");
    EXPECT_EQ(patientValue(p, "Lxdh"), store::Value("333"));
}

// Logout sends SIGTERM, a closed terminal SIGHUP: the running program ends
// as closing its window ends it, with the pending row written and the store
// closed (the last connection to close takes the companion files away).
TEST_F(StartupTest, TheProgramEndsOnTermAndHangUpAsClosingItsWindowEndsIt) {
    const struct {
        const char* name;
        int signal;
        const char* typed;
    } cases[] = {
        {"SIGTERM", SIGTERM, "王五"},
        {"SIGHUP", SIGHUP, "赵六"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own, which nothing but the program has open.
        testsupport::TempDir tmp;
        store::Database::create(tmp.path(), casebookDecl());
        {
            // The inner block closes this connection before the program starts. Left open, it
            // would keep the program's connection from being the last to close, and the companion
            // files would remain.
            auto seed = store::Database::open(tmp.path());
            store::Row patient(casebookDecl().tables[0].fields.size());
            patient[1] = store::Value("甲");
            seed->insert(casebookDecl().tables[0], patient);
        }
        testsupport::CommandOptions options;
        // The output is compared whole with "ready\n" below, so error output is kept out of it.
        options.withErrors = false;
        testsupport::RunningCommand program({CASEBOOK_STARTUP_PROBE, tmp.path(), "pending", c.typed}, options);
        // The signal must wait for this line: sent before the program handles it, SIGTERM or
        // SIGHUP would simply kill the process, with nothing written.
        ASSERT_TRUE(program.waitForLine("ready")) << program.output();
        program.signal(c.signal);
        const auto ended = program.wait();
        EXPECT_TRUE(ended.finished);
        EXPECT_EQ(ended.exitCode, 0) << ended.output;
        EXPECT_EQ(ended.output, "ready\n") << "no box was shown";
        // Checked before the store is opened again below, as a new connection could create these
        // files itself.
        for (const char* suffix : {"-wal", "-shm"})
            EXPECT_FALSE(std::filesystem::exists(store::storePath(tmp.path()) + suffix)) << suffix;
        auto check = store::Database::open(tmp.path(), store::Access::ReadOnly);
        // The row was seeded as 甲, so finding the typed name proves that the pending edit was
        // written on the way out.
        EXPECT_EQ(check->query("SELECT Xm FROM bingren", {}).rows.at(0).at(0), store::Value(c.typed));
    }
}

}  // namespace
}  // namespace casebook_test
