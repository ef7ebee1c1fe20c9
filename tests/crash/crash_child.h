// What both day-of-work children share: the command line
//     DIR SEED [writes|ops N]
// and the stop before the n-th write or sync ("writes") or the n-th store
// operation of any kind ("ops", a point anywhere in the store's traffic):
// the child stops itself there and its parent kills it. At the end of a day
// that was not stopped, the child prints how many of each it made, so the
// parent can draw kill points inside the day.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/fault_vfs.h"

namespace crashday {

struct Args {
    std::string dir;
    unsigned seed = 0;
};

inline long& writesAndSyncs() {
    static long n = 0;
    return n;
}
inline long& allOps() {
    static long n = 0;
    return n;
}

inline Args parse(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DIR SEED [writes|ops N]\n", argv[0]);
        std::exit(2);
    }
    Args a{argv[1], static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))};
    std::string mode = argc >= 5 ? argv[3] : "";
    const long stopAt = argc >= 5 ? std::strtol(argv[4], nullptr, 10) : 0;
    faultvfs::install();
    faultvfs::setHook([mode, stopAt](faultvfs::Op op) {
        const bool writeOrSync = op == faultvfs::Op::Write || op == faultvfs::Op::Sync;
        if (writeOrSync) ++writesAndSyncs();
        ++allOps();
        const long n = mode == "writes" ? (writeOrSync ? writesAndSyncs() : 0) : mode == "ops" ? allOps() : 0;
        // Stopped before the operation runs; the parent's SIGKILL ends it here.
        if (n == stopAt && stopAt > 0) std::raise(SIGSTOP);
    });
    return a;
}

inline void reportCounts() {
    std::printf("counts\t%ld\t%ld\n", writesAndSyncs(), allOps());
    std::fflush(stdout);
}

// The prices of the day: quarters, so that every amount and every
// difference booking is exact in binary and a replay must match to the bit.
inline double price(std::mt19937& rng) {
    static const double prices[] = {0.25, 0.5, 1.25, 2, 3.75, 10.5, 7};
    return prices[rng() % (sizeof prices / sizeof prices[0])];
}

}  // namespace crashday
