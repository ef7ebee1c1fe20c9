// drugstock's main window on a generated store: opening, the code typed into
// EditBM (also into the stock-in rows of every drug), the locate buttons, the
// show-all box, posting a stock-in row with its booking and the status bar
// tick, each beside its floor.
#include <QApplication>
#include <QHeaderView>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "bench/floor.h"
#include "drugstock/Unitcrk.h"
#include "platform/data/table.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edit.h"

namespace bench {
namespace {

using store::Value;

struct Drugstock {
    Run run;
    std::unique_ptr<TFormcrk> window;
    std::unique_ptr<Floor> floor;
    std::int64_t drugs = 0, stockIn = 0;

    TFormcrk& w() {
        if (!window) {
            window = std::make_unique<TFormcrk>(run.drugstockDir);
            window->show();
            settle();
        }
        return *window;
    }
    Floor& f() {
        if (!floor) floor = std::make_unique<Floor>(store::storePath(run.drugstockDir));
        return *floor;
    }
};

Drugstock& ds() {
    static Drugstock d;
    return d;
}

std::string drugCode(std::int64_t i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "YP%06lld", static_cast<long long>(i));
    return buf;
}

// The smallest text above every text that begins with `prefix`.
std::string upper(std::string prefix) {
    prefix.back() = static_cast<char>(prefix.back() + 1);
    return prefix;
}

// The posting case spreads its rows over this many drugs.
constexpr int kPostedTo = 200;

// A drug's stock-in and stock-out rows, as the linked grids show them.
void floorLinked(Floor& f, const std::string& code) {
    f.rows("SELECT * FROM ruku WHERE Bianma = ?1 ORDER BY Bianma, rowid", {Value(code)});
    f.rows("SELECT * FROM chuku WHERE Bianma = ?1 ORDER BY Bianma, rowid", {Value(code)});
}

// Typing into EditBM, alternating between two texts so that each write is a change.
std::function<void(benchmark::State&)> typeInto(void (TFormcrk::*enter)(QWidget*), std::string a, std::string b,
                                                bool showAllStockIn = false) {
    return [=](benchmark::State& s) {
        auto& w = ds().w();
        if (showAllStockIn) w.CheckBoxQXRKXX->setChecked(true);
        (w.*enter)(nullptr);
        int i = 0;
        for (auto _ : s) {
            w.EditBM->setText(QString::fromStdString(i++ % 2 ? b : a));
            // With every stock-in row shown only the stock-in grid can move.
            if (!showAllStockIn) readScreen(w.DBGrid1);
            readScreen(w.DBGrid3);
            if (!showAllStockIn) readScreen(w.DBGrid4);
        }
        w.EditBM->setText(QString());
        if (showAllStockIn) w.CheckBoxQXRKXX->setChecked(false);
        settle();
    };
}

}  // namespace

void closeDrugstock() {
    ds().window.reset();
    ds().floor.reset();
}

void registerDrugstock(const Run& run) {
    Drugstock& d = ds();
    d.run = run;
    d.drugs = d.f().one("SELECT count(*) FROM kucun");
    d.stockIn = d.f().one("SELECT count(*) FROM ruku");
    const std::string codeA = drugCode(d.drugs / 3), codeB = drugCode(d.drugs * 2 / 3);
    const std::string inA = d.f().text("SELECT Rkdbianhao FROM ruku WHERE rowid = ?1", {Value(d.stockIn / 2)});
    const std::string inB = d.f().text("SELECT Rkdbianhao FROM ruku WHERE rowid = ?1", {Value(d.stockIn * 9 / 10)});
    const std::string outA = d.f().text("SELECT Ckdbianhao FROM chuku WHERE rowid = ?1", {Value(d.stockIn / 2)});

    addCase(
        "drugstock: open the main window",
        [](benchmark::State& s) {
            for (auto _ : s) {
                auto w = std::make_unique<TFormcrk>(ds().run.drugstockDir);
                w->show();
                settle();
                s.PauseTiming();
                w.reset();
                settle();
                s.ResumeTiming();
            }
        },
        [](benchmark::State& s) {
            for (auto _ : s) {
                Floor f(store::storePath(ds().run.drugstockDir));
                f.rows("SELECT * FROM kucun ORDER BY rowid LIMIT 30");
                f.rows("SELECT * FROM gongyingshang ORDER BY rowid LIMIT 30");
                floorLinked(f, f.text("SELECT Bianma FROM kucun ORDER BY rowid LIMIT 1"));
            }
        });

    const auto codeFloor = [](std::string a, std::string b, bool hit) {
        return [=](benchmark::State& s) {
            auto& f = ds().f();
            int i = 0;
            for (auto _ : s) {
                const std::string& t = i++ % 2 ? b : a;
                const std::int64_t row = f.one("SELECT rowid FROM kucun WHERE Bianma >= ?1 AND Bianma < ?2 ORDER BY rowid LIMIT 1",
                                            {Value(t), Value(upper(t))});
                if (hit && row >= 0) floorLinked(f, f.text("SELECT Bianma FROM kucun WHERE rowid = ?1", {Value(row)}));
            }
        };
    };
    addCase("drugstock: drug code typed, hit", typeInto(&TFormcrk::DBGrid1Enter, codeA, codeB),
            codeFloor(codeA, codeB, true));
    addCase("drugstock: drug code typed, miss", typeInto(&TFormcrk::DBGrid1Enter, "YQ1", "YQ2"),
            codeFloor("YQ1", "YQ2", false));

    // 全显入库 checked: the document number typed is found among the stock-in
    // rows of every drug, in the order of the link index.
    // The floor: the row through the document numbers' index, and for a hit
    // the screen of stock-in rows from it in the link's order.
    const auto detachedFloor = [](std::string a, std::string b) {
        return [=](benchmark::State& s) {
            auto& f = ds().f();
            const int rows = ds().w().DBGrid3->viewport()->height() /
                                 std::max(1, ds().w().DBGrid3->verticalHeader()->defaultSectionSize()) + 1;
            int i = 0;
            for (auto _ : s) {
                const std::string& t = i++ % 2 ? b : a;
                const std::int64_t row = f.one("SELECT rowid FROM ruku WHERE Rkdbianhao >= ?1 AND Rkdbianhao < ?2 "
                                               "ORDER BY +Bianma, +rowid LIMIT 1",
                                               {Value(t), Value(upper(t))});
                if (row < 0) continue;
                const std::string code = f.text("SELECT Bianma FROM ruku WHERE rowid = ?1", {Value(row)});
                f.rows("SELECT * FROM ruku WHERE Bianma > ?1 OR (Bianma = ?1 AND rowid >= ?2) "
                       "ORDER BY Bianma, rowid LIMIT ?3",
                       {Value(code), Value(row), Value(rows)});
            }
        };
    };
    addCase("drugstock: number typed, all stock-in shown, hit", typeInto(&TFormcrk::DBGrid3Enter, inA, inB, true),
            detachedFloor(inA, inB));
    addCase("drugstock: number typed, all stock-in shown, miss",
            typeInto(&TFormcrk::DBGrid3Enter, "R1999", "R1998", true), detachedFloor("R1999", "R1998"));

    struct Button {
        const char* name;
        void (TFormcrk::*click)(QWidget*);
        std::string text, sql, locate;
    };
    const Button buttons[] = {
        {"drugs", &TFormcrk::BitBtnDWKCClick, codeA,
         "SELECT Bianma AS \"编码\", Pingming AS \"品名\", Guige AS \"规格\" FROM kucun WHERE Bianma LIKE ?1",
         "SELECT rowid FROM kucun WHERE Bianma >= ?1 AND Bianma < ?2 ORDER BY rowid LIMIT 1"},
        {"suppliers", &TFormcrk::BitBtnDWGYSClick, "G00012",
         "SELECT Gysbianma AS \"供应商编码\", Gysmc AS \"供应商名称\", Lxr AS \"联系人\" FROM gongyingshang WHERE "
         "Gysbianma LIKE ?1",
         "SELECT rowid FROM gongyingshang WHERE Gysbianma >= ?1 AND Gysbianma < ?2 ORDER BY rowid LIMIT 1"},
        {"stock-in", &TFormcrk::BitBtnDwrkClick, inA,
         "SELECT Rkdbianhao AS \"入库编号\", Bianma AS \"材料编码\", Rkriqi AS \"入库日期\" FROM ruku WHERE "
         "Rkdbianhao LIKE ?1",
         "SELECT rowid FROM ruku WHERE Bianma IS ?3 AND Rkdbianhao >= ?1 AND Rkdbianhao < ?2 ORDER BY Bianma, rowid "
         "LIMIT 1"},
        {"stock-out", &TFormcrk::BitBtnDwckClick, outA,
         "SELECT Ckdbianhao AS \"出库编号\", Bianma AS \"材料编码\", Ckriqi AS \"出库日期\" FROM chuku WHERE "
         "Ckdbianhao LIKE ?1",
         "SELECT rowid FROM chuku WHERE Bianma IS ?3 AND Ckdbianhao >= ?1 AND Ckdbianhao < ?2 ORDER BY Bianma, rowid "
         "LIMIT 1"},
    };
    for (const Button& b : buttons) {
        addCase(
            std::string("drugstock: locate button, ") + b.name,
            [b](benchmark::State& s) {
                auto& w = ds().w();
                for (auto _ : s) {
                    w.EditBM->setText(QString::fromStdString(b.text));
                    (w.*b.click)(nullptr);
                    for (ui::DBGrid* g : {w.DBGrid1, w.DBGrid2, w.DBGrid3, w.DBGrid4}) readScreen(g);
                    s.PauseTiming();
                    w.EditBM->setText(QString());
                    s.ResumeTiming();
                }
            },
            [b](benchmark::State& s) {
                auto& f = ds().f();
                const std::string current = f.text("SELECT Bianma FROM kucun ORDER BY rowid LIMIT 1");
                for (auto _ : s) {
                    f.rows(b.sql, {Value("%" + b.text + "%")});
                    std::vector<Value> params{Value(b.text), Value(upper(b.text))};
                    if (b.locate.find("?3") != std::string::npos) params.push_back(Value(current));
                    f.one(b.locate, params);
                }
            });
    }

    addCase(
        "drugstock: show-all stock-in checked and unchecked",
        [](benchmark::State& s) {
            auto& w = ds().w();
            for (auto _ : s) {
                w.CheckBoxQXRKXX->setChecked(true);
                readScreen(w.DBGrid3);
                w.CheckBoxQXRKXX->setChecked(false);
                readScreen(w.DBGrid3);
            }
        },
        [](benchmark::State& s) {
            auto& f = ds().f();
            const std::string current = f.text("SELECT Bianma FROM kucun ORDER BY rowid LIMIT 1");
            for (auto _ : s) {
                f.rows("SELECT rowid FROM ruku ORDER BY Bianma, rowid");
                f.rows("SELECT * FROM ruku WHERE Bianma = ?1 ORDER BY Bianma, rowid", {Value(current)});
            }
        });

    addCase(
        "drugstock: post a stock-in row with its booking",
        [](benchmark::State& s) {
            auto& w = ds().w();
            int i = 0;
            for (auto _ : s) {
                // Each post goes to another of a few hundred drugs, so that
                // no drug's stock-in list grows past what a clinic has.
                s.PauseTiming();
                w.Tablekucun->moveTo(static_cast<int>(ds().drugs / 2 + i++ % kPostedTo));
                settle();
                s.ResumeTiming();
                w.Tableruku->insert();
                w.Tableruku->fieldByName("Rkshuliang").setValue(Value(3));
                w.Tableruku->fieldByName("Rkdanjia").setValue(Value(2.5));
                w.Tableruku->post();
                readScreen(w.DBGrid1);
                readScreen(w.DBGrid3);
            }
        },
        [](benchmark::State& s) {
            auto& f = ds().f();
            std::vector<std::pair<std::int64_t, std::string>> drugs;
            for (int k = 0; k < kPostedTo; ++k) {
                const std::int64_t drug = f.one("SELECT rowid FROM kucun ORDER BY rowid LIMIT 1 OFFSET ?1",
                                                {Value(ds().drugs / 2 + k)});
                drugs.emplace_back(drug, f.text("SELECT Bianma FROM kucun WHERE rowid = ?1", {Value(drug)}));
            }
            const std::string day = store::dateText(ds().run.today);
            int i = 0;
            for (auto _ : s) {
                const auto& [drug, code] = drugs[static_cast<std::size_t>(i++ % kPostedTo)];
                f.exec("BEGIN IMMEDIATE");
                f.rows("INSERT INTO ruku (Rkdbianhao, Bianma, Gysbianma, Rkriqi, Rkshuliang, Rkdanjia, Rkbz) "
                       "VALUES ('R2026122142', ?1, 'G00001', ?2, 3, 2.5, '未记库存')",
                       {Value(code), Value(day)});
                const std::int64_t row = sqlite3_last_insert_rowid(f.handle());
                f.rows("UPDATE kucun SET Kucun = Kucun + 3, Rukuzs = Rukuzs + 3, Rukuzje = Rukuzje + 7.5, "
                       "Pjrkj = (Rukuzje + 7.5) / (Rukuzs + 3) WHERE rowid = ?1",
                       {Value(drug)});
                f.rows("UPDATE ruku SET Rkbz = '已记库存' WHERE rowid = ?1", {Value(row)});
                f.exec("COMMIT");
            }
        });

    addCase("drugstock: status bar tick, nothing changed", [](benchmark::State& s) {
        auto& w = ds().w();
        w.Timer1Timer(nullptr);
        for (auto _ : s) w.Timer1Timer(nullptr);
    });
    addCase("drugstock: status bar tick, one panel changed", [](benchmark::State& s) {
        auto& w = ds().w();
        int i = 0;
        for (auto _ : s) {
            s.PauseTiming();
            w.Tablegongyingshang->moveTo(i++ % 2);
            s.ResumeTiming();
            w.Timer1Timer(nullptr);
        }
    });
}

}  // namespace bench
