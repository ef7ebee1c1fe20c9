// The faults to inject into one operation of the store, one per step: the
// operation is set up and run once without a fault to count its reads,
// writes, syncs and locks (the set-up's own are not counted), and every one
// of them becomes a case, failing with an I/O error once, and the writes
// and syncs also with a full disk that stays full until it is cleared.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/store/database.h"
#include "tests/support/fault_vfs.h"

namespace testsupport {

struct FaultCase {
    faultvfs::Fault fault;
    std::string label;  // "write 3 of 9, full disk until cleared"
};

inline std::vector<FaultCase> faultCasesFor(const std::function<void()>& setUp,
                                            const std::function<void()>& operation) {
    using faultvfs::Op;
    const std::array<Op, 4> ops = {Op::Read, Op::Write, Op::Sync, Op::Lock};
    std::array<long, 4> before{}, made{};
    setUp();
    for (std::size_t i = 0; i < ops.size(); ++i) before[i] = faultvfs::count(ops[i]);
    operation();
    for (std::size_t i = 0; i < ops.size(); ++i) made[i] = faultvfs::count(ops[i]) - before[i];

    std::vector<FaultCase> cases;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        for (long n = 1; n <= made[i]; ++n) {
            const std::string step = std::string(faultvfs::name(ops[i])) + " " + std::to_string(n) + " of " +
                                     std::to_string(made[i]);
            cases.push_back({{ops[i], static_cast<int>(n), faultvfs::Failure::IoError, true}, step + ", I/O error once"});
            if (ops[i] == Op::Write || ops[i] == Op::Sync)
                cases.push_back({{ops[i], static_cast<int>(n), faultvfs::Failure::DiskFull, false},
                                 step + ", full disk until cleared"});
        }
    }
    return cases;
}

// SQLite keeps a transaction's changed pages in memory until the commit, so
// that every write falls in the commit. With a page cache this small it
// writes them to the log as they change, and each statement of a chain of
// nested posts (the booking, the mark, the carry-over) does I/O of its own.
inline void spillEveryPage(store::Database& db) {
    db.query("PRAGMA cache_size=1", {});
    db.query("PRAGMA cache_spill=1", {});
}

}  // namespace testsupport
