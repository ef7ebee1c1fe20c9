/*
 * Gives an SQLite connection the cp936 collation, by wrapping the text comparison in a C callback.
 */
#include "platform/store/collations.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "platform/store/value.h"
#include "platform/text/text.h"

namespace store {
namespace {

// SQLite passes lengths in bytes and no terminating zero, so the views are built from pointer and
// size.
int compareCp936(void*, int sizeA, const void* a, int sizeB, const void* b) {
    const std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(sizeA));
    const std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(sizeB));
    try {
        return text::compareCp936(x, y);
    } catch (...) {
        // Out of memory inside SQLite's sort: no exception may cross into C.
        return text::compareOrdinal(x, y);
    }
}

}  // namespace

// SQLite keeps collations per connection, so this must run on each one before a statement names
// the collation.
void registerCollations(sqlite3* db) {
    const int rc = sqlite3_create_collation_v2(db, kCp936Collation, SQLITE_UTF8, nullptr, compareCp936, nullptr);
    if (rc != SQLITE_OK) throw Error(std::string("Cannot register the collation ") + kCp936Collation + ": " + sqlite3_errstr(rc));
}

}  // namespace store
