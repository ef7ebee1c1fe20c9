// The cases a clinic with several PCs feels most, on a PostgreSQL server:
// casebook's next patient, number locate and name search, drugstock's
// posting of a stock-in row with its booking. The generated stores are
// copied onto the server first (one database per program, as a clinic's
// would be); each case runs at the real main window over the server store,
// beside its floor: the same answer's statements through libpq on the same
// server (the name search's own statement as the store sends it).
#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/bench_support.h"
#include "bench/floor.h"
#include "bench/pg_floor.h"
#include "casebook/Unitbinglidj.h"
#include "casebook/casebook_tables.h"
#include "drugstock/Unitcrk.h"
#include "drugstock/drugstock_tables.h"
#include "platform/data/table.h"
#include "platform/ui/dbgrid.h"
#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/store/server_connection_file.h"
#include "platform/store/store_transfer.h"
#include "platform/ui/edit.h"
#include "tests/support/server_store.h"

namespace bench {
namespace {

using store::Value;

// A generated SQLite store copied whole into a new server database, every
// record number and hidden key kept; returns the server store's location.
std::string copyOntoServer(const std::string& maintenance, const std::string& from, const std::string& name,
                           const store::ProgramDecl& decl) {
    {
        // Both statements go out as separate execs, outside a transaction block, because
        // PostgreSQL refuses to create or drop a database inside one. The braces end this
        // connection before the new database is filled.
        PgFloor admin(maintenance);
        // The name is pasted in unquoted, since an identifier can't be a bound parameter.
        // PostgreSQL folds it to lower case here but not in a connection string's dbname, so it
        // must be lower case already. template0 is the template that allows another encoding and
        // locale than the server's default.
        admin.exec(("DROP DATABASE IF EXISTS " + name).c_str());
        admin.exec(("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'")
                       .c_str());
    }
    const std::string location = from + "-server";
    // Whatever an earlier run left in this directory goes, so it describes only the database just
    // made.
    std::filesystem::remove_all(location);
    std::filesystem::create_directories(location);
    // The stream is a temporary, closed at the end of this statement, so the connection file is
    // complete before create() and open() are given the directory.
    std::ofstream(location + "/" + store::kConnectionFileName)
        << testsupport::withConnectionOption(maintenance, "dbname", name) << "\n";
    store::Database::create(location, decl);
    // Read only, so the generated store stays as it was for later runs.
    auto source = store::Database::open(from, store::Access::ReadOnly);
    auto target = store::Database::open(location);
    store::copyTables(decl, *source, *target);
    return location;
}

// What the server cases keep between runs. Windows and connections are built on first use and then
// shared, so a case that is filtered out costs none of them, and repetitions of a case meet the
// same window.
struct Server {
    Run run;  // the server stores' locations
    std::string casebookConn, drugstockConn;
    std::unique_ptr<TFormQorvanbldjxt> casebook;
    std::unique_ptr<TFormcrk> drugstock;
    std::unique_ptr<PgFloor> casebookFloor, drugstockFloor;

    // Cases call this before their timed loop, which keeps opening the window and its first
    // painting out of the measurement.
    TFormQorvanbldjxt& cw() {
        if (!casebook) {
            casebook = createCasebookWindows(run.casebookDir);
            casebook->show();
            settle();
        }
        return *casebook;
    }
    TFormcrk& dw() {
        if (!drugstock) {
            drugstock = std::make_unique<TFormcrk>(run.drugstockDir);
            drugstock->show();
            settle();
        }
        return *drugstock;
    }
    // Holds one connection for all casebook floors, so a statement prepared in one repetition is
    // reused by the next.
    PgFloor& cf() {
        if (!casebookFloor) casebookFloor = std::make_unique<PgFloor>(casebookConn);
        return *casebookFloor;
    }
    PgFloor& df() {
        if (!drugstockFloor) drugstockFloor = std::make_unique<PgFloor>(drugstockConn);
        return *drugstockFloor;
    }
};

// One instance for the whole process, reached by the case bodies when they run, long after
// registerServer() has returned. As a static it would outlive the QApplication in main, so
// closeServer() has to empty it first.
Server& sv() {
    static Server s;
    return s;
}

// The visits of one patient as the visit grid shows them.
void floorVisits(PgFloor& f, std::int64_t patient) {
    f.rows("SELECT * FROM binglitw WHERE brid = $1 ORDER BY brid, id", {Value(patient)});
}

}  // namespace

// Harmless when no server case ran: the pointers are then null and reset() does nothing.
void closeServer() {
    Server& s = sv();
    s.casebook.reset();
    s.drugstock.reset();
    s.casebookFloor.reset();
    s.drugstockFloor.reset();
}

// Copies both stores at registration, before any benchmark option is read, then picks what to
// search for, then adds the cases. `sqlite` keeps naming the generated stores while s.run is
// redirected to the copies; scale and day stay the same.
void registerServer(const Run& sqlite, const std::string& maintenance) {
    Server& s = sv();
    s.run = sqlite;
    const std::string scale = std::to_string(sqlite.scale);
    s.run.casebookDir = copyOntoServer(maintenance, sqlite.casebookDir, "bench_casebook_" + scale, casebookDecl());
    s.run.drugstockDir =
        copyOntoServer(maintenance, sqlite.drugstockDir, "bench_drugstock_" + scale, drugstockDecl());
    // The database names must match those given to copyOntoServer() above.
    s.casebookConn = testsupport::withConnectionOption(maintenance, "dbname", "bench_casebook_" + scale);
    s.drugstockConn = testsupport::withConnectionOption(maintenance, "dbname", "bench_drugstock_" + scale);

    // What the cases look for, taken from the generated store itself.
    Floor source(store::storePath(sqlite.casebookDir));
    // Used below both as the number of patients and as their highest number, which holds when the
    // numbers run from 1 to n.
    const std::int64_t n = source.one("SELECT count(*) FROM bingren");
    const std::string manyName = "王";
    // Takes a three-character name contained in exactly one patient's name, its own, so the search
    // for it has a single hit.
    const std::string oneName =
        source.text("SELECT Xm FROM bingren b WHERE length(Xm) = 3 AND "
                    "(SELECT count(*) FROM bingren o WHERE o.Xm LIKE '%' || b.Xm || '%') = 1 LIMIT 1");
    Floor drugSource(store::storePath(sqlite.drugstockDir));
    const std::int64_t drugs = drugSource.one("SELECT count(*) FROM kucun");

    addCase(
        "server casebook: next patient, visits following",
        [](benchmark::State& st) {
            auto& w = sv().cw();
            // Each repetition starts from the same patient, wherever the last one stopped.
            w.Tablebingren->first();
            for (auto _ : st) {
                w.Tablebingren->next();
                // Wraps round, as the library decides how many iterations run.
                if (w.Tablebingren->eof()) w.Tablebingren->first();
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [n](benchmark::State& st) {
            auto& f = sv().cf();
            std::int64_t id = 1;
            for (auto _ : st) {
                // The remainder does the wrapping: with n = 1000, patient 1000 gives 0, and the
                // smallest number above 0 comes next.
                id = f.one("SELECT id FROM bingren WHERE id > $1 ORDER BY id LIMIT 1", {Value(id % n)});
                f.rows("SELECT * FROM bingren WHERE id = $1", {Value(id)});
                floorVisits(f, id);
            }
        });

    addCase(
        "server casebook: number locate, per keystroke",
        [n](benchmark::State& st) {
            auto& w = sv().cw();
            // With n = 1000 this is 428, so the loop types 4, 42, 428 and then 4 again.
            const std::string number = std::to_string(n * 3 / 7);
            std::size_t typed = 0;
            for (auto _ : st) {
                typed = typed % number.size() + 1;
                w.Editblhxm->setText(QString::fromStdString(number.substr(0, typed)));
                readScreen(w.DBGridBingren);
                readScreen(w.DBGridbingli);
            }
        },
        [n](benchmark::State& st) {
            auto& f = sv().cf();
            const std::string number = std::to_string(n * 3 / 7);
            std::size_t typed = 0;
            for (auto _ : st) {
                typed = typed % number.size() + 1;
                // Each prefix is itself looked up as a whole patient number.
                const std::int64_t id = std::stoll(number.substr(0, typed));
                f.rows("SELECT * FROM bingren WHERE id = $1", {Value(id)});
                floorVisits(f, id);
            }
        });

    const auto nameSearch = [](const std::string& name) {
        // The name is captured by value because the body runs after registerServer() and its
        // locals are gone.
        return [name](benchmark::State& st) {
            auto& w = sv().cw();
            for (auto _ : st) {
                w.Editblhxm->setText(QString::fromStdString(name));
                w.BitBtnczxmClick();
                readScreen(w.DBGridBingren);
            }
        };
    };
    // The search's own statement, as the store sends it, then for one hit
    // the patient's visits.
    const auto nameFloor = [](const std::string& name, bool locate) {
        // Translated once at registration, so the translation isn't timed.
        const std::string search = translated("SELECT Id, Xm, Xb, Nl, Gzdw, Lxdh FROM bingren WHERE IFNULL(Xm, '') "
                                              "LIKE ? ORDER BY Xm COLLATE cp936");
        return [name, locate, search](benchmark::State& st) {
            auto& f = sv().cf();
            for (auto _ : st) {
                f.rows(search, {Value("%" + name + "%")});
                if (locate) {
                    const std::int64_t id =
                        f.one("SELECT id FROM bingren WHERE xm = $1 ORDER BY id LIMIT 1", {Value(name)});
                    floorVisits(f, id);
                }
            }
        };
    };
    addCase("server casebook: name search, many hits", nameSearch(manyName), nameFloor(manyName, false));
    addCase("server casebook: name search, one hit", nameSearch(oneName), nameFloor(oneName, true));

    addCase(
        "server drugstock: post a stock-in row with its booking",
        [drugs](benchmark::State& st) {
            auto& w = sv().dw();
            // Choosing the drug and repainting for it happen before the loop; only the posting is
            // timed.
            w.Tablekucun->moveTo(static_cast<int>(drugs / 2));
            settle();
            for (auto _ : st) {
                // Every iteration leaves one more row behind, so the table grows during a run. The
                // next run starts from a new copy.
                w.Tableruku->insert();
                w.Tableruku->fieldByName("Rkshuliang").setValue(Value(3));
                w.Tableruku->fieldByName("Rkdanjia").setValue(Value(2.5));
                w.Tableruku->post();
                readScreen(w.DBGrid1);
                readScreen(w.DBGrid3);
            }
        },
        [drugs](benchmark::State& st) {
            auto& f = sv().df();
            // Sent untranslated, so rowid must be a real column here: PostgreSQL has none built
            // in. With 500 drugs the offset skips 250 and takes the 251st.
            const std::int64_t drug =
                f.one("SELECT rowid FROM kucun ORDER BY rowid LIMIT 1 OFFSET $1", {Value(drugs / 2)});
            const std::string code = f.text("SELECT bianma FROM kucun WHERE rowid = $1", {Value(drug)});
            const std::string day = store::dateText(sv().run.today);
            for (auto _ : st) {
                // One transaction, so the row, the drug's totals and the booked mark are committed
                // together, with a single commit per iteration.
                f.exec("BEGIN");
                const std::int64_t row =
                    f.one("INSERT INTO ruku (rkdbianhao, bianma, gysbianma, rkriqi, rkshuliang, rkdanjia, rkbz) "
                          "VALUES ('R2026122142', $1, 'G00001', $2, 3, 2.5, '未记库存') RETURNING rowid",
                          {Value(code), Value(day)});
                // Locks the drug's row until COMMIT, so no other session can change the totals
                // between this read and the update.
                f.rows("SELECT kucun, rukuzs, rukuzje FROM kucun WHERE rowid = $1 FOR UPDATE", {Value(drug)});
                // 7.5 is 3 × 2.5. The right-hand sides see the old values, so the average must add
                // the new amounts again: 10 received for 20 becomes 27.5 / 13, about 2.12.
                f.rows("UPDATE kucun SET kucun = kucun + 3, rukuzs = rukuzs + 3, rukuzje = rukuzje + 7.5, "
                       "pjrkj = (rukuzje + 7.5) / (rukuzs + 3) WHERE rowid = $1",
                       {Value(drug)});
                f.rows("UPDATE ruku SET rkbz = '已记库存' WHERE rowid = $1", {Value(row)});
                f.exec("COMMIT");
            }
        });
}

}  // namespace bench
