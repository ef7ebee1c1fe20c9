#include "tests/support/fault_vfs.h"

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace faultvfs {
namespace {

struct State {
    sqlite3_vfs* real = nullptr;
    bool armed = false;
    Fault fault;
    long sinceArmed = 0;  // operations of the fault's kind since it was armed
    int injected = 0;
    std::array<long, 4> counts{};
    std::function<void(Op)> hook;
};

State& state() {
    static State s;
    return s;
}

// Counts an operation and says whether it is to fail, and with what code.
int decide(Op op, int ioError, int fullError) {
    State& s = state();
    ++s.counts[static_cast<std::size_t>(op)];
    if (s.hook) s.hook(op);
    if (!s.armed || s.fault.op != op) return SQLITE_OK;
    ++s.sinceArmed;
    if (s.sinceArmed < s.fault.nth) return SQLITE_OK;
    if (s.fault.once) s.armed = false;
    ++s.injected;
    return s.fault.failure == Failure::DiskFull ? fullError : ioError;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // placed right after this struct
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int xClose(sqlite3_file* f) {
    sqlite3_file* r = real(f);
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    if (int rc = decide(Op::Read, SQLITE_IOERR_READ, SQLITE_IOERR_READ)) return rc;
    return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    if (int rc = decide(Op::Write, SQLITE_IOERR_WRITE, SQLITE_FULL)) return rc;
    return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int xSync(sqlite3_file* f, int flags) {
    if (int rc = decide(Op::Sync, SQLITE_IOERR_FSYNC, SQLITE_FULL)) return rc;
    return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file* f, int level) {
    if (int rc = decide(Op::Lock, SQLITE_IOERR_LOCK, SQLITE_IOERR_LOCK)) return rc;
    return real(f)->pMethods->xLock(real(f), level);
}
int xUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    if (flags & SQLITE_SHM_LOCK) {
        if (int rc = decide(Op::Lock, SQLITE_IOERR_SHMLOCK, SQLITE_IOERR_SHMLOCK)) return rc;
    }
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return real(f)->pMethods->xShmUnmap(real(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    // Memory-mapped reads would bypass the counting; refuse them so that
    // SQLite reads through xRead.
    (void)f, (void)offset, (void)amount;
    *out = nullptr;
    return SQLITE_OK;
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    (void)f, (void)offset, (void)p;
    return SQLITE_OK;
}

const sqlite3_io_methods kMethods = {
    3,         xClose,        xRead,           xWrite,     xTruncate,   xSync,
    xFileSize, xLock,         xUnlock,         xCheckReservedLock,      xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
    xFetch,    xUnfetch,
};

int xOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    (void)vfs;
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    f->pMethods = nullptr;
    sqlite3_vfs* r = state().real;
    const int rc = r->xOpen(r, name, file->real, flags, outFlags);
    if (rc == SQLITE_OK && file->real->pMethods) f->pMethods = &kMethods;
    return rc;
}

sqlite3_vfs& vfs() {
    static sqlite3_vfs v = [] {
        sqlite3_vfs* r = sqlite3_vfs_find(nullptr);
        if (!r) throw std::runtime_error("no default SQLite file system");
        state().real = r;
        sqlite3_vfs w = *r;
        w.pNext = nullptr;
        w.zName = kName;
        w.szOsFile = static_cast<int>(sizeof(File)) + r->szOsFile;
        w.xOpen = xOpen;
        // The rest (delete, access, full path, randomness, time) pass
        // straight to the real one through its own pointer.
        w.pAppData = r->pAppData;
        return w;
    }();
    return v;
}

}  // namespace

void install() {
    static const bool done = [] {
        sqlite3_initialize();
        if (sqlite3_vfs_register(&vfs(), 1) != SQLITE_OK) throw std::runtime_error("cannot register the test file system");
        return true;
    }();
    (void)done;
}

void arm(const Fault& fault) {
    State& s = state();
    s.fault = fault;
    s.sinceArmed = 0;
    s.armed = true;
}

void clear() { state().armed = false; }

int injected() { return state().injected; }

long count(Op op) { return state().counts[static_cast<std::size_t>(op)]; }

void setHook(std::function<void(Op)> hook) { state().hook = std::move(hook); }

const char* name(Op op) {
    switch (op) {
        case Op::Read: return "read";
        case Op::Write: return "write";
        case Op::Sync: return "sync";
        case Op::Lock: return "lock";
    }
    return "?";
}

const char* name(Failure failure) { return failure == Failure::DiskFull ? "full disk" : "I/O error"; }

}  // namespace faultvfs
