// The floor of a case: the least work SQLite's own C interface does for the
// same answer on the same store, over a connection of its own with the same
// durability as the programs' (write-ahead log, full sync).
#pragma once

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/value.h"

namespace bench {

class Floor {
public:
    explicit Floor(const std::string& storeFile) {
        if (sqlite3_open_v2(storeFile.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + storeFile);
        exec("PRAGMA synchronous=FULL");
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Floor() {
        for (auto& [sql, s] : statements_) sqlite3_finalize(s);
        sqlite3_close_v2(db_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(msg);
        }
    }

    // Runs a statement to its end, reading every column of every row as the
    // programs would need it; returns the number of rows.
    int rows(const std::string& sql, const std::vector<store::Value>& params = {}) {
        sqlite3_stmt* s = prepared(sql, params);
        int n = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++n;
            for (int c = 0, cols = sqlite3_column_count(s); c < cols; ++c) {
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_TEXT: sink_ += static_cast<std::size_t>(sqlite3_column_bytes(s, c)); break;
                    case SQLITE_BLOB: sink_ += static_cast<std::size_t>(sqlite3_column_bytes(s, c)); break;
                    default: sink_ += static_cast<std::size_t>(sqlite3_column_int64(s, c)); break;
                }
            }
        }
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        return n;
    }
    // The first column of the first row (an integer), or -1 when there is none.
    std::int64_t one(const std::string& sql, const std::vector<store::Value>& params = {}) {
        sqlite3_stmt* s = prepared(sql, params);
        const std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_reset(s);
        return v;
    }
    std::string text(const std::string& sql, const std::vector<store::Value>& params = {}) {
        sqlite3_stmt* s = prepared(sql, params);
        std::string v;
        if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_TEXT)
            v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_reset(s);
        return v;
    }
    sqlite3* handle() { return db_; }

private:
    sqlite3_stmt* prepared(const std::string& sql, const std::vector<store::Value>& params) {
        sqlite3_stmt*& s = statements_[sql];
        if (!s && sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_) + (": " + sql));
        sqlite3_clear_bindings(s);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const store::Value& v = params[i];
            const int at = static_cast<int>(i + 1);
            if (v.isInt()) sqlite3_bind_int64(s, at, v.asInt());
            else if (v.isFloat()) sqlite3_bind_double(s, at, v.asFloat());
            else if (v.isText()) sqlite3_bind_text(s, at, v.asText().c_str(), -1, SQLITE_TRANSIENT);
            else sqlite3_bind_null(s, at);
        }
        return s;
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::size_t sink_ = 0;
};

}  // namespace bench
