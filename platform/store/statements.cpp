#include "platform/store/statements.h"

namespace store::detail {

bool isBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    if (isBusy(rc)) throw Error(kLockedMessage);
    throw Error(what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

void bindValue(sqlite3* db, sqlite3_stmt* s, int pos, const Value& v) {
    int rc = SQLITE_OK;
    switch (v.v.index()) {
        case 0: rc = sqlite3_bind_null(s, pos); break;
        case 1: rc = sqlite3_bind_int64(s, pos, v.asInt()); break;
        case 2: rc = sqlite3_bind_double(s, pos, v.asFloat()); break;
        case 3:
            rc = sqlite3_bind_text64(s, pos, v.asText().data(), v.asText().size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case 4:
            // An empty vector may have no storage, and SQLite binds a blob
            // without a pointer as NULL: an empty blob is bound as one.
            rc = v.asBlob().empty() ? sqlite3_bind_zeroblob(s, pos, 0)
                                    : sqlite3_bind_blob64(s, pos, v.asBlob().data(), v.asBlob().size(),
                                                          SQLITE_TRANSIENT);
            break;
    }
    if (rc != SQLITE_OK) fail(db, rc, "Cannot bind a value");
}

Value columnValue(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(s, col)));
        case SQLITE_FLOAT: return Value(sqlite3_column_double(s, col));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, col));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s, col));
            return Value(Blob(p, p + n));
        }
        default: return Value();
    }
}

}  // namespace store::detail
