#include "tools/clinic-store/store_use.h"

#include <sqlite3.h>

#include "platform/store/value.h"
#include "tools/clinic-store/store_files.h"

namespace storefiles {

namespace {

enum class Open { Alone, InUse };

// Opens the store, reads its schema and closes it again. With `exclusive`
// the read takes the store's exclusive lock, which fails at once while any
// other connection holds its shared lock. The last connection to close
// moves the write-ahead file's changes into the store and removes the file.
Open touch(const std::string& storeFile, bool exclusive) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw store::Error(storeFile + " cannot be opened: " + msg);
    }
    sqlite3_busy_timeout(db, 0);
    const char* sql = exclusive ? "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master"
                                : "SELECT count(*) FROM sqlite_master";
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    const std::string msg = sqlite3_errmsg(db);
    const int closed = sqlite3_close(db);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return Open::InUse;
    if (rc != SQLITE_OK) throw store::Error(storeFile + " cannot be read: " + msg);
    if (closed != SQLITE_OK) throw store::Error(storeFile + " cannot be closed cleanly");
    return Open::Alone;
}

}  // namespace

bool storeInUse(const std::string& storeFile) {
    if (!exists(storeFile) || !hasJournalFiles(storeFile)) return false;
    if (touch(storeFile, true) == Open::InUse) return true;
    // An exclusive connection keeps its index in memory and leaves the
    // shared-memory file; an ordinary one, the last to close, removes it.
    if (hasJournalFiles(storeFile) && touch(storeFile, false) == Open::InUse) return true;
    // Files there again mean a program started in between.
    return hasJournalFiles(storeFile);
}

}  // namespace storefiles
