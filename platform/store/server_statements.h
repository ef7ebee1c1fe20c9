// Inside the server store only: the statements the connection prepared,
// kept by their SQL text and parameter types so that each is parsed once
// per connection. A new connection (after a lost one) starts with none.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/server_database.h"
#include "platform/store/server_values.h"

namespace store {

namespace detail {

inline constexpr const char* kLockedMessage = "The store is locked by another program; try again.";
inline constexpr const char* kLostPrefix = "The connection to the database server was lost: ";
// Prepared statements vary little; past this many they are all let go.
inline constexpr std::size_t kMaxPreparedStatements = 256;

// A server store's names: tables, columns and indexes in ASCII lower case,
// quoted.
std::string serverName(const std::string& name);

// The message of a failed result, or of the connection when there is none.
std::string errorText(const pg_conn* conn, const pg_result* r);

// A connection lost for `why`: kLostPrefix and why, and, when the
// connection took an unfinished transaction with it, that nothing of the
// operation was saved.
std::string lostMessage(const std::string& why, bool nothingSaved);
// A connection lost at COMMIT, and the server not able to say afterwards
// whether it committed, for `why`.
std::string unconfirmedMessage(const std::string& why);

}  // namespace detail

class ServerDatabase::Statements {
public:
    struct Prepared {
        std::string name;
        int paramCount = 0;
    };
    // The statement prepared for this text and these types, if any.
    const Prepared* find(const std::string& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    std::string nextName() { return "clinic_" + std::to_string(++counter_); }
    const Prepared& add(const std::string& key, const std::string& name, int paramCount) {
        return map_.insert_or_assign(key, Prepared{name, paramCount}).first->second;
    }
    bool full() const { return map_.size() >= detail::kMaxPreparedStatements; }
    void clear() { map_.clear(); }
    static std::string keyOf(const std::string& sql, const std::vector<detail::Param>& params) {
        std::string key = sql;
        key += '\0';
        for (const auto& p : params) key += std::to_string(p.type) + ",";
        return key;
    }

private:
    std::unordered_map<std::string, Prepared> map_;
    std::size_t counter_ = 0;
};

// Statements that write outside a transaction run in one of their own, so
// that they too wait for the write lock.
class ServerDatabase::Writing {
public:
    explicit Writing(ServerDatabase& db) : db_(db), own_(db.depth_ == 0) {
        if (own_) db_.begin();
    }
    ~Writing() {
        if (own_ && db_.depth_ > 0) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    void done() {
        if (own_) db_.commit();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

private:
    ServerDatabase& db_;
    bool own_;
};

}  // namespace store
