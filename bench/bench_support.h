// What the window benchmarks share: where the generated stores are, the
// scale being measured, registering a case beside its floor, and letting the
// window repaint as the screen would.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

class QWidget;

namespace bench {

struct Run {
    int scale = 1;
    std::string casebookDir;   // generated stores of this scale
    std::string drugstockDir;
    int today = 0;             // the day the stores were generated around
};

// Registers "<name>/ours" and, when `floor` is set, "<name>/floor". Each
// measures its body once per iteration; medians of a few repetitions are
// reported.
void addCase(const std::string& name, std::function<void(benchmark::State&)> ours,
             std::function<void(benchmark::State&)> floor = {});

// What a grid shows on its screen now: every visible cell's text read from
// its model, as painting reads them, without rasterising the text (Qt's text
// shaping takes milliseconds per grid and would hide what the data costs).
void readScreen(QWidget* grid);
// Runs the pending events (painting included).
void settle();

void registerCasebook(const Run& run);
void registerDrugstock(const Run& run);
// The server cases instead: the stores of `run` copied onto the server whose
// maintenance database `maintenance` (a libpq connection string) names.
void registerServer(const Run& run, const std::string& maintenance);
// Closes the windows the cases kept open, while the application still exists.
void closeCasebook();
void closeDrugstock();
void closeServer();

// The peak memory of the process in kilobytes (VmHWM).
long peakMemoryKb();

}  // namespace bench
