// Opening, moving, locating and following a link on a store of a million
// visit-like rows under a hundred thousand patient-like rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/data/datasource.h"
#include "platform/data/session.h"
#include "platform/data/table.h"

namespace {

using store::Kind;

constexpr int kMasters = 100'000;
constexpr int kDetailsPerMaster = 10;
constexpr int kDetails = kMasters * kDetailsPerMaster;

store::TableDecl masterDecl() {
    return {"people.DB",
            {{"Id", Kind::AutoInc, 0, "Number", true},
             {"Code", Kind::Text, 10, "Code"},
             {"Name", Kind::Text, 8, "Name"},
             {"Due", Kind::Date, 0, "Due"}},
            {{"pcode", {"Code"}}}};
}

store::TableDecl detailDecl() {
    return {"visits.DB",
            {{"Id", Kind::AutoInc, 0, "Number", true},
             {"Pid", Kind::Int32, 0, "Patient"},
             {"Note", Kind::Memo, 200, "Note"},
             {"Qty", Kind::Int32, 0, "Quantity"},
             {"Code", Kind::Text, 12, "Code"}},
            {{"vpid", {"Pid"}}, {"vcode", {"Code"}}}};
}

std::string codeOf(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%07d", i);
    return buf;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

// Fills the store in one transaction with prepared statements: the data
// layer's own insert would work too, only much slower for a million rows.
void generate(const std::string& dir) {
    store::Database::create(dir, {"bench", "", {masterDecl(), detailDecl()}});
    sqlite3* db = nullptr;
    sqlite3_open(store::storePath(dir).c_str(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* m = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO people (Code, Name, Due) VALUES (?1, ?2, ?3)", -1, &m, nullptr);
    for (int i = 1; i <= kMasters; ++i) {
        const std::string code = codeOf((i * 7919) % kMasters);
        sqlite3_bind_text(m, 1, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(m, 2, "病人", -1, SQLITE_STATIC);
        sqlite3_bind_text(m, 3, "2007-08-01", -1, SQLITE_STATIC);
        sqlite3_step(m);
        sqlite3_reset(m);
    }
    sqlite3_finalize(m);
    sqlite3_stmt* d = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO visits (Pid, Note, Qty, Code) VALUES (?1, ?2, ?3, ?4)", -1, &d, nullptr);
    const std::string note(120, 'n');
    for (int i = 0; i < kDetails; ++i) {
        // Visits of one patient are spread over the table, as years of data are.
        sqlite3_bind_int(d, 1, i % kMasters + 1);
        sqlite3_bind_text(d, 2, note.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(d, 3, i);
        const std::string code = codeOf(i);
        sqlite3_bind_text(d, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(d);
        sqlite3_reset(d);
    }
    sqlite3_finalize(d);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

std::string gDir;

void BM_OpenMillionRows(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    for (auto _ : state) {
        data::Table t(*session, detailDecl());
        t.open();
        benchmark::DoNotOptimize(t.recordCount());
    }
}
BENCHMARK(BM_OpenMillionRows)->Unit(benchmark::kMillisecond);

void BM_OpenMillionRowsInIndexOrder(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    for (auto _ : state) {
        data::Table t(*session, detailDecl());
        t.setIndexName("vcode");
        t.open();
        benchmark::DoNotOptimize(t.recordCount());
    }
}
BENCHMARK(BM_OpenMillionRowsInIndexOrder)->Unit(benchmark::kMillisecond);

void BM_MoveToRandomRow(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    data::Table t(*session, detailDecl());
    t.open();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> row(0, t.recordCount() - 1);
    for (auto _ : state) {
        t.moveTo(row(rng));
        benchmark::DoNotOptimize(t.fieldByName("Qty").asInteger());
    }
}
BENCHMARK(BM_MoveToRandomRow)->Unit(benchmark::kMicrosecond);

void BM_NextThroughRows(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    data::Table t(*session, detailDecl());
    t.open();
    for (auto _ : state) {
        t.next();
        if (t.eof()) t.first();
        benchmark::DoNotOptimize(t.fieldByName("Qty").asInteger());
    }
}
BENCHMARK(BM_NextThroughRows)->Unit(benchmark::kMicrosecond);

// Argument 0: the exact key; 1: the key as the beginning of the code.
void BM_LocateByIndexedCode(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    data::Table t(*session, detailDecl());
    t.open();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, kDetails - 1);
    const data::LocateOptions opts{state.range(0) == 1, false};
    for (auto _ : state) {
        const bool found = t.locateText("Code", codeOf(pick(rng)), opts);
        if (!found) state.SkipWithError("a generated code was not found");
    }
}
BENCHMARK(BM_LocateByIndexedCode)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LocateByNumber(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    data::Table t(*session, detailDecl());
    t.open();
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> pick(1, kDetails);
    for (auto _ : state) {
        if (!t.locate("Id", store::Value(pick(rng)))) state.SkipWithError("a number was not found");
    }
}
BENCHMARK(BM_LocateByNumber)->Unit(benchmark::kMicrosecond);

void BM_LinkFollowsMasterMove(benchmark::State& state) {
    auto session = data::Session::open(gDir);
    data::Table master(*session, masterDecl());
    data::DataSource source(&master);
    data::Table detail(*session, detailDecl());
    detail.setIndexName("vpid");
    detail.setMasterFields("Id");
    detail.setMasterSource(&source);
    master.open();
    detail.open();
    std::mt19937 rng(13);
    std::uniform_int_distribution<int> row(0, kMasters - 1);
    for (auto _ : state) {
        master.moveTo(row(rng));
        if (detail.recordCount() != kDetailsPerMaster) state.SkipWithError("wrong range");
        benchmark::DoNotOptimize(detail.fieldByName("Qty").asInteger());
    }
}
BENCHMARK(BM_LinkFollowsMasterMove)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench-data-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    gDir = tmpl + "/store";
    generate(gDir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(tmpl);
    return 0;
}
