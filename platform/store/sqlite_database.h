// The embedded store: one data directory holding one SQLite database file,
// data.sqlite3. One file per directory lets one transaction span all tables
// of a program; WAL journal, full synchronous commits.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/store/database.h"

struct sqlite3;

namespace store {

class SqliteDatabase final : public Database {
public:
    // Opens the store of a data directory. Fails with a message that names
    // what is wrong: directory missing, store file missing, not a database.
    static std::unique_ptr<SqliteDatabase> open(const std::string& dir, Access access = Access::ReadWrite);
    // Creates the directory (owner-only permissions) and an empty store with
    // the declared tables and indexes. Refuses when a store already exists.
    static void create(const std::string& dir, const ProgramDecl& decl);

    ~SqliteDatabase() override;

    const std::string& dir() const override { return dir_; }
    bool readOnly() const override { return readOnly_; }

    void checkTable(const TableDecl& decl) override;
    // SQLite's integrity check.
    void checkIntegrity() override;
    void addSpeedIndexes(const TableDecl& decl) override;
    bool hasIndex(const std::string& name) override;

    std::vector<std::int64_t> keys(const TableDecl& decl, const RowSelection& sel) override;
    std::optional<Row> readRow(const TableDecl& decl, std::int64_t key) override;
    std::vector<std::pair<std::int64_t, Row>> readRows(const TableDecl& decl,
                                                       const std::vector<std::int64_t>& keys) override;
    // With a longer selection the first statement stays open while the
    // keys are read, so that both are read in one read transaction.
    SelectedRows readSelected(const TableDecl& decl, const RowSelection& sel, std::size_t firstRows) override;
    void visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                         const std::function<void(const Row&)>& visit) override;
    void visitKeyedRows(const TableDecl& decl,
                        const std::function<void(std::int64_t key, const Row&)>& visit) override;

    std::int64_t insert(const TableDecl& decl, const Row& values) override;
    void insertKeepingNumber(const TableDecl& decl, const Row& values) override;
    void insertWithKey(const TableDecl& decl, std::int64_t key, const Row& stored) override;
    // A table without an auto-increment field needs nothing: SQLite numbers
    // its rows on after the highest there is.
    void continueNumbersAfter(const TableDecl& decl, std::int64_t last) override;
    // The auto-increment counter (deleted rows' numbers included), else the
    // highest row number there is, which SQLite goes on after.
    std::int64_t lastNumber(const TableDecl& decl) override;
    void update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed, const Row& values,
                const Row& originals, const std::vector<int>& alsoUnchanged = {}) override;
    void remove(const TableDecl& decl, std::int64_t key) override;

    std::optional<std::int64_t> locate(const TableDecl& decl, const RowSelection& sel,
                                       const Match& match) override;

    ResultSet query(const std::string& sql, const std::vector<Value>& params) override;

    // The outermost begin() runs BEGIN IMMEDIATE, the matching commit()
    // COMMIT. It also refuses when the data directory no longer holds the
    // file that was opened (deleted, renamed away or replaced): what would
    // be written then is lost with the orphaned file.
    void begin() override;
    void commit() override;
    void rollback() override;
    int transactionDepth() const override { return depth_; }
    // The pager's data version, as seen when this connection's last read began.
    std::uint64_t dataVersion() override;

    void setBusyTimeout(int milliseconds) override;

    // Page by page through SQLite's backup, so the copy holds one state;
    // the declaration is not needed.
    bool backupTo(const std::string& file, const ProgramDecl& decl) override;

private:
    SqliteDatabase(std::string dir, sqlite3* db);
    std::int64_t insertRow(const TableDecl& decl, const Row& values, bool keepNumber);
    void checkStillInPlace();
    // Runs a kept statement that returns no rows; SQLITE_OK when it is done.
    int runKept(const char* sql);
    static int onBusy(void* self, int count);
    void endWait();
    // Whether the store holds an index, as hasIndex, answered from what this
    // connection last saw while the store's data version stays the same.
    // Only for choosing a plan: every plan gives the same rows with or
    // without the index, so an answer one statement late costs time only.
    bool knowsIndex(const std::string& name);
    void forgetIndexes();
    // locate's beginning of a text in another index's order, where the
    // searched field has an index: `cond` with its values `matchParams`.
    std::optional<std::int64_t> firstOfBeginning(const TableDecl& decl, const RowSelection& sel,
                                                 const std::string& cond, const std::vector<Value>& matchParams);
    // readSelected's keys after the rows it read: appended to `read`, or
    // all of them in its place.
    void keysAfter(const TableDecl& decl, const RowSelection& sel, std::vector<std::int64_t>& read);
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
    std::unique_ptr<Statements> statements_;
    // knowsIndex's answers by lower-case name, and the data version of the
    // store when they were read.
    std::unordered_map<std::string, bool> indexes_;
    unsigned indexesVersion_ = 0;
};

}  // namespace store
