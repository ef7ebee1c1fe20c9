// Transactions of the server store and its write lock: write transactions
// run one at a time, as on the embedded store, so that whatever an
// operation reads after its begin() is what the store holds until it ends.
#include <libpq-fe.h>

#include <algorithm>
#include <iterator>
#include <thread>

#include "platform/store/server_commit_seam.h"
#include "platform/store/server_statements.h"

namespace store {

namespace detail {
std::function<void(int socket)> afterCommitSent;
}  // namespace detail

using namespace detail;

namespace {

// The store's write lock: a transaction-scoped advisory lock of the
// database, the same for every program's connection, let go by COMMIT or
// ROLLBACK (also when the connection is lost).
constexpr const char* kTryWriteLock = "SELECT pg_try_advisory_xact_lock(1668050531, 1)";

}  // namespace

void ServerDatabase::setBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = std::max(0, milliseconds);
    // Set on the server by the next begin(): a setting made inside a
    // transaction would be undone with it.
    lockTimeoutApplied_ = false;
}

// A row another client locked is waited for as long as the write lock.
void ServerDatabase::applyLockTimeout() {
    if (lockTimeoutApplied_ || depth_ > 0) return;
    const std::string sql = "SET lock_timeout = " + std::to_string(std::max(1, busyTimeoutMs_));
    command(sql.c_str(), "Cannot set up the connection to " + location_);
    lockTimeoutApplied_ = true;
}

void ServerDatabase::tellWait(int waitedMs, bool over) {
    if (!lockWaitObserver()) return;
    try {
        lockWaitObserver()({waitedMs, busyTimeoutMs_, over});
    } catch (...) {
        // Showing the wait must not break the statement that waits.
    }
}

void ServerDatabase::takeWriteLock() {
    const auto start = std::chrono::steady_clock::now();
    static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kPauses = static_cast<int>(std::size(kPausesMs));
    bool waited = false;
    for (int count = 0;; ++count) {
        PgResult r = run(kTryWriteLock, {}, "Cannot start a transaction", false);
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (PQgetvalue(r.get(), 0, 0)[0] == 't') {
            if (waited) tellWait(ms, true);
            return;
        }
        if (ms >= busyTimeoutMs_) {
            if (waited) tellWait(ms, true);
            throw Error(kLockedMessage);
        }
        waited = true;
        tellWait(ms, false);
        const int pause = std::min(kPausesMs[std::min(count, kPauses - 1)], busyTimeoutMs_ - ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, pause)));
    }
}

void ServerDatabase::rollbackQuietly() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
}

void ServerDatabase::begin() {
    if (depth_ == 0) {
        if (readOnly_) throw Error(readOnlyMessage(location_));
        // A connection that went away while idle is made again: nothing of
        // this transaction has happened yet.
        for (int attempt = 0;; ++attempt) {
            ensureConnected();
            PgResult r;
            if (!lockTimeoutApplied_) {
                const std::string set = "SET lock_timeout = " + std::to_string(std::max(1, busyTimeoutMs_));
                r.reset(PQexec(conn_, set.c_str()));
                if (PQresultStatus(r.get()) == PGRES_COMMAND_OK) lockTimeoutApplied_ = true;
            }
            if (lockTimeoutApplied_) r.reset(PQexec(conn_, "BEGIN"));
            if (lockTimeoutApplied_ && PQresultStatus(r.get()) == PGRES_COMMAND_OK) break;
            if (attempt == 0 && PQstatus(conn_) == CONNECTION_BAD) continue;
            fail(r.get(), "Cannot start a transaction");
        }
        // Inside the transaction from here on: a connection lost while
        // waiting for the lock ends it, never goes on outside it.
        depth_ = 1;
        aborted_ = false;
        numbersAhead_.clear();
        try {
            takeWriteLock();
        } catch (...) {
            if (depth_ > 0) {
                depth_ = 0;
                rollbackQuietly();
            }
            throw;
        }
        return;
    }
    ++depth_;
}

void ServerDatabase::commit() {
    if (depth_ == 0) throw Error("No transaction to commit");
    if (depth_ > 1) {
        --depth_;
        return;
    }
    // Nothing is saved of a transaction one of whose statements failed.
    if (aborted_) {
        rollback();
        throw Error("Cannot save the changes: a statement of this operation failed, so nothing of it was saved");
    }
    std::string id;
    try {
        moveNumbersAhead();
        id = transactionId();
    } catch (...) {
        rollback();
        throw;
    }
    depth_ = 0;
    PgResult r = sendCommit();
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        const std::string why = errorText(conn_, r.get());
        if (PQstatus(conn_) == CONNECTION_BAD) {
            // The answer went with the connection: the server may have
            // committed or not. A transaction that wrote nothing saved
            // nothing either way.
            statements_->clear();
            if (!id.empty()) confirmCommitted(id, why);
            return;
        }
        rollbackQuietly();
        throw Error("Cannot save the changes: " + why);
    }
    // The server answers COMMIT of a failed transaction with ROLLBACK.
    if (std::string(PQcmdStatus(r.get())) != "COMMIT")
        throw Error("Cannot save the changes: the server rolled the operation back");
}

std::string ServerDatabase::transactionId() {
    // Reading gives a transaction no id; the first write does.
    PgResult r = run("SELECT pg_current_xact_id_if_assigned()", {}, "Cannot save the changes", false);
    return PQgetisnull(r.get(), 0, 0) ? "" : PQgetvalue(r.get(), 0, 0);
}

void ServerDatabase::confirmCommitted(const std::string& id, const std::string& why) {
    std::string status;
    try {
        ensureConnected();
        PgResult r = run("SELECT pg_xact_status($1::xid8)", {{Value(id), kUnknownOid}},
                         "Cannot ask the server whether the changes were saved", false);
        status = PQgetisnull(r.get(), 0, 0) ? "" : PQgetvalue(r.get(), 0, 0);
    } catch (const Error& e) {
        throw Error(unconfirmedMessage(e.what()));
    }
    if (status == "committed") return;
    // The server still holds it open: its COMMIT may yet arrive, or the
    // server end the transaction once it notices the connection gone.
    if (status == "in progress") throw Error(unconfirmedMessage("the server has not finished the operation yet"));
    // Rolled back (or so old that the server no longer knows it).
    throw Error(lostMessage(why, true));
}

PgResult ServerDatabase::sendCommit() {
    if (!PQsendQuery(conn_, "COMMIT")) return PgResult();
    if (afterCommitSent) afterCommitSent(PQsocket(conn_));
    // As PQexec gathers them: the first failure, else the last result.
    PgResult kept;
    while (pg_result* raw = PQgetResult(conn_)) {
        PgResult r(raw);
        if (!kept || PQresultStatus(kept.get()) == PGRES_COMMAND_OK) kept = std::move(r);
    }
    return kept;
}

void ServerDatabase::rollback() {
    if (depth_ == 0) return;
    depth_ = 0;
    aborted_ = false;
    numbersAhead_.clear();
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return;  // the server rolled back with the connection
    PgResult r(PQexec(conn_, "ROLLBACK"));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        if (PQstatus(conn_) == CONNECTION_BAD) return;
        throw Error("Cannot undo the changes: " + errorText(conn_, r.get()));
    }
}

}  // namespace store
