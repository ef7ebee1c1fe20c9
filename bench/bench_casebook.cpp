// casebook's main window on a generated store: opening, moving, the number
// locate, the name search, the follow-up reminder, grid screens and posting
// a visit, each beside its floor.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <memory>

#include "bench/bench_support.h"
#include "bench/floor.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/casebook_tables.h"
#include "platform/data/session.h"
#include "platform/data/table.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edit.h"

namespace bench {
namespace {

using store::Value;

struct Casebook {
    Run run;
    // The patient table alone over a session of its own: the data layer's
    // part of a case without the window's controls.
    std::unique_ptr<data::Session> session;
    std::unique_ptr<data::Table> patientTable;
    std::unique_ptr<TFormQorvanbldjxt> window;
    std::unique_ptr<Floor> floor;
    std::int64_t patients = 0;
    std::string manyName, oneName;

    TFormQorvanbldjxt& w() {
        if (!window) {
            window = createCasebookWindows(run.casebookDir);
            window->show();
            settle();
        }
        return *window;
    }
    Floor& f() {
        if (!floor) floor = std::make_unique<Floor>(store::storePath(run.casebookDir));
        return *floor;
    }
};

Casebook& cb() {
    static Casebook c;
    return c;
}

// The posting cases spread their rows over this many patients or drugs.
constexpr int kPostedTo = 200;

int visibleRows(ui::DBGrid* grid) {
    const int h = grid->verticalHeader()->defaultSectionSize();
    return h > 0 ? grid->viewport()->height() / h + 1 : 30;
}

// The visits of one patient as the visit grid shows them.
void floorVisits(Floor& f, std::int64_t patient) {
    f.rows("SELECT * FROM binglitw WHERE Brid = ?1 ORDER BY Brid, Id", {Value(patient)});
}

}  // namespace

void closeCasebook() {
    cb().patientTable.reset();
    cb().session.reset();
    cb().window.reset();
    cb().floor.reset();
}

void registerCasebook(const Run& run) {
    Casebook& c = cb();
    c.run = run;
    c.patients = c.f().one("SELECT count(*) FROM bingren");
    c.manyName = "王";
    // A three-character name that no other name contains: the search finds one patient.
    c.oneName = c.f().text("SELECT Xm FROM bingren b WHERE length(Xm) = 3 AND "
                           "(SELECT count(*) FROM bingren o WHERE o.Xm LIKE '%' || b.Xm || '%') = 1 LIMIT 1");
    const std::int64_t n = c.patients;

    addCase(
        "casebook: open the main window",
        [](benchmark::State& s) {
            for (auto _ : s) {
                auto w = createCasebookWindows(cb().run.casebookDir);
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
                Floor f(store::storePath(cb().run.casebookDir));
                f.one("SELECT count(*) FROM bingren");
                f.rows("SELECT * FROM bingren ORDER BY Id LIMIT 30");
                floorVisits(f, f.one("SELECT Id FROM bingren ORDER BY Id LIMIT 1"));
            }
        });

    addCase(
        "casebook: next patient, visits following",
        [](benchmark::State& s) {
            auto& w = cb().w();
            w.Tablebingren->first();
            for (auto _ : s) {
                w.Tablebingren->next();
                if (w.Tablebingren->eof()) w.Tablebingren->first();
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [n](benchmark::State& s) {
            auto& f = cb().f();
            std::int64_t id = 1;
            for (auto _ : s) {
                id = f.one("SELECT Id FROM bingren WHERE Id > ?1 ORDER BY Id LIMIT 1", {Value(id % n)});
                f.rows("SELECT * FROM bingren WHERE Id = ?1", {Value(id)});
                floorVisits(f, id);
            }
        });

    addCase(
        "casebook: number locate, per keystroke",
        [n](benchmark::State& s) {
            auto& w = cb().w();
            const std::string number = std::to_string(n * 3 / 7);
            std::size_t typed = 0;
            for (auto _ : s) {
                typed = typed % number.size() + 1;
                w.Editblhxm->setText(QString::fromStdString(number.substr(0, typed)));
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [n](benchmark::State& s) {
            auto& f = cb().f();
            const std::string number = std::to_string(n * 3 / 7);
            std::size_t typed = 0;
            for (auto _ : s) {
                typed = typed % number.size() + 1;
                const std::int64_t id = std::stoll(number.substr(0, typed));
                f.rows("SELECT * FROM bingren WHERE Id = ?1", {Value(id)});
                floorVisits(f, id);
            }
        });

    const auto nameSearch = [](const std::string& name) {
        return [name](benchmark::State& s) {
            auto& w = cb().w();
            for (auto _ : s) {
                w.Editblhxm->setText(QString::fromStdString(name));
                w.BitBtnczxmClick();
                readScreen(w.DBGridBingren);
            }
        };
    };
    const auto nameFloor = [](const std::string& name, bool locate) {
        return [name, locate](benchmark::State& s) {
            auto& f = cb().f();
            for (auto _ : s) {
                f.rows("SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM bingren WHERE IFNULL(Xm, '') LIKE ?1 ORDER BY Xm",
                       {Value("%" + name + "%")});
                if (locate) {
                    const std::int64_t id =
                        f.one("SELECT Id FROM bingren WHERE Xm = ?1 ORDER BY Id LIMIT 1", {Value(name)});
                    floorVisits(f, id);
                }
            }
        };
    };
    addCase("casebook: name search, many hits", nameSearch(c.manyName), nameFloor(c.manyName, false));
    addCase("casebook: name search, one hit", nameSearch(c.oneName), nameFloor(c.oneName, true));

    addCase(
        "casebook: follow-up reminder",
        [](benchmark::State& s) {
            auto& w = cb().w();
            for (auto _ : s) {
                w.BitBtnTsfzClick();
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [](benchmark::State& s) {
            auto& f = cb().f();
            const std::string tomorrow = store::dateText(cb().run.today + 1);
            for (auto _ : s) {
                // The list, then every patient again from the first.
                f.rows("SELECT * FROM bingren WHERE Fzyysj = ?1 ORDER BY Id", {Value(tomorrow)});
                f.rows("SELECT Id FROM bingren ORDER BY Id");
                floorVisits(f, f.one("SELECT Id FROM bingren ORDER BY Id LIMIT 1"));
            }
        });

    // The reminder's filter alone, as the click runs it, without its window:
    // tomorrow's patients selected and counted, then every patient again.
    addCase(
        "casebook: follow-up reminder, filter on and off",
        [](benchmark::State& s) {
            auto& w = cb().w();
            for (auto _ : s) {
                w.Tablebingren->setFilter(data::FieldEquals{"Fzyysj", Value(cb().run.today + 1)});
                w.Tablebingren->setFiltered(true);
                benchmark::DoNotOptimize(w.Tablebingren->recordCount());
                readScreen(w.DBGridBingren);
                w.Tablebingren->setFiltered(false);
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [](benchmark::State& s) {
            auto& f = cb().f();
            const std::string tomorrow = store::dateText(cb().run.today + 1);
            for (auto _ : s) {
                f.rows("SELECT * FROM bingren WHERE Fzyysj = ?1 ORDER BY Id", {Value(tomorrow)});
                f.rows("SELECT Id FROM bingren ORDER BY Id");
                f.rows("SELECT * FROM bingren ORDER BY Id LIMIT 20");
                floorVisits(f, f.one("SELECT Id FROM bingren ORDER BY Id LIMIT 1"));
            }
        });

    // The same with the filter as a predicate read row by row, the way the
    // reminder filtered before its day had an index: for comparison.
    // `onOnly`: switching the filter off again (every patient's key read
    // again, which grows with the table) is left out of the time.
    const auto tableAlone = [](bool predicate, bool onOnly) {
        return [predicate, onOnly](benchmark::State& s) {
            Casebook& c = cb();
            if (!c.patientTable) {
                c.session = data::Session::open(c.run.casebookDir);
                c.patientTable = std::make_unique<data::Table>(*c.session, *casebookDecl().findTable("bingren.DB"));
                c.patientTable->open();
            }
            const int tomorrow = c.run.today + 1;
            const auto followUp = static_cast<std::size_t>(c.patientTable->fieldByName("Fzyysj").index());
            for (auto _ : s) {
                if (predicate) {
                    c.patientTable->setFilter([tomorrow, followUp](const store::Row& row) {
                        return row[followUp].isInt() && row[followUp].asInt() == tomorrow;
                    });
                } else {
                    c.patientTable->setFilter(data::FieldEquals{"Fzyysj", Value(tomorrow)});
                }
                c.patientTable->setFiltered(true);
                benchmark::DoNotOptimize(c.patientTable->recordCount());
                for (int i = 0; i < 20 && i < c.patientTable->recordCount(); ++i)
                    benchmark::DoNotOptimize(c.patientTable->valueAt(i, 1));
                if (onOnly) s.PauseTiming();
                c.patientTable->setFiltered(false);
                for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(c.patientTable->valueAt(i, 1));
                if (onOnly) s.ResumeTiming();
            }
        };
    };
    const auto tableAloneFloor = [](benchmark::State& s) {
            auto& f = cb().f();
            const std::string tomorrow = store::dateText(cb().run.today + 1);
            for (auto _ : s) {
                f.rows("SELECT * FROM bingren WHERE Fzyysj = ?1 ORDER BY Id", {Value(tomorrow)});
                f.rows("SELECT Id FROM bingren ORDER BY Id");
                f.rows("SELECT * FROM bingren ORDER BY Id LIMIT 20");
            }
    };
    const auto listFloor = [](benchmark::State& s) {
        auto& f = cb().f();
        const std::string tomorrow = store::dateText(cb().run.today + 1);
        for (auto _ : s) f.rows("SELECT * FROM bingren WHERE Fzyysj = ?1 ORDER BY Id", {Value(tomorrow)});
    };
    addCase("casebook: follow-up reminder, the patient table alone", tableAlone(false, false), tableAloneFloor);
    addCase("casebook: follow-up reminder, the patient table alone, as a predicate", tableAlone(true, false),
            tableAloneFloor);
    addCase("casebook: follow-up reminder, tomorrow's list alone", tableAlone(false, true), listFloor);
    addCase("casebook: follow-up reminder, tomorrow's list alone, as a predicate", tableAlone(true, true),
            listFloor);

    // One screen of the patient grid: a new screen every time, near the top,
    // the middle or the end of the table, scrolled to (the current patient
    // stays), and the same rows reached by moving to them (the visits and
    // their notes follow each move).
    for (const auto& [where, base] : {std::pair<const char*, std::int64_t>{"top", 0},
                                      {"middle", n / 2}, {"end", n - 8 * 70 - 40}}) {
        const std::int64_t start = std::max<std::int64_t>(0, base);
        const auto screenFloor = [start](benchmark::State& s) {
            auto& f = cb().f();
            const int rows = visibleRows(cb().w().DBGridBingren);
            int i = 0;
            for (auto _ : s) {
                f.rows("SELECT * FROM bingren WHERE Id > ?1 ORDER BY Id LIMIT ?2",
                       {Value(start + (i++ % 8) * 70), Value(rows)});
            }
        };
        addCase(
            std::string("casebook: patient grid screen, ") + where,
            [start](benchmark::State& s) {
                auto& w = cb().w();
                w.Tablebingren->first();
                settle();
                int i = 0;
                for (auto _ : s) {
                    w.DBGridBingren->verticalScrollBar()->setValue(static_cast<int>(start + (i++ % 8) * 70));
                    readScreen(w.DBGridBingren);
                }
                w.DBGridBingren->verticalScrollBar()->setValue(0);
            },
            screenFloor);
        // A move also shows the visits of the patient moved to: its floor
        // reads them beside the screen, as next patient's does.
        const auto moveFloor = [start](benchmark::State& s) {
            auto& f = cb().f();
            const int rows = visibleRows(cb().w().DBGridBingren);
            int i = 0;
            for (auto _ : s) {
                const Value before(start + (i++ % 8) * 70);
                f.rows("SELECT * FROM bingren WHERE Id > ?1 ORDER BY Id LIMIT ?2", {before, Value(rows)});
                floorVisits(f, f.one("SELECT Id FROM bingren WHERE Id > ?1 ORDER BY Id LIMIT 1", {before}));
            }
        };
        addCase(
            std::string("casebook: patient grid, moving to a row, ") + where,
            [start](benchmark::State& s) {
                auto& w = cb().w();
                int i = 0;
                for (auto _ : s) {
                    w.Tablebingren->moveTo(static_cast<int>(start + (i++ % 8) * 70));
                    readScreen(w.DBGridBingren);
                }
            },
            moveFloor);
    }

    // What the screen adds to a move: Qt painting both grids of the window.
    addCase("casebook: paint the patient and visit grids (no floor)", [](benchmark::State& s) {
        auto& w = cb().w();
        for (auto _ : s) {
            w.DBGridBingren->viewport()->repaint();
            w.DBGridbingli->viewport()->repaint();
        }
    });

    addCase(
        "casebook: post a new visit with its rules",
        [](benchmark::State& s) {
            auto& w = cb().w();
            // Kept from run to run of the case (the library runs it several
            // times over the same patients): a date proposed again would not
            // be later than the one the run before carried.
            static int later = 400;
            int i = 0;
            for (auto _ : s) {
                // Each post goes to another of a few hundred patients, so
                // that no patient's visit list grows past what a clinic has.
                s.PauseTiming();
                w.Tablebingren->moveTo(static_cast<int>(cb().patients / 3 + i++ % kPostedTo));
                settle();
                s.ResumeTiming();
                w.TableBingli->insert();
                w.TableBingli->fieldByName("Zhsu").setAsString("复查");
                // Each visit proposes a later follow-up, so the rule moves the patient's every time.
                w.TableBingli->fieldByName("Fzyysj").setValue(Value(cb().run.today + later++));
                w.TableBingli->post();
                readScreen(w.DBGridbingli);
            }
        },
        [](benchmark::State& s) {
            auto& f = cb().f();
            const std::string day = store::dateText(cb().run.today);
            int later = 4000, i = 0;
            for (auto _ : s) {
                const std::int64_t patient = cb().patients / 3 + 1 + i++ % kPostedTo;
                const std::string next = store::dateText(cb().run.today + later++);
                f.exec("BEGIN IMMEDIATE");
                f.rows("INSERT INTO binglitw (Brid, Lzrq, Zhsu, Xbs, Jcsj, Zhengduan, Zhiliao, Fzyysj) "
                       "VALUES (?1, ?2, '复查', '现病史', '检查所见', '诊断', '治疗', ?3)",
                       {Value(patient), Value(day), Value(next)});
                f.rows("UPDATE bingren SET Fzyysj = ?1 WHERE Id = ?2", {Value(next), Value(patient)});
                f.exec("COMMIT");
            }
        });
}

}  // namespace bench
