// The window benchmarks: bench_windows --stores DIR --scale N --today YYYY-MM-DD
// [Google Benchmark options], on the generated stores DIR/casebook-N and
// DIR/drugstock-N; or bench_windows --peak-memory casebook|drugstock
// --stores DIR --scale N, which opens that main window, scrolls every grid to
// its end (drugstock: and locates a document number among every stock row)
// and prints the process's peak memory in kilobytes. With --server CONNINFO
// the stores are copied onto that PostgreSQL server first and only the
// server cases run.
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "casebook/Unitbinglidj.h"
#include "drugstock/Unitcrk.h"
#include "platform/data/table.h"
#include "platform/store/date.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edit.h"
#include "platform/ui/seams.h"

namespace bench {

void addCase(const std::string& name, std::function<void(benchmark::State&)> ours,
             std::function<void(benchmark::State&)> floor) {
    auto tune = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    tune(benchmark::RegisterBenchmark((name + "/ours").c_str(), ours));
    if (floor) tune(benchmark::RegisterBenchmark((name + "/floor").c_str(), floor));
}

void settle() { QApplication::processEvents(); }

void readScreen(QWidget* widget) {
    auto* view = qobject_cast<QAbstractItemView*>(widget);
    if (!view || !view->model()) return;
    QAbstractItemModel* model = view->model();
    int first = view->indexAt(QPoint(0, 0)).row();
    int last = view->indexAt(QPoint(0, view->viewport()->height() - 1)).row();
    if (first < 0) first = 0;
    if (last < 0) last = model->rowCount() - 1;
    for (int r = first; r <= last; ++r)
        for (int c = 0; c < model->columnCount(); ++c) benchmark::DoNotOptimize(model->data(model->index(r, c)));
}

long peakMemoryKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace bench

namespace {

void toEnd(ui::DBGrid* grid) {
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    bench::settle();
}

int peakMemory(const std::string& program, const bench::Run& run) {
    if (program == "casebook") {
        auto w = createCasebookWindows(run.casebookDir);
        w->show();
        bench::settle();
        w->Tablebingren->last();
        toEnd(w->DBGridBingren);
        w->TableBingli->last();
        toEnd(w->DBGridbingli);
    } else {
        auto w = std::make_unique<TFormcrk>(run.drugstockDir);
        w->show();
        bench::settle();
        // Every stock row of every drug shown, and each grid at its end.
        w->CheckBoxQXRKXX->setChecked(true);
        w->CheckBoxQXCKXX->setChecked(true);
        for (data::Table* t : {w->Tablekucun.get(), w->Tablegongyingshang.get(), w->Tableruku.get(),
                               w->Tablechuku.get()})
            t->last();
        for (ui::DBGrid* g : {w->DBGrid1, w->DBGrid2, w->DBGrid3, w->DBGrid4}) toEnd(g);
        // A document number located among every stock-in and stock-out row:
        // the positions of their keys are listed for it.
        for (auto enter : {&TFormcrk::DBGrid3Enter, &TFormcrk::DBGrid4Enter}) {
            (w.get()->*enter)(nullptr);
            w->EditBM->setText(QStringLiteral("R2"));
            w->EditBM->setText(QStringLiteral("C2"));
            w->EditBM->setText(QString());
        }
    }
    std::cout << bench::peakMemoryKb() << '\n';
    return 0;
}

// The offscreen platform cannot bring a window to the front, and writes a
// warning saying so to stderr for each window shown (every modal window a
// case opens); a desktop platform raises the window and writes nothing.
// That one warning is left out, so that no case is timed writing it; every
// other message goes where it went.
QtMessageHandler qtMessages = nullptr;

void withoutOffscreenRaiseWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support raise()")) return;
    qtMessages(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        qtMessages = qInstallMessageHandler(withoutOffscreenRaiseWarning);
    bench::Run run;
    std::string stores, memoryOf, server;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--stores") stores = next();
        else if (a == "--scale") run.scale = std::stoi(next());
        else if (a == "--today") run.today = store::parseDate(next()).value_or(0);
        else if (a == "--peak-memory") memoryOf = next();
        else if (a == "--server") server = next();
        else rest.push_back(argv[i]);
    }
    if (stores.empty() || (run.today == 0 && memoryOf.empty())) {
        std::cerr << "usage: bench_windows --stores DIR --scale N --today YYYY-MM-DD [--server CONNINFO] [benchmark options]\n"
                     "       bench_windows --peak-memory casebook|drugstock --stores DIR --scale N\n";
        return 2;
    }
    run.casebookDir = stores + "/casebook-" + std::to_string(run.scale);
    run.drugstockDir = stores + "/drugstock-" + std::to_string(run.scale);
    ui::seams().today = [&run] { return run.today; };
    ui::seams().message = [](const QString&, const QString&) {};
    ui::seams().confirm = [](const QString&, const QString&) { return ui::Answer::Ok; };
    ui::seams().modalWindow = [](QWidget* w) { w->close(); };
    if (!memoryOf.empty()) return peakMemory(memoryOf, run);

    if (server.empty()) {
        bench::registerCasebook(run);
        bench::registerDrugstock(run);
    } else {
        bench::registerServer(run, server);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::closeCasebook();
    bench::closeDrugstock();
    bench::closeServer();
    return 0;
}
