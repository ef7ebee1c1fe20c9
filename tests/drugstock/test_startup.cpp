// Start-up: what is current after the store opens, and a store that cannot
// be opened ending the program with the error box and exit code 1.
#include <QProcess>

#include "tests/drugstock/fixture.h"

namespace {

using dstest::StockTest;

TEST_F(StockTest, StartsOnTheFirstDrugWithItsRowsAndTheFirstSupplier) {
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

struct ProbeRun {
    int exitCode;
    QString out;
};

ProbeRun runStartUp(const std::string& dir) {
    QProcess p;
    p.start(QStringLiteral(DRUGSTOCK_STARTUP_PROBE), {QString::fromStdString(dir)});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput())};
}

const QString kTitle = QStringLiteral("安和诊所药品管理软件  Z2007.7");

TEST_F(StockTest, AStoreThatCannotBeOpenedEndsWithTheErrorBoxAndExitCodeOne) {
    const struct {
        const char* name;
        std::vector<const char*> damage;  // SQL run on the store; empty: no store at all
        const char* named;                // what the message names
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
        const ProbeRun run = runStartUp(d);
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
        const QStringList parts = lines.front().split('\t');
        ASSERT_EQ(parts.size(), 3) << run.out.toStdString();
        EXPECT_EQ(parts[0], "message");
        EXPECT_EQ(parts[1], kTitle);
        EXPECT_TRUE(parts[2].contains(QString::fromUtf8(c.named))) << parts[2].toStdString();
    }
}

TEST_F(StockTest, AGoodStoreShowsTheMainWindowMaximisedWithTheFocusInTheBox) {
    addDrug("A1");
    const ProbeRun run = runStartUp(dir);
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QStringList parts = run.out.trimmed().split('\t');
    ASSERT_EQ(parts.size(), 4) << run.out.toStdString();
    EXPECT_EQ(parts[0], "window");
    EXPECT_TRUE(parts[1].startsWith(kTitle + "  ")) << parts[1].toStdString();
    EXPECT_EQ(parts[2], "maximised");
    EXPECT_EQ(parts[3], "EditBM");
}

}  // namespace
