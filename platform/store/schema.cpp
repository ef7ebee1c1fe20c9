// The store's schema against the declarations: the check of a table, the
// indexes kept for speed alone, and SQLite's integrity check.
#include "platform/store/sqlite_database.h"
#include "platform/store/statements.h"
#include "platform/store/table_sql.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;

// Makes its checks in stages and throws at the first mismatch: the table, its columns, its
// indexes, then each declared field. It reads only. Columns and indexes the store has beyond the
// declaration pass unnoticed, because the loops run over what is declared.
void SqliteDatabase::checkTable(const TableDecl& decl) {
    const std::string table = decl.sqlName();
    {
        Use s(statements_->get("SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"));
        bindValue(db_, s.get(), 1, Value(table));
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_DONE) throw Error("Table '" + table + "' not found");
        if (rc != SQLITE_ROW) fail(db_, rc, "Cannot read table '" + table + "'");
    }

    struct StoredColumn {
        std::string type;
        bool primaryKey;
    };
    std::vector<std::pair<std::string, StoredColumn>> columns;
    {
        // The type is raised to upper case because it is later compared as plain text: "integer"
        // passes for INTEGER, but INT does not. pk is 0 outside the primary key, else the column's
        // place in it.
        Use s(statements_->get("SELECT name, upper(type), pk FROM pragma_table_info(?1)"));
        bindValue(db_, s.get(), 1, Value(table));
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            columns.push_back({columnValue(s.get(), 0).asText(),
                               {sqlite3_column_type(s.get(), 1) == SQLITE_TEXT
                                    ? columnValue(s.get(), 1).asText()
                                    : std::string(),
                                sqlite3_column_int(s.get(), 2) != 0}});
        }
        // The loop ends on any code but a row. Without this test, a read that broke off halfway
        // would show up as a missing field.
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + table + "'");
    }

    for (const auto& idx : decl.indexes) {
        // Holds three answers: no value when the table has no such index, an empty string when the
        // index begins with something other than a named column (an expression, say), else the
        // name of its first column.
        std::optional<std::string> first;
        {
            Use s(statements_->get("SELECT ii.name FROM pragma_index_list(?1) il, pragma_index_info(il.name) ii "
                           "WHERE il.name = ?2 COLLATE NOCASE AND ii.seqno = 0"));
            bindValue(db_, s.get(), 1, Value(table));
            bindValue(db_, s.get(), 2, Value(idx.name));
            const int rc = sqlite3_step(s.get());
            if (rc == SQLITE_ROW) first = columnValue(s.get(), 0).isText() ? columnValue(s.get(), 0).asText() : "";
            else if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read index '" + idx.name + "'");
        }
        if (!first) throw Error("Index '" + idx.name + "' not found on table '" + table + "'");
        // Only the leading column is compared, the one a selection's range is matched against. For
        // a declaration of A, B, an index on A alone passes and one on B, A does not.
        if (!idx.fields.empty() && !text::equalsIgnoreCase(*first, idx.fields.front()))
            throw Error("Index '" + idx.name + "' of table '" + table + "' does not begin with field '" +
                        idx.fields.front() + "'");
    }

    bool autoIncrement = false;
    if (decl.autoIncField() >= 0) {
        // Only AUTOINCREMENT keeps numbers from being given out again after
        // the last row is deleted; SQLite lists such tables in sqlite_sequence.
        Use s(statements_->get("SELECT 1 FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'"));
        autoIncrement = sqlite3_step(s.get()) == SQLITE_ROW;
        if (autoIncrement) {
            // The table sqlite_sequence only shows that some table has used AUTOINCREMENT. This
            // table's own CREATE text decides, and LIKE ignores the case of ASCII letters.
            Use t(statements_->get("SELECT sql LIKE '%AUTOINCREMENT%' FROM sqlite_master "
                           "WHERE type='table' AND name=?1 COLLATE NOCASE"));
            bindValue(db_, t.get(), 1, Value(table));
            autoIncrement = sqlite3_step(t.get()) == SQLITE_ROW && sqlite3_column_int(t.get(), 0) != 0;
        }
    }

    for (const auto& f : decl.fields) {
        const StoredColumn* found = nullptr;
        for (const auto& [name, col] : columns)
            if (text::equalsIgnoreCase(name, f.name)) found = &col;
        if (!found) throw Error("Field '" + f.name + "' not found in table '" + table + "'");
        const std::string declared = sqlType(f.kind);
        if (found->type != declared)
            throw Error("Field '" + f.name + "' of table '" + table + "' is " + declared +
                        " in the declaration but " + (found->type.empty() ? "untyped" : found->type) +
                        " in the store");
        // Both halves are needed: a primary key without AUTOINCREMENT may give out a deleted
        // number again, and the word in the table's text does not tell which column is the key.
        if (f.kind == Kind::AutoInc && (!found->primaryKey || !autoIncrement))
            throw Error("Field '" + f.name + "' of table '" + table +
                        "' is not an auto-increment key in the store");
    }
}

// Searches the whole database without asking for a table, since SQLite keeps index names unique
// across it. A failed read throws, so false always means that the index is absent.
bool SqliteDatabase::hasIndex(const std::string& name) {
    Use s(statements_->get("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE"));
    bindValue(db_, s.get(), 1, Value(name));
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db_, rc, "Cannot read the store's indexes");
    return rc == SQLITE_ROW;
}

namespace {

// The pager's data version: it changes with every change to the store file,
// this connection's or another's, as seen when a read begins. No statement
// and no read transaction is needed to ask it.
unsigned pagerDataVersion(sqlite3* db) {
    unsigned version = 0;
    // 0 stands for a version that could not be read; knowsIndex keeps no answer under it.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return 0;
    return version;
}

}  // namespace

// Answers from a cache keyed by the lower-case name, which holds absent indexes as well as present
// ones. The entries count only for the data version they were read under, so any change to the
// store file empties the cache at the next question.
bool SqliteDatabase::knowsIndex(const std::string& name) {
    const unsigned version = pagerDataVersion(db_);
    if (version == 0 || version != indexesVersion_) indexes_.clear();
    const std::string key = text::asciiLower(name);
    if (auto it = indexes_.find(key); it != indexes_.end()) return it->second;
    const bool found = hasIndex(name);
    // Read after the lookup, whose read may have seen a newer store.
    const unsigned seen = pagerDataVersion(db_);
    // If the version was 7 before the lookup and is 8 after it, the older entries belong to 7 and
    // go, while the new answer is kept under 8.
    if (seen != version) indexes_.clear();
    indexesVersion_ = seen;
    if (seen != 0) indexes_.emplace(key, found);
    return found;
}

std::uint64_t SqliteDatabase::dataVersion() { return pagerDataVersion(db_); }

void SqliteDatabase::forgetIndexes() { indexes_.clear(); }

// Does what it can and reports nothing, since these indexes serve speed alone. Each index has its
// own transaction, so those already made stay when a later one fails, and another call skips them
// and goes on with the rest.
void SqliteDatabase::addSpeedIndexes(const TableDecl& decl) {
    if (depth_ > 0) return;  // never inside another's transaction
    forgetIndexes();
    for (const auto& idx : decl.speedIndexes) {
        try {
            if (hasIndex(idx.name)) continue;
        } catch (const Error&) {
            return;
        }
        // IMMEDIATE asks for the write lock at once, so another writer is met here and not in the
        // middle of building the index.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        const std::string sql = createIndexSql(decl, idx);
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Some errors make SQLite roll back by itself, and a second ROLLBACK would then fail.
            // A COMMIT refused because the store is busy leaves the transaction open, and it must
            // be ended here or the lock would stay held.
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
    }
}

// A sound store gives the single row "ok"; a damaged one gives a row for each problem, and these
// are gathered into one message, a line each.
void SqliteDatabase::checkIntegrity() {
    Use s(statements_->get("PRAGMA integrity_check"));
    std::string report;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const Value line = columnValue(s.get(), 0);
        const std::string text = line.isText() ? line.asText() : "";
        if (text == "ok") continue;
        if (!report.empty()) report += "\n";
        report += text;
    }
    if (rc != SQLITE_DONE) {
        // Damage can also stop the check itself. The low byte is the primary code, so an extended
        // code such as 267 (SQLITE_CORRUPT_VTAB) is recognised as 11, SQLITE_CORRUPT.
        if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB)
            throw Error(storePath(dir_) + " is damaged: " + sqlite3_errmsg(db_));
        fail(db_, rc, "Cannot check " + storePath(dir_));
    }
    if (!report.empty()) throw Error(storePath(dir_) + " is damaged:\n" + report);
}

}  // namespace store
