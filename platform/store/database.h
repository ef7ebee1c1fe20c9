// The SQLite store of one program: one data directory holding one database
// file, data.sqlite3, whose SQL tables are named after the stems of the
// program's table files. Every statement binds its values; no value ever
// becomes part of a statement's text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/decl.h"
#include "platform/store/value.h"

struct sqlite3;

namespace store {

inline constexpr const char* kStoreFileName = "data.sqlite3";
inline constexpr const char* kConflictMessage =
    "Couldn't perform the edit because another user changed the record.";

// Values of one row in declaration order. Dates are day numbers (Int), empty
// fields are null; text, memo, graphic and currency as stored.
using Row = std::vector<Value>;

// One column of a local SQL result.
struct Column {
    std::string name;
    std::string declType;  // the SQL type a table column was declared with; empty for an expression
};

struct ResultSet {
    std::vector<Column> columns;
    std::vector<Row> rows;  // raw SQLite values (dates stay 'YYYY-MM-DD' text)
    int columnIndex(const std::string& name) const;  // case ignored, -1 if none
};

// Which rows of a table a dataset shows and in which order.
struct RowSelection {
    std::string indexName;  // order by this declared index (then by key); empty: the table's own order
    // When set, only rows whose first index field equals this value (a link's
    // range). Requires indexName. A null value selects rows whose field is empty.
    std::optional<Value> rangeValue;
    // When set, only rows whose field reads back as this value: a date as the
    // same day, whichever text form the store holds it in. A null value
    // selects rows whose field is empty. An index on the field serves it.
    struct FieldValue {
        int field;
        Value value;
    };
    std::optional<FieldValue> equals = {};
};

// How a store is opened. ReadOnly changes no byte of the store file (a
// check of a backup or of a crashed store). ReadWrite falls back to reading
// when the file cannot be written; readOnly() then tells so.
enum class Access { ReadWrite, ReadOnly };

class Database {
public:
    // Opens the store of a data directory. Fails with a message that names
    // what is wrong: directory missing, store file missing, not a database.
    static std::unique_ptr<Database> open(const std::string& dir, Access access = Access::ReadWrite);
    // Creates the directory (owner-only permissions) and an empty store with
    // the declared tables and indexes. Refuses when a store already exists.
    static void create(const std::string& dir, const ProgramDecl& decl);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& dir() const { return dir_; }
    // True when nothing can be written to the store: opened for reading, or
    // the file is not writable for this user. Every write transaction is
    // then refused with readOnlyMessage().
    bool readOnly() const { return readOnly_; }

    // Checks one table against its declaration: table, each index, each
    // field and its kind. Throws Error naming what is missing or different.
    void checkTable(const TableDecl& decl);
    // SQLite's integrity check; throws Error with its report when it fails.
    void checkIntegrity();
    // Adds the table's missing speed indexes, each in a transaction of its
    // own. A store that cannot take them now (read only, locked by another
    // program, full) is left as it is: they only make reading faster.
    void addSpeedIndexes(const TableDecl& decl);
    // Whether the store holds an index of this name (letter case ignored).
    bool hasIndex(const std::string& name);

    // Keys (rowids; the auto-increment field where there is one) of the
    // selected rows in order.
    std::vector<std::int64_t> keys(const TableDecl& decl, const RowSelection& sel);
    // One row by key, or nullopt when it no longer exists.
    std::optional<Row> readRow(const TableDecl& decl, std::int64_t key);
    // Several rows by key, in the order asked; missing keys are left out of the result map.
    std::vector<std::pair<std::int64_t, Row>> readRows(const TableDecl& decl,
                                                       const std::vector<std::int64_t>& keys);

    // Every row of a table in its own order (by key), each holding the
    // listed fields' values as stored (dates stay 'YYYY-MM-DD' text): what
    // an export writes out.
    void visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                         const std::function<void(const Row&)>& visit);

    // Inserts a row (the auto-increment field's value is ignored) and returns
    // its key, which is also the number assigned.
    std::int64_t insert(const TableDecl& decl, const Row& values);
    // Inserts a row as it is, its auto-increment field's number included:
    // an import keeps the old table's record numbers.
    void insertKeepingNumber(const TableDecl& decl, const Row& values);
    // Makes the numbers the store gives a table from now on continue after
    // `last` (never lower than the highest it gave already).
    void continueNumbersAfter(const TableDecl& decl, std::int64_t last);
    // Writes only the fields listed in `changed`, provided each of them, and
    // each field listed in `alsoUnchanged`, still holds its value in
    // `originals` (NULL-safe); otherwise ConflictError with kConflictMessage
    // and nothing is changed. A row that is gone also gives ConflictError.
    void update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed,
                const Row& values, const Row& originals, const std::vector<int>& alsoUnchanged = {});
    // Deletes a row; Error when it is already gone.
    void remove(const TableDecl& decl, std::int64_t key);

    // First key, in the order of `sel`, among the selected rows whose field
    // matches: exact, or (for text) beginning with the value; letter case
    // respected unless caseInsensitive. nullopt when none matches.
    struct Match {
        int field;
        Value value;
        bool partial = false;
        bool caseInsensitive = false;
    };
    std::optional<std::int64_t> locate(const TableDecl& decl, const RowSelection& sel,
                                       const Match& match);

    // Local SQL: one statement with bound parameters (?1, ?2 ... or ?).
    ResultSet query(const std::string& sql, const std::vector<Value>& params);

    // Nesting transactions: the outermost begin() runs BEGIN IMMEDIATE, the
    // matching commit() COMMIT; rollback() at any depth rolls the whole
    // transaction back and ends it. A store locked past the busy timeout
    // gives an Error saying so. The outermost begin() refuses, writing
    // nothing, when the store is read-only or when the data directory no
    // longer holds the file that was opened (it was deleted, renamed away or
    // replaced): what would be written then is lost with the orphaned file.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return depth_; }

    // How long a statement waits for another connection's lock before it
    // gives up with the "locked" error (5 seconds unless set).
    void setBusyTimeout(int milliseconds);

    // A statement waiting for another connection's lock: told every few
    // milliseconds while it waits (over false), and once when the wait is
    // over (over true), so that a program can show the wait. Called on the
    // waiting thread, from inside the waiting statement: the observer must
    // neither throw nor use this store.
    struct LockWait {
        int waitedMs = 0;
        int timeoutMs = 0;
        bool over = false;
    };
    using LockWaitObserver = std::function<void(const LockWait&)>;
    void setLockWaitObserver(LockWaitObserver observer) { lockWaitObserver_ = std::move(observer); }
    const LockWaitObserver& lockWaitObserver() const { return lockWaitObserver_; }

    // Copies the store, whole as this connection reads it, into the existing
    // empty file `file`, which then needs nothing beside it (no write-ahead
    // file). False when the copy does not pass SQLite's quick check; Error
    // when it cannot be written or the store cannot be read whole.
    bool backupTo(const std::string& file);

private:
    Database(std::string dir, sqlite3* db);
    std::int64_t insertRow(const TableDecl& decl, const Row& values, bool keepNumber);
    void checkStillInPlace();
    static int onBusy(void* self, int count);
    void endWait();
    class Statements;  // prepared statements kept for reuse, by SQL text
    std::string dir_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    // The identity of the opened file (device and inode).
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    int depth_ = 0;
    int busyTimeoutMs_ = 0;
    std::chrono::steady_clock::time_point waitStart_;
    bool waiting_ = false;
    LockWaitObserver lockWaitObserver_;
    std::unique_ptr<Statements> statements_;
};

// The store's file path inside a data directory.
std::string storePath(const std::string& dir);

// What a refused write says about a store that cannot be written, and what
// a program says once at start when it opens such a store.
std::string readOnlyMessage(const std::string& dir);

}  // namespace store
