#include "platform/store/store_copy.h"

#include <sqlite3.h>

#include <cstring>

#include "platform/store/sqlite_database.h"

namespace store {

namespace {

// Pages copied per step, and the pauses allowed while another connection
// holds a lock the copy must wait for (a checkpoint, a schema change).
constexpr int kPagesPerStep = 1024;
constexpr int kBusyPauseMs = 50;
constexpr int kMaxBusyPauses = 200;

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
    std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

// Copies database `from` into the empty database `to`; false with the
// reason in `why` when `from` cannot be read whole.
bool copyPages(sqlite3* from, sqlite3* to, std::string& why) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        why = sqlite3_errmsg(to);
        return false;
    }
    int pauses = 0;
    int rc;
    while ((rc = sqlite3_backup_step(b, kPagesPerStep)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc != SQLITE_OK) {
            if (++pauses > kMaxBusyPauses) break;
            sqlite3_sleep(kBusyPauseMs);
        }
    }
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return true;
    why = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
              ? std::string("the store stayed locked by another program")
              : std::string(sqlite3_errstr(rc));
    return false;
}

void openForWriting(Connection& c, const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &c.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw Error("Cannot write " + file + ": " + c.error());
}

void exec(Connection& c, const char* sql, const std::string& what) {
    if (sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw Error(what + ": " + c.error());
}

}  // namespace

std::optional<std::string> copyDatabaseFile(const std::string& fromFile, const std::string& toFile) {
    Connection from, to;
    if (sqlite3_open_v2(fromFile.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return from.error();
    openForWriting(to, toFile);
    std::string why;
    if (!copyPages(from.db, to.db, why)) return why;
    return std::nullopt;
}

bool SqliteDatabase::backupTo(const std::string& file, const ProgramDecl&) {
    Connection copy;
    openForWriting(copy, file);
    std::string why;
    if (!copyPages(db_, copy.db, why)) throw Error("Cannot back up " + storePath(dir_) + ": " + why);
    // One file that needs nothing beside it, whatever it is copied to.
    exec(copy, "PRAGMA journal_mode=DELETE", "Cannot finish the backup");
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(copy.db, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK)
        throw Error("Cannot check the backup: " + copy.error());
    const bool ok = sqlite3_step(s) == SQLITE_ROW &&
                    std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
    sqlite3_finalize(s);
    if (!ok) return false;
    if (sqlite3_close(copy.db) != SQLITE_OK) throw Error("Cannot finish the backup: " + copy.error());
    copy.db = nullptr;
    return true;
}

}  // namespace store
