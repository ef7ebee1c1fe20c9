// The server store: a PostgreSQL database that several workstations share,
// reached through libpq with the connection string of a connection file.
// The same tables as the embedded store, made from the same declarations,
// with the same behaviour: one server transaction per outermost operation,
// write transactions one at a time (the store's write lock), the NULL-safe
// conflict check of an update.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/database.h"

struct pg_conn;
struct pg_result;

namespace store {

namespace detail {
struct Param;
struct ResultDeleter {
    void operator()(pg_result* r) const;
};
using PgResult = std::unique_ptr<pg_result, ResultDeleter>;
}  // namespace detail

class ServerDatabase final : public Database {
public:
    // Opens the server store of a location (a connection file, or a data
    // directory holding one). Fails with the server's message when it
    // cannot be reached, refuses the login, or has no such database.
    static std::unique_ptr<ServerDatabase> open(const std::string& location, Access access = Access::ReadWrite);
    // Creates the declared tables and indexes in the database the location
    // names, in one transaction. Refuses when any of them exists already.
    static void create(const std::string& location, const ProgramDecl& decl);

    ~ServerDatabase() override;

    const std::string& dir() const override { return location_; }
    bool readOnly() const override { return readOnly_; }

    void checkTable(const TableDecl& decl) override;
    // Whether the database holds none of the program's tables: a database
    // made for a store whose tables the store tool has not made yet.
    bool holdsNoTableOf(const ProgramDecl& decl);
    // Reads every table of the store whole, each value of each row.
    void checkIntegrity() override;
    void addSpeedIndexes(const TableDecl& decl) override;
    bool hasIndex(const std::string& name) override;

    std::vector<std::int64_t> keys(const TableDecl& decl, const RowSelection& sel) override;
    std::optional<Row> readRow(const TableDecl& decl, std::int64_t key) override;
    std::vector<std::pair<std::int64_t, Row>> readRows(const TableDecl& decl,
                                                       const std::vector<std::int64_t>& keys) override;
    // A longer selection's keys come from a second statement (its own
    // snapshot); the rows are kept when the keys still begin with theirs.
    SelectedRows readSelected(const TableDecl& decl, const RowSelection& sel, std::size_t firstRows) override;
    void visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                         const std::function<void(const Row&)>& visit) override;
    void visitKeyedRows(const TableDecl& decl,
                        const std::function<void(std::int64_t key, const Row&)>& visit) override;

    std::int64_t insert(const TableDecl& decl, const Row& values) override;
    void insertKeepingNumber(const TableDecl& decl, const Row& values) override;
    void insertWithKey(const TableDecl& decl, std::int64_t key, const Row& stored) override;
    void continueNumbersAfter(const TableDecl& decl, std::int64_t last) override;
    void update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed, const Row& values,
                const Row& originals, const std::vector<int>& alsoUnchanged = {}) override;
    void remove(const TableDecl& decl, std::int64_t key) override;

    std::optional<std::int64_t> locate(const TableDecl& decl, const RowSelection& sel,
                                       const Match& match) override;

    ResultSet query(const std::string& sql, const std::vector<Value>& params) override;

    // The outermost begin() starts a server transaction and takes the
    // store's write lock, waiting for another connection's transaction as
    // long as the busy timeout allows.
    void begin() override;
    void commit() override;
    void rollback() override;
    int transactionDepth() const override { return depth_; }
    // Always 0: the server has no number that moves with every commit. The
    // next transaction id a snapshot sees stays the same when a transaction
    // that had its id before the first question commits before the second,
    // so equal numbers would not mean unchanged rows.
    std::uint64_t dataVersion() override { return 0; }

    // Also the longest a statement waits for a row another client locked.
    void setBusyTimeout(int milliseconds) override;

    // The highest number the table's sequence gave, or its highest key.
    std::int64_t lastNumber(const TableDecl& decl) override;

    // Table by table into a new SQLite store (backupByCopy).
    bool backupTo(const std::string& file, const ProgramDecl& decl) override;

private:
    class Statements;  // statements prepared on the server, by SQL text and parameter types
    class Writing;     // a write outside a transaction, made one of its own

    ServerDatabase(std::string location, std::vector<std::pair<std::string, std::string>> options, Access access);
    void connect();
    void ensureConnected();
    void setUpSession();
    [[noreturn]] void connectionLost(const std::string& why);
    [[noreturn]] void fail(const pg_result* r, const std::string& what);
    detail::PgResult run(const std::string& sql, const std::vector<detail::Param>& params, const std::string& what,
                         bool retry = true);
    // Runs a query and hands each row to `row` as it arrives, never the
    // whole result at once.
    void runEach(const std::string& sql, const std::vector<detail::Param>& params, const std::string& what,
                 const std::function<void(const pg_result*)>& row);
    void command(const char* sql, const std::string& what);
    void takeWriteLock();
    void rollbackQuietly();
    // The open transaction's id once it has written something, else empty.
    std::string transactionId();
    // Sends COMMIT and reads the server's answer.
    detail::PgResult sendCommit();
    // After the answer to COMMIT was lost with the connection: asks the
    // server on a new one what became of transaction `id`, and returns
    // when it committed. Otherwise throws the lost connection's error (it
    // was rolled back), or says that the outcome could not be confirmed.
    void confirmCommitted(const std::string& id, const std::string& why);
    void applyLockTimeout();
    std::int64_t insertRow(const TableDecl& decl, const Row& values, bool keepNumber);
    void keepNumbersAhead(const TableDecl& decl, std::int64_t key);
    void moveNumbersAhead();
    void tellWait(int waitedMs, bool over);

    std::string location_;
    std::vector<std::pair<std::string, std::string>> options_;  // libpq keywords and values
    pg_conn* conn_ = nullptr;
    Access access_;
    bool readOnly_ = false;
    int depth_ = 0;
    // A statement of the open transaction failed: the server ignores every
    // further one until the transaction ends, and it cannot be committed.
    bool aborted_ = false;
    // The SQLSTATE of the last statement that failed.
    std::string lastErrorState_;
    int busyTimeoutMs_ = 0;
    bool lockTimeoutApplied_ = false;
    // Tables whose numbers must move past keys inserted as given, before the
    // transaction commits: the key column and the highest key.
    std::map<std::string, std::pair<std::string, std::int64_t>> numbersAhead_;
    std::unique_ptr<Statements> statements_;
};

}  // namespace store
