// The store of one program, behind one interface: its SQL tables are named
// after the stems of the program's table files. Every statement binds its
// values; no value ever becomes part of a statement's text.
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

// A program's store, whichever backend holds it: the embedded SQLite file
// of a data directory, or a PostgreSQL database that several workstations
// share. Everything above the store talks to this interface alone.
class Database {
public:
    // Opens the store at a location: a data directory (its SQLite store), or
    // a server store. Fails with a message that names what is wrong:
    // directory missing, store file missing, not a database.
    static std::unique_ptr<Database> open(const std::string& location, Access access = Access::ReadWrite);
    // Creates an empty store with the declared tables and indexes (for a
    // data directory: the directory, owner-only, and its store file).
    // Refuses when a store already exists.
    static void create(const std::string& location, const ProgramDecl& decl);

    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Where the store was opened from, as given to open().
    virtual const std::string& dir() const = 0;
    // True when nothing can be written to the store: opened for reading, or
    // the store is not writable for this user. Every write transaction is
    // then refused with readOnlyMessage().
    virtual bool readOnly() const = 0;

    // Checks one table against its declaration: table, each index, each
    // field and its kind. Throws Error naming what is missing or different.
    virtual void checkTable(const TableDecl& decl) = 0;
    // The backend's own consistency check; throws Error with its report when it fails.
    virtual void checkIntegrity() = 0;
    // Adds the table's missing speed indexes, each in a transaction of its
    // own. A store that cannot take them now (read only, locked by another
    // program, full) is left as it is: they only make reading faster.
    virtual void addSpeedIndexes(const TableDecl& decl) = 0;
    // Whether the store holds an index of this name (letter case ignored).
    virtual bool hasIndex(const std::string& name) = 0;

    // Keys (the auto-increment field where there is one, else the table's
    // hidden row number) of the selected rows in order.
    virtual std::vector<std::int64_t> keys(const TableDecl& decl, const RowSelection& sel) = 0;
    // One row by key, or nullopt when it no longer exists.
    virtual std::optional<Row> readRow(const TableDecl& decl, std::int64_t key) = 0;
    // Several rows by key, in the order asked; missing keys are left out of the result.
    virtual std::vector<std::pair<std::int64_t, Row>> readRows(const TableDecl& decl,
                                                               const std::vector<std::int64_t>& keys) = 0;
    // The keys of the selected rows in order, as keys() gives them, with the
    // rows of the first of them, at most `firstRows`: what a short list
    // shows, read whole with one statement. A longer selection's keys are
    // read with a second statement; its rows are those of its first keys
    // (rows[i] is the row of keys[i]) or none.
    struct SelectedRows {
        std::vector<std::int64_t> keys;
        std::vector<Row> rows;
    };
    virtual SelectedRows readSelected(const TableDecl& decl, const RowSelection& sel, std::size_t firstRows) = 0;

    // Every row of a table in its own order (by key), each holding the
    // listed fields' values as stored (dates stay 'YYYY-MM-DD' text): what
    // an export writes out.
    virtual void visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                                 const std::function<void(const Row&)>& visit) = 0;
    // Every row of a table in key order with its key and all its fields'
    // values as stored: what a copy of the whole store reads.
    virtual void visitKeyedRows(const TableDecl& decl,
                                const std::function<void(std::int64_t key, const Row&)>& visit) = 0;

    // Inserts a row (the auto-increment field's value is ignored) and returns
    // its key, which is also the number assigned.
    virtual std::int64_t insert(const TableDecl& decl, const Row& values) = 0;
    // Inserts a row as it is, its auto-increment field's number included:
    // an import keeps the old table's record numbers.
    virtual void insertKeepingNumber(const TableDecl& decl, const Row& values) = 0;
    // Inserts a row under the key it had in another store, its values as
    // that store held them (visitKeyedRows): the auto-increment number or
    // the hidden row number is kept.
    virtual void insertWithKey(const TableDecl& decl, std::int64_t key, const Row& stored) = 0;
    // Makes the numbers the store gives a table from now on continue after
    // `last` (never lower than the highest it gave already).
    virtual void continueNumbersAfter(const TableDecl& decl, std::int64_t last) = 0;
    // The highest number the store has given the table so far (its
    // auto-increment field's or its hidden row number's), numbers of rows
    // deleted since included where the store remembers them; 0 when none.
    // What a copy of the whole store continues after.
    virtual std::int64_t lastNumber(const TableDecl& decl) = 0;
    // Writes only the fields listed in `changed`, provided each of them, and
    // each field listed in `alsoUnchanged`, still holds its value in
    // `originals` (NULL-safe); otherwise ConflictError with kConflictMessage
    // and nothing is changed. A row that is gone also gives ConflictError.
    virtual void update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed,
                        const Row& values, const Row& originals, const std::vector<int>& alsoUnchanged = {}) = 0;
    // Deletes a row; Error when it is already gone.
    virtual void remove(const TableDecl& decl, std::int64_t key) = 0;

    // First key, in the order of `sel`, among the selected rows whose field
    // matches: exact, or (for text) beginning with the value; letter case
    // respected unless caseInsensitive. nullopt when none matches.
    struct Match {
        int field;
        Value value;
        bool partial = false;
        bool caseInsensitive = false;
    };
    virtual std::optional<std::int64_t> locate(const TableDecl& decl, const RowSelection& sel,
                                               const Match& match) = 0;

    // Local SQL: one statement with bound parameters (?1, ?2 ... or ?), in
    // the store's one dialect (that of SQLite); a server store translates it.
    virtual ResultSet query(const std::string& sql, const std::vector<Value>& params) = 0;

    // Nesting transactions: the outermost begin() starts a write
    // transaction that holds the store's write lock (no other connection
    // writes until it ends), the matching commit() commits; rollback() at
    // any depth rolls the whole transaction back and ends it. A store
    // locked past the busy timeout gives an Error saying so. The outermost
    // begin() refuses, writing nothing, when the store is read-only or can
    // no longer be written where it was opened.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual int transactionDepth() const = 0;
    // A number that changes whenever a change to the store was committed,
    // by this connection or another, since it was last asked. Asked before
    // reading rows and again inside a later write transaction (where no
    // other connection can commit), an equal number says that the rows
    // read then are the rows stored now, apart from this transaction's own
    // writes. Another connection's commit may be seen only when this one
    // next reads; an answer that changes without a commit costs a read only.
    // 0 says the store cannot tell: the rows must be read again.
    virtual std::uint64_t dataVersion() = 0;

    // How long a statement waits for another connection's lock before it
    // gives up with the "locked" error (5 seconds unless set).
    virtual void setBusyTimeout(int milliseconds) = 0;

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
    // empty file `file` as a self-contained SQLite store that needs nothing
    // beside it. `decl` is the program's declaration, for a backend whose
    // copy is made table by table. False when the copy does not pass
    // SQLite's check; Error when it cannot be written or the store cannot be
    // read whole.
    virtual bool backupTo(const std::string& file, const ProgramDecl& decl) = 0;

protected:
    Database() = default;

private:
    LockWaitObserver lockWaitObserver_;
};

// The store's file path inside a data directory.
std::string storePath(const std::string& dir);

// What a refused write says about a store that cannot be written, and what
// a program says once at start when it opens such a store.
std::string readOnlyMessage(const std::string& dir);

}  // namespace store
