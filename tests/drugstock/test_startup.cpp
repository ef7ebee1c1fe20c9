// Start-up: what is current after the store opens, and a store that cannot
// be opened ending the program with the error box and exit code 1.
#include <QString>
#include <QStringList>

#include "drugstock/Unitcrk_startup.h"
#include "tests/drugstock/fixture.h"
#include "tests/support/server_logins.h"
#include "tests/support/server_store.h"
#include "tests/support/startup_run.h"

namespace {

// Kept apart from the rules' StockTest suite, which runs on the server too.
using StartupTest = dstest::StockTest;

TEST_F(StartupTest, StartsOnTheFirstDrugWithItsRowsAndTheFirstSupplier) {
    addDrug("D2");
    addDrug("D1");
    addSupplier("S2");
    addSupplier("S1");
    add("ruku.DB", {{"Rkdbianhao", "R-D1"}, {"Bianma", "D1"}});
    add("ruku.DB", {{"Rkdbianhao", "R-D2a"}, {"Bianma", "D2"}});
    add("ruku.DB", {{"Rkdbianhao", "R-D2b"}, {"Bianma", "D2"}});
    add("chuku.db", {{"Ckdbianhao", "C-D2"}, {"Bianma", "D2"}});
    TFormcrk& f = open();
    EXPECT_EQ(f.TablekucunBianma->asString(), "D2");
    EXPECT_EQ(f.Tableruku->rowCount(), 2);
    EXPECT_EQ(f.Tableruku->currentRow(), 0);
    EXPECT_EQ(f.TablerukuRkdbianhao->asString(), "R-D2a");
    EXPECT_EQ(f.Tablechuku->rowCount(), 1);
    EXPECT_EQ(f.TablegongyingshangGysbianma->asString(), "S2");
    EXPECT_TRUE(f.QueryDingWei->active());
    for (data::Table* t : {f.Tablekucun.get(), f.Tablegongyingshang.get(), f.Tableruku.get(),
                           f.Tablechuku.get()})
        EXPECT_EQ(t->state(), data::State::Browse);
}

// The program's own start-up in a process of its own (startup_probe.cpp):
// its exit code and the lines it printed, one per box shown ("message",
// caption, text) and one for the main window once it is up ("window",
// caption, state, focus).
testsupport::StartUpRun startUp(const std::string& dir) {
    return testsupport::runStartUp({DRUGSTOCK_STARTUP_PROBE, dir});
}

const QString kTitle = QStringLiteral("安和诊所药品管理软件  Z2007.7");

// Each case is started twice: the window built in this process as start-up
// builds it, and the program's own start-up in a process of its own.
TEST_F(StartupTest, AStoreThatCannotBeOpenedEndsWithTheErrorBoxAndExitCodeOne) {
    const struct {
        const char* name;
        std::vector<const char*> damage;  // SQL run on the store; empty: no store at all
        const char* named;                // what the message names; empty: the missing directory
    } cases[] = {
        {"missing table", {"DROP TABLE chuku"}, "chuku"},
        {"missing link index", {"DROP INDEX rukuclbm"}, "rukuclbm"},
        {"missing field", {"ALTER TABLE kucun DROP COLUMN Pihao"}, "Pihao"},
        {"field of another kind",
         {"ALTER TABLE gongyingshang DROP COLUMN Lxdh", "ALTER TABLE gongyingshang ADD COLUMN Lxdh BLOB"},
         "Lxdh"},
        {"no data directory", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dstest::TempDir other;
        const std::string d = other.path() + "/crkdata";
        if (!c.damage.empty()) {
            store::Database::create(d, drugstockDecl());
            auto damaged = store::Database::open(d);
            for (const char* sql : c.damage) damaged->query(sql, {});
        }
        const std::string named = *c.named ? std::string(c.named) : "Data directory not found: " + d;
        {
            SCOPED_TRACE("in this process");
            messages.clear();
            EXPECT_EQ(createDrugstockWindows(d), nullptr);
            EXPECT_EQ(Formcrk, nullptr);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(named), std::string::npos) << messages[0];
        }
        SCOPED_TRACE("the program");
        const auto run = startUp(d);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 1u) << run.output;
        const QStringList& parts = run.lines.front();
        ASSERT_EQ(parts.size(), 3) << run.output;
        EXPECT_EQ(parts[0], "message");
        EXPECT_EQ(parts[1], kTitle);
        EXPECT_TRUE(parts[2].contains(QString::fromStdString(named))) << parts[2].toStdString();
    }
}

// On a server store, a store the program cannot reach or use is the same
// start-up failure: the error box with the server's message, no window, exit
// code 1. The hint that makes a store comes only where the server's
// database holds none of the program's tables, and names its connection file.
using ServerStartupTest = dstest::StockTest;

TEST_F(ServerStartupTest, AServerStoreThatCannotBeReachedOrUsedEndsWithTheErrorBox) {
    if (!testsupport::onServer()) GTEST_SKIP() << "server store only";
    testsupport::ServerStartFailures failures(dir);
    struct Case {
        std::string name, dir, said, hint;
    };
    std::vector<Case> cases;
    for (const auto& f : failures.cases()) cases.push_back({f.name, f.dir, f.said, ""});
    dstest::TempDir other;
    testsupport::StoreLocation broken(other.sub("broken"));
    store::Database::create(broken.dir(), drugstockDecl());
    store::Database::open(broken.dir())->query("DROP TABLE chuku", {});
    cases.push_back({"a table missing", broken.dir(), "chuku", ""});
    testsupport::StoreLocation empty(other.sub("empty"));
    cases.push_back({"a database without the tables", empty.dir(), "kucun",
                     testsupport::noStoreYetHint(empty.dir(), "drugstock")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("in this process");
            messages.clear();
            EXPECT_EQ(createDrugstockWindows(c.dir), nullptr);
            EXPECT_EQ(Formcrk, nullptr);
            ASSERT_EQ(messages.size(), 1u);
            const std::string& text = messages[0];
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
            EXPECT_EQ(text.find("data.sqlite3"), std::string::npos) << text;
            if (c.hint.empty())
                EXPECT_EQ(text.find("clinic-store"), std::string::npos) << text;
            else
                EXPECT_TRUE(text.size() > c.hint.size() && text.substr(text.size() - c.hint.size()) == c.hint)
                    << text;
        }
        SCOPED_TRACE("the program");
        const auto run = startUp(c.dir);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.lines.size(), 1u) << run.output;
        const QStringList& parts = run.lines.front();
        ASSERT_EQ(parts.size(), 3) << run.output;
        EXPECT_EQ(parts[0], "message");
        EXPECT_EQ(parts[1], kTitle);
        EXPECT_TRUE(parts[2].contains(QString::fromStdString(c.said))) << parts[2].toStdString();
    }
}

TEST_F(StartupTest, AGoodStoreShowsTheMainWindowMaximisedWithTheFocusInTheBox) {
    addDrug("A1");
    const auto run = startUp(dir);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.lines.size(), 1u) << run.output;
    const QStringList& parts = run.lines.front();
    ASSERT_EQ(parts.size(), 4) << run.output;
    EXPECT_EQ(parts[0], "window");
    // The window's own caption, without the program's title added to it.
    EXPECT_EQ(parts[1], QStringLiteral("安和诊所药品管理软件  Z2007.7  药品管理软件 Z2007.7 版"));
    EXPECT_EQ(parts[2], "maximised");
    EXPECT_EQ(parts[3], "EditBM");
}

}  // namespace
