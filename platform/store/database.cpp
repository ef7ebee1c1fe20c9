#include "platform/store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "platform/store/codec.h"
#include "platform/store/collations.h"
#include "platform/store/date.h"
#include "platform/store/sql_names.h"
#include "platform/text/text.h"

namespace store {

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;
constexpr const char* kLockedMessage = "The store is locked by another program; try again.";
constexpr const char* kDeletedMessage = "Record was deleted by another user.";
// Rows read by key in one statement; the last batch repeats its last key.
constexpr std::size_t kReadBatch = 64;
// Local SQL texts come from the programs and vary little; the cache is only
// cleared should it ever grow past this.
constexpr std::size_t kMaxCachedStatements = 256;

// The smallest text above every text that begins with `prefix`, comparing
// bytes as the store's default collation does (memcmp, shorter first):
// trailing 0xFF bytes cannot be raised and are dropped, the last other byte
// goes up by one. No such text when the prefix is empty or all 0xFF.
std::optional<std::string> prefixUpperBound(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

bool isBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    if (isBusy(rc)) throw Error(kLockedMessage);
    throw Error(what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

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
            rc = sqlite3_bind_blob64(s, pos, v.asBlob().data(), v.asBlob().size(),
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

std::string keyColumn(const TableDecl& decl) {
    const int ai = decl.autoIncField();
    return ai >= 0 ? quoteIdent(decl.fields[static_cast<std::size_t>(ai)].name) : "rowid";
}

std::string columnList(const TableDecl& decl) {
    std::string out;
    for (const auto& f : decl.fields) {
        if (!out.empty()) out += ", ";
        out += quoteIdent(f.name);
    }
    return out;
}

const IndexDecl& requireIndex(const TableDecl& decl, const std::string& name) {
    const IndexDecl* idx = decl.findIndex(name);
    if (!idx) throw Error("Index '" + name + "' not found on table '" + decl.sqlName() + "'");
    if (idx->fields.empty()) throw Error("Index '" + name + "' has no fields");
    return *idx;
}

const FieldDecl& requireField(const TableDecl& decl, const std::string& name) {
    const int i = decl.fieldIndex(name);
    if (i < 0) throw Error("Field '" + name + "' not found in table '" + decl.sqlName() + "'");
    return decl.fields[static_cast<std::size_t>(i)];
}

// The stored values a field must hold to read back as `value`: every text
// form of a date's day, else the one stored form; none for an empty value
// (the field is empty) or a day no text can name.
std::vector<Value> storedForms(const FieldDecl& f, const Value& value) {
    std::vector<Value> out;
    const Value stored = encode(f, value);
    if (stored.isNull()) return out;
    if (f.kind == Kind::Date && value.isInt()) {
        for (std::string& t : dateTexts(static_cast<int>(value.asInt()))) out.emplace_back(std::move(t));
        return out;
    }
    out.push_back(stored);
    return out;
}

const FieldDecl& selectedField(const TableDecl& decl, const RowSelection::FieldValue& fv) {
    if (fv.field < 0 || static_cast<std::size_t>(fv.field) >= decl.fields.size())
        throw Error("No field " + std::to_string(fv.field) + " in table '" + decl.sqlName() + "'");
    return decl.fields[static_cast<std::size_t>(fv.field)];
}

// How many values a selection binds before any condition of the caller.
std::size_t selectionParamCount(const TableDecl& decl, const RowSelection& sel) {
    std::size_t n = sel.rangeValue && !sel.indexName.empty() ? 1 : 0;
    if (sel.equals) n += storedForms(selectedField(decl, *sel.equals), sel.equals->value).size();
    return n;
}

// How a statement reaches the order of a selection's index: as SQLite
// chooses, by walking that index, or by sorting the rows its condition
// selects (through whatever index serves the condition).
enum class OrderPlan { Any, WalkIndex, SortMatches };

// FROM, WHERE (the range and the field value) and ORDER BY of a selection;
// `params` receives their values. `extraCondition` is ANDed to them when not
// empty; its marks follow the selection's own (selectionParamCount).
std::string selectionTail(const TableDecl& decl, const RowSelection& sel,
                          const std::string& extraCondition, std::vector<Value>& params,
                          OrderPlan plan = OrderPlan::Any) {
    std::string sql = " FROM " + quoteIdent(decl.sqlName());
    if (plan == OrderPlan::WalkIndex && !sel.indexName.empty())
        sql += " INDEXED BY " + quoteIdent(requireIndex(decl, sel.indexName).name);
    // A unary + keeps SQLite from walking an index for the order.
    const std::string sortedBy = plan == OrderPlan::SortMatches ? "+" : "";
    std::vector<std::string> conds;
    std::string order;
    if (!sel.indexName.empty()) {
        const IndexDecl& idx = requireIndex(decl, sel.indexName);
        for (const auto& name : idx.fields) order += sortedBy + quoteIdent(requireField(decl, name).name) + ", ";
        if (sel.rangeValue) {
            const FieldDecl& first = requireField(decl, idx.fields.front());
            params.push_back(encode(first, *sel.rangeValue));
            conds.push_back(quoteIdent(first.name) + " IS ?" + std::to_string(params.size()));
        }
    } else if (sel.rangeValue) {
        throw Error("A range needs an index");
    }
    if (sel.equals) {
        const FieldDecl& f = selectedField(decl, *sel.equals);
        const std::vector<Value> forms = storedForms(f, sel.equals->value);
        if (!encode(f, sel.equals->value).isNull() && forms.empty()) {
            conds.push_back("0");
        } else if (forms.empty()) {
            conds.push_back(quoteIdent(f.name) + " IS NULL");
        } else {
            std::string in;
            for (const Value& v : forms) {
                params.push_back(v);
                in += (in.empty() ? "?" : ", ?") + std::to_string(params.size());
            }
            conds.push_back(quoteIdent(f.name) + " IN (" + in + ")");
        }
    }
    if (!extraCondition.empty()) conds.push_back(extraCondition);
    for (std::size_t i = 0; i < conds.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conds[i];
    sql += " ORDER BY " + order + sortedBy + keyColumn(decl);
    return sql;
}

// The first row of a beginning in the order of an index on another field
// (the stock rows of every drug in their link's order, searched by document
// number): walking that index tests the rows one by one, which is quick while
// matches are common and reads the whole table when there is none. When an
// index on the searched field can count the matches, few of them are read
// through it and sorted; many mean an early one in the walk.
constexpr int kManyMatches = 1000;

// The index declared on the searched field, when the order needs choosing:
// a selection in the order of an index on another field, over the whole table.
const IndexDecl* searchIndex(const TableDecl& decl, const RowSelection& sel, const FieldDecl& field) {
    if (sel.indexName.empty() || sel.rangeValue || sel.equals) return nullptr;
    const IndexDecl& order = requireIndex(decl, sel.indexName);
    if (text::equalsIgnoreCase(order.fields.front(), field.name)) return nullptr;
    for (const auto* list : {&decl.indexes, &decl.speedIndexes})
        for (const auto& idx : *list)
            if (!idx.fields.empty() && text::equalsIgnoreCase(idx.fields.front(), field.name)) return &idx;
    return nullptr;
}

bool fileExists(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

std::string createIndexSql(const TableDecl& t, const IndexDecl& idx) {
    std::string sql = "CREATE INDEX " + quoteIdent(idx.name) + " ON " + quoteIdent(t.sqlName()) + " (";
    for (std::size_t i = 0; i < idx.fields.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdent(idx.fields[i]);
    }
    return sql + ")";
}

}  // namespace

class Database::Statements {
public:
    explicit Statements(sqlite3* db) : db_(db) {}
    ~Statements() {
        for (auto& [sql, c] : map_) sqlite3_finalize(c.stmt);
    }
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    CachedStatement* get(const std::string& sql) {
        if (auto it = map_.find(sql); it != map_.end()) return &it->second;
        if (map_.size() >= kMaxCachedStatements) evictIdle();
        sqlite3_stmt* s = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &s, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(s);
            fail(db_, rc, "Cannot run the statement");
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
        return &map_.emplace(sql, CachedStatement{s, 0}).first->second;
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
    std::unordered_map<std::string, CachedStatement> map_;
};

int ResultSet::columnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (text::equalsIgnoreCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

std::string storePath(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir + kStoreFileName;
    return dir + "/" + kStoreFileName;
}

std::string readOnlyMessage(const std::string& dir) {
    return "The store " + storePath(dir) +
           " cannot be written (this user may only read it): the records can be read, but no change can be saved.";
}

Database::Database(std::string dir, sqlite3* db)
    : dir_(std::move(dir)), db_(db), statements_(std::make_unique<Statements>(db)) {}

Database::~Database() {
    if (depth_ > 0 && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const std::string& dir, Access access) {
    struct stat st {};
    if (!fileExists(dir, st) || !S_ISDIR(st.st_mode)) throw Error("Data directory not found: " + dir);
    if (::access(dir.c_str(), R_OK | X_OK) != 0)
        throw Error("Data directory cannot be read: " + dir + " (" + std::strerror(errno) + ")");
    const std::string path = storePath(dir);
    if (!fileExists(path, st)) {
        if (errno == EACCES) throw Error("Store file cannot be read: " + path);
        throw Error("Store file not found: " + path);
    }
    if (!S_ISREG(st.st_mode)) throw Error(path + " is not a database");
    // SQLite takes an empty file for an empty database and would write to it;
    // a store always has its tables, so an empty file is no store.
    if (st.st_size == 0) throw Error(path + " is not a database");
    if (::access(path.c_str(), R_OK) != 0) throw Error("Store file cannot be read: " + path);

    sqlite3* raw = nullptr;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        throw Error("Cannot open store file " + path + ": " + msg);
    }
    std::unique_ptr<Database> db(new Database(dir, raw));
    sqlite3_extended_result_codes(raw, 1);
    db->setBusyTimeout(kDefaultBusyTimeoutMs);
    registerCollations(raw);

    // Reading the schema proves the file is a database before anything is
    // written to it (the journal setting below writes its header).
    rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_NOTADB) throw Error(path + " is not a database");
        if (primary == SQLITE_CORRUPT) throw Error(path + " is damaged: " + sqlite3_errmsg(raw));
        fail(raw, rc, "Cannot read store file " + path);
    }
    // The file that was opened, to tell later whether the directory still
    // holds it. Taken after the first read: by then SQLite has the file open.
    if (::stat(path.c_str(), &st) != 0) throw Error("Store file not found: " + path);
    db->device_ = static_cast<std::uint64_t>(st.st_dev);
    db->inode_ = static_cast<std::uint64_t>(st.st_ino);
    // SQLite opens a file it may not write for reading only.
    db->readOnly_ = sqlite3_db_readonly(raw, "main") != 0;
    if (!db->readOnly_) {
        db->query("PRAGMA journal_mode=WAL", {});
        db->query("PRAGMA synchronous=FULL", {});
    }
    return db;
}

void Database::create(const std::string& dir, const ProgramDecl& decl) {
    const std::string path = storePath(dir);
    struct stat st {};
    if (fileExists(path, st)) throw Error("A store already exists: " + path);

    // Make the directory and any missing parent; those we make are the
    // owner's only, since they hold health records.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (fileExists(part, st)) {
            if (!S_ISDIR(st.st_mode)) throw Error("Not a directory: " + part);
            continue;
        }
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("Cannot create directory " + part + ": " + std::strerror(errno));
    }

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) throw Error("A store already exists: " + path);
        throw Error("Cannot create store file " + path + ": " + std::strerror(errno));
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    auto removeCreated = [&path] {
        ::unlink(path.c_str());
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
        ::unlink((path + "-journal").c_str());
    };
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        removeCreated();
        throw Error("Cannot create store file " + path + ": " + msg);
    }
    std::string sql = "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;";
    for (const auto& t : decl.tables) {
        sql += "CREATE TABLE " + quoteIdent(t.sqlName()) + " (";
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            const auto& f = t.fields[i];
            if (i) sql += ", ";
            sql += quoteIdent(f.name) + " " + sqlType(f.kind);
            if (f.kind == Kind::AutoInc) sql += " PRIMARY KEY AUTOINCREMENT";
        }
        sql += ");";
        for (const auto& idx : t.indexes) sql += createIndexSql(t, idx) + ";";
        for (const auto& idx : t.speedIndexes) sql += createIndexSql(t, idx) + ";";
    }
    sql += "COMMIT;";
    char* err = nullptr;
    rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_close_v2(raw);
        removeCreated();
        throw Error("Cannot create the tables in " + path + ": " + msg);
    }
    sqlite3_close_v2(raw);
}

void Database::setBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = std::max(0, milliseconds);
    sqlite3_busy_handler(db_, busyTimeoutMs_ > 0 ? &Database::onBusy : nullptr, this);
}

// SQLite asks this while a statement finds the store locked: wait a little
// and try again (non-zero) until the timeout is spent (zero: the statement
// fails with SQLITE_BUSY). Each pause is reported to the observer.
int Database::onBusy(void* self, int count) {
    auto* db = static_cast<Database*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0 || !db->waiting_) db->waitStart_ = now;
    db->waiting_ = true;
    const auto waited =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - db->waitStart_).count());
    if (waited >= db->busyTimeoutMs_) return 0;
    if (db->lockWaitObserver_) {
        try {
            db->lockWaitObserver_({waited, db->busyTimeoutMs_, false});
        } catch (...) {
            // Showing the wait must not break the statement that waits.
        }
    }
    // Short pauses first: most locks are let go within milliseconds.
    static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kPauses = static_cast<int>(std::size(kPausesMs));
    const int pause = std::min(kPausesMs[std::min(count, kPauses - 1)], db->busyTimeoutMs_ - waited);
    sqlite3_sleep(std::max(1, pause));
    return 1;
}

void Database::endWait() {
    if (!waiting_) return;
    waiting_ = false;
    if (!lockWaitObserver_) return;
    const auto waited = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart_).count());
    try {
        lockWaitObserver_({waited, busyTimeoutMs_, true});
    } catch (...) {
    }
}

void Database::checkTable(const TableDecl& decl) {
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
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + table + "'");
    }

    for (const auto& idx : decl.indexes) {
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
        if (f.kind == Kind::AutoInc && (!found->primaryKey || !autoIncrement))
            throw Error("Field '" + f.name + "' of table '" + table +
                        "' is not an auto-increment key in the store");
    }
}

bool Database::hasIndex(const std::string& name) {
    Use s(statements_->get("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?1 COLLATE NOCASE"));
    bindValue(db_, s.get(), 1, Value(name));
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db_, rc, "Cannot read the store's indexes");
    return rc == SQLITE_ROW;
}

void Database::addSpeedIndexes(const TableDecl& decl) {
    if (depth_ > 0) return;  // never inside another's transaction
    for (const auto& idx : decl.speedIndexes) {
        try {
            if (hasIndex(idx.name)) continue;
        } catch (const Error&) {
            return;
        }
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        const std::string sql = createIndexSql(decl, idx);
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            return;
        }
    }
}

void Database::checkIntegrity() {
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
        if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB)
            throw Error(storePath(dir_) + " is damaged: " + sqlite3_errmsg(db_));
        fail(db_, rc, "Cannot check " + storePath(dir_));
    }
    if (!report.empty()) throw Error(storePath(dir_) + " is damaged:\n" + report);
}

std::vector<std::int64_t> Database::keys(const TableDecl& decl, const RowSelection& sel) {
    std::vector<Value> params;
    const std::string sql = "SELECT " + keyColumn(decl) + selectionTail(decl, sel, "", params);
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    std::vector<std::int64_t> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    return out;
}

std::optional<Row> Database::readRow(const TableDecl& decl, std::int64_t key) {
    auto rows = readRows(decl, {key});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front().second);
}

std::vector<std::pair<std::int64_t, Row>> Database::readRows(const TableDecl& decl,
                                                             const std::vector<std::int64_t>& keys) {
    std::vector<std::pair<std::int64_t, Row>> out;
    if (keys.empty()) return out;
    const std::string key = keyColumn(decl);
    const std::string head = "SELECT " + key + ", " + columnList(decl) + " FROM " + quoteIdent(decl.sqlName());
    const std::size_t nFields = decl.fields.size();
    out.reserve(keys.size());

    auto readRowFrom = [&](sqlite3_stmt* s) {
        Row row;
        row.reserve(nFields);
        for (std::size_t c = 0; c < nFields; ++c)
            row.push_back(decode(decl.fields[c].kind, columnValue(s, static_cast<int>(c + 1))));
        return row;
    };

    if (keys.size() == 1) {
        Use s(statements_->get(head + " WHERE " + key + " = ?1"));
        sqlite3_bind_int64(s.get(), 1, keys.front());
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW) out.emplace_back(keys.front(), readRowFrom(s.get()));
        else if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
        return out;
    }

    std::string inList;
    for (std::size_t i = 0; i < kReadBatch; ++i) inList += i ? ",?" : "?";
    Use s(statements_->get(head + " WHERE " + key + " IN (" + inList + ")"));
    std::unordered_map<std::int64_t, Row> found;
    for (std::size_t start = 0; start < keys.size(); start += kReadBatch) {
        sqlite3_reset(s.get());
        for (std::size_t i = 0; i < kReadBatch; ++i) {
            const std::size_t k = std::min(start + i, keys.size() - 1);
            sqlite3_bind_int64(s.get(), static_cast<int>(i + 1), keys[k]);
        }
        found.clear();
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            found.emplace(sqlite3_column_int64(s.get(), 0), readRowFrom(s.get()));
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
        const std::size_t end = std::min(start + kReadBatch, keys.size());
        for (std::size_t k = start; k < end; ++k) {
            if (auto it = found.find(keys[k]); it != found.end()) out.emplace_back(keys[k], it->second);
        }
    }
    return out;
}

void Database::visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                               const std::function<void(const Row&)>& visit) {
    std::string cols;
    for (int i : fields) {
        if (i < 0 || static_cast<std::size_t>(i) >= decl.fields.size())
            throw Error("No field " + std::to_string(i) + " in table '" + decl.sqlName() + "'");
        cols += (cols.empty() ? "" : ", ") + quoteIdent(decl.fields[static_cast<std::size_t>(i)].name);
    }
    Use s(statements_->get("SELECT " + cols + " FROM " + quoteIdent(decl.sqlName()) + " ORDER BY " + keyColumn(decl)));
    Row row(fields.size());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (std::size_t c = 0; c < fields.size(); ++c) row[c] = columnValue(s.get(), static_cast<int>(c));
        visit(row);
    }
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
}

std::int64_t Database::insert(const TableDecl& decl, const Row& values) { return insertRow(decl, values, false); }

void Database::insertKeepingNumber(const TableDecl& decl, const Row& values) { insertRow(decl, values, true); }

void Database::continueNumbersAfter(const TableDecl& decl, std::int64_t last) {
    const Value table(decl.sqlName());
    {
        Use s(statements_->get("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        bindValue(db_, s.get(), 1, Value(last));
        bindValue(db_, s.get(), 2, table);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
        if (sqlite3_changes(db_) != 0) return;
    }
    Use s(statements_->get("INSERT INTO sqlite_sequence(name, seq) VALUES (?2, ?1)"));
    bindValue(db_, s.get(), 1, Value(last));
    bindValue(db_, s.get(), 2, table);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
}

std::int64_t Database::insertRow(const TableDecl& decl, const Row& values, bool keepNumber) {
    if (values.size() != decl.fields.size())
        throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
    std::string cols, marks;
    std::vector<Value> params;
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const auto& f = decl.fields[i];
        if (f.kind == Kind::AutoInc && !keepNumber) continue;
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quoteIdent(f.name);
        params.push_back(encode(f, values[i]));
        marks += "?" + std::to_string(params.size());
    }
    const std::string sql = cols.empty()
                                ? "INSERT INTO " + quoteIdent(decl.sqlName()) + " DEFAULT VALUES"
                                : "INSERT INTO " + quoteIdent(decl.sqlName()) + " (" + cols + ") VALUES (" +
                                      marks + ")";
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
    return sqlite3_last_insert_rowid(db_);
}

void Database::update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed,
                      const Row& values, const Row& originals, const std::vector<int>& alsoUnchanged) {
    if (values.size() != decl.fields.size() || originals.size() != decl.fields.size())
        throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
    std::string sets, checks;
    std::vector<Value> params;
    auto fieldAt = [&](int i) -> const FieldDecl& {
        if (i < 0 || static_cast<std::size_t>(i) >= decl.fields.size())
            throw Error("No field " + std::to_string(i) + " in table '" + decl.sqlName() + "'");
        return decl.fields[static_cast<std::size_t>(i)];
    };
    auto check = [&](const FieldDecl& f, int i) {
        params.push_back(encode(f, originals[static_cast<std::size_t>(i)]));
        checks += " AND " + quoteIdent(f.name) + " IS ?" + std::to_string(params.size());
    };
    for (int i : changed) {
        const FieldDecl& f = fieldAt(i);
        if (f.kind == Kind::AutoInc) continue;  // the record number never changes
        params.push_back(encode(f, values[static_cast<std::size_t>(i)]));
        sets += (sets.empty() ? "" : ", ") + quoteIdent(f.name) + " = ?" + std::to_string(params.size());
        check(f, i);
    }
    if (sets.empty()) return;
    for (int i : alsoUnchanged) check(fieldAt(i), i);
    params.push_back(Value(key));
    const std::string sql = "UPDATE " + quoteIdent(decl.sqlName()) + " SET " + sets + " WHERE " +
                            keyColumn(decl) + " = ?" + std::to_string(params.size()) + checks;
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
    if (sqlite3_changes(db_) == 0) throw ConflictError(kConflictMessage);
}

void Database::remove(const TableDecl& decl, std::int64_t key) {
    Use s(statements_->get("DELETE FROM " + quoteIdent(decl.sqlName()) + " WHERE " + keyColumn(decl) + " = ?1"));
    sqlite3_bind_int64(s.get(), 1, key);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot delete from table '" + decl.sqlName() + "'");
    if (sqlite3_changes(db_) == 0) throw ConflictError(kDeletedMessage);
}

std::optional<std::int64_t> Database::locate(const TableDecl& decl, const RowSelection& sel,
                                             const Match& match) {
    if (match.field < 0 || static_cast<std::size_t>(match.field) >= decl.fields.size())
        throw Error("No field " + std::to_string(match.field) + " in table '" + decl.sqlName() + "'");
    const FieldDecl& f = decl.fields[static_cast<std::size_t>(match.field)];
    std::vector<Value> params;
    // The selection's values come first; the match values follow them.
    const std::size_t rangeParams = selectionParamCount(decl, sel);
    auto mark = [&](std::size_t i) { return "?" + std::to_string(rangeParams + i); };
    const std::string col = quoteIdent(f.name);
    std::vector<Value> matchParams;
    std::string cond;
    OrderPlan plan = OrderPlan::Any;
    if (match.partial && match.value.isText() && match.value.asText().empty()) {
        // Every text begins with the empty text, an empty field's included:
        // the first selected row matches.
    } else if (const Value value = encode(f, match.value); value.isNull()) {
        cond = col + " IS NULL";
    } else if (!value.isText()) {
        cond = col + " = " + mark(1);
        matchParams.push_back(value);
    } else if (match.partial && match.caseInsensitive) {
        cond = "lower(substr(" + col + ", 1, length(" + mark(1) + "))) = lower(" + mark(1) + ")";
        matchParams.push_back(value);
    } else if (match.partial && std::string_view(sqlType(f.kind)) == "TEXT") {
        // A range of the column's own byte order, which an index on the
        // column serves, where comparing a cut-off beginning cannot.
        cond = col + " >= " + mark(1);
        matchParams.push_back(value);
        if (auto upper = prefixUpperBound(value.asText())) {
            cond += " AND " + col + " < " + mark(2);
            matchParams.push_back(Value(std::move(*upper)));
        }
        if (const IndexDecl* idx = searchIndex(decl, sel, f); idx && hasIndex(idx->name)) {
            Use s(statements_->get("SELECT count(*) FROM (SELECT 1 FROM " + quoteIdent(decl.sqlName()) + " WHERE " +
                                   cond + " LIMIT " + std::to_string(kManyMatches) + ")"));
            for (std::size_t i = 0; i < matchParams.size(); ++i)
                bindValue(db_, s.get(), static_cast<int>(i + 1), matchParams[i]);
            if (sqlite3_step(s.get()) != SQLITE_ROW) fail(db_, sqlite3_errcode(db_), "Cannot read table '" + decl.sqlName() + "'");
            plan = sqlite3_column_int(s.get(), 0) < kManyMatches ? OrderPlan::SortMatches : OrderPlan::WalkIndex;
        }
    } else if (match.partial) {
        // A column of numbers compares a bound text as a number, so only the
        // beginning of its text form tells a prefix.
        cond = "substr(" + col + ", 1, length(" + mark(1) + ")) = " + mark(1);
        matchParams.push_back(value);
    } else if (match.caseInsensitive) {
        cond = "lower(" + col + ") = lower(" + mark(1) + ")";
        matchParams.push_back(value);
    } else {
        cond = col + " = " + mark(1);
        matchParams.push_back(value);
    }
    const std::string sql = "SELECT " + keyColumn(decl) + selectionTail(decl, sel, cond, params, plan) + " LIMIT 1";
    params.insert(params.end(), matchParams.begin(), matchParams.end());
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    return std::nullopt;
}

ResultSet Database::query(const std::string& sql, const std::vector<Value>& params) {
    Use s(statements_->get(sql));
    const int expected = sqlite3_bind_parameter_count(s.get());
    if (static_cast<int>(params.size()) != expected)
        throw Error("The statement takes " + std::to_string(expected) + " parameters, " +
                    std::to_string(params.size()) + " given");
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    ResultSet rs;
    const int n = sqlite3_column_count(s.get());
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(s.get(), c);
        const char* type = sqlite3_column_decltype(s.get(), c);
        rs.columns.push_back({name ? name : "", type ? type : ""});
    }
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        row.reserve(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) row.push_back(columnValue(s.get(), c));
        rs.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot run the statement");
    return rs;
}

void Database::checkStillInPlace() {
    struct stat st {};
    if (::stat(storePath(dir_).c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
        static_cast<std::uint64_t>(st.st_ino) == inode_)
        return;
    throw Error("The store " + storePath(dir_) +
                " is no longer the file this program opened (it was deleted, renamed or replaced); nothing was "
                "saved. Close the program and start it again.");
}

void Database::begin() {
    if (depth_ == 0) {
        if (readOnly_) throw Error(readOnlyMessage(dir_));
        const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        endWait();
        if (rc != SQLITE_OK) fail(db_, rc, "Cannot start a transaction");
        // Checked with the write lock held, before anything is written: a
        // file taken away or replaced must not receive what follows.
        try {
            checkStillInPlace();
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    ++depth_;
}

void Database::commit() {
    if (depth_ == 0) throw Error("No transaction to commit");
    if (--depth_ > 0) return;
    const int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    endWait();
    if (rc != SQLITE_OK) {
        // A commit that fails leaves nothing half-written: roll back so the
        // store stays as before the transaction and the next one can start.
        const std::string msg = isBusy(rc) ? kLockedMessage : std::string("Cannot save the changes: ") + sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw Error(msg);
    }
}

void Database::rollback() {
    if (depth_ == 0) return;
    depth_ = 0;
    // SQLite may already have rolled back after a severe error.
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "Cannot undo the changes");
}

}  // namespace store
