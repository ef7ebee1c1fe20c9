// A SQLite file system for tests that wraps the default one and can make one
// of its operations fail: the n-th read, write, sync or lock from the moment
// the fault is armed, with an I/O error or a full disk, only once or on every
// later call of that kind until it is cleared. It also counts the operations
// and can call a hook before each one (the crash harness stops there).
//
// install() registers it as the process's default file system, so every
// store opened afterwards goes through it, the programs' windows included;
// nothing happens until a fault is armed.
#pragma once

#include <functional>

namespace faultvfs {

inline constexpr const char* kName = "clinic-fault";

enum class Op { Read, Write, Sync, Lock };
enum class Failure { IoError, DiskFull };

struct Fault {
    Op op = Op::Write;
    int nth = 1;  // 1: the next operation of that kind
    Failure failure = Failure::IoError;
    bool once = true;  // false: every later operation of that kind fails until clear()
};

// Registers the file system (once) and makes it the default.
void install();
// Arms a fault; the counting of its kind starts again from 0.
void arm(const Fault& fault);
// Disarms; the next operations succeed.
void clear();
// Operations failed since install().
int injected();
// Operations of a kind done since install() (failed ones included).
long count(Op op);
// Called before every counted operation, with its kind (empty: none).
void setHook(std::function<void(Op)> hook);

const char* name(Op op);
const char* name(Failure failure);

}  // namespace faultvfs
