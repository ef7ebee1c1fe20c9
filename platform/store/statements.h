// Inside the store only: SQLite statements as every part of the store uses
// them. A prepared statement is kept for reuse by its SQL text, held for one
// use at a time, and its values bound and read in the store's value form;
// SQLite's failures become the store's errors.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/store/sqlite_database.h"

namespace store {

namespace detail {

inline constexpr const char* kLockedMessage = "The store is locked by another program; try again.";
// Local SQL texts come from the programs and vary little; the cache is only
// cleared should it ever grow past this.
inline constexpr std::size_t kMaxCachedStatements = 256;

// Another connection's lock, whichever SQLite reports.
bool isBusy(int rc);
// The store's error for a failed SQLite call: the "locked" message for a
// lock, else what failed and SQLite's reason.
[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what);

// A value bound and read as SQLite holds it; the kinds' conversions are
// codec.h's, done before binding and after reading.
void bindValue(sqlite3* db, sqlite3_stmt* s, int pos, const Value& v);
Value columnValue(sqlite3_stmt* s, int col);

// A cached prepared statement and how many readers hold it right now; a
// statement in use is never finalized when the cache makes room.
struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    int users = 0;
};

// Holds a cached statement for one use and resets and clears it when done,
// even when an exception leaves early, so that no read stays open.
class Use {
public:
    explicit Use(CachedStatement* c) : c_(c) { ++c_->users; }
    ~Use() {
        sqlite3_reset(c_->stmt);
        sqlite3_clear_bindings(c_->stmt);
        --c_->users;
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* get() const { return c_->stmt; }

private:
    CachedStatement* c_;
};

}  // namespace detail

class SqliteDatabase::Statements {
public:
    explicit Statements(sqlite3* db) : db_(db) {}
    ~Statements() {
        for (auto& [sql, c] : map_) sqlite3_finalize(c.stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    detail::CachedStatement* get(const std::string& sql) {
        if (auto it = map_.find(sql); it != map_.end()) return &it->second;
        if (map_.size() >= detail::kMaxCachedStatements) evictIdle();
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &s, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(s);
            detail::fail(db_, rc, "Cannot run the statement");
        }
        if (!s) throw Error("The statement is empty");
        for (; tail && *tail; ++tail) {
            if (*tail != ';' && static_cast<unsigned char>(*tail) > ' ') {
                sqlite3_finalize(s);
                throw Error("Only one statement can be run at a time");
            }
        }
        // Nodes of an unordered_map stay where they are, so the pointer
        // handed out survives later insertions.
        return &map_.emplace(sql, detail::CachedStatement{s, 0}).first->second;
    }

private:
    void evictIdle() {
        for (auto it = map_.begin(); it != map_.end();) {
            if (it->second.users == 0) {
                sqlite3_finalize(it->second.stmt);
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }

    sqlite3* db_;
    std::unordered_map<std::string, detail::CachedStatement> map_;
};

}  // namespace store
