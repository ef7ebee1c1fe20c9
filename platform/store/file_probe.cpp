#include "platform/store/file_probe.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "platform/store/sql_names.h"
#include "platform/store/value.h"

namespace store {

bool lockedByAnother(const std::string& storeFile, bool exclusive) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(storeFile.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw Error(storeFile + " cannot be opened: " + msg);
    }
    sqlite3_busy_timeout(db, 0);
    const char* sql = exclusive ? "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_master"
                                : "SELECT count(*) FROM sqlite_master";
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    const std::string msg = sqlite3_errmsg(db);
    const int closed = sqlite3_close(db);
    if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) return true;
    if (rc != SQLITE_OK) throw Error(storeFile + " cannot be read: " + msg);
    if (closed != SQLITE_OK) throw Error(storeFile + " cannot be closed cleanly");
    return false;
}

FileContents fileContents(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return FileContents::CannotOpen;
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
    std::vector<std::string> tables;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                           -1, &s, nullptr) != SQLITE_OK)
        return FileContents::NotADatabase;
    while (sqlite3_step(s) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const auto& t : tables) {
        const std::string sql = "SELECT EXISTS (SELECT 1 FROM " + quoteIdent(t) + ")";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw Error(path + " cannot be read: " + sqlite3_errmsg(db));
        const bool any = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) != 0;
        sqlite3_finalize(s);
        if (any) return FileContents::Rows;
    }
    return FileContents::NoRows;
}

}  // namespace store
