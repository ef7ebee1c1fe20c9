// Transactions, the wait for another connection's lock, and the check that
// the data directory still holds the file that was opened.
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "platform/store/sqlite_database.h"
#include "platform/store/statements.h"

namespace store {

using namespace detail;

void SqliteDatabase::setBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = std::max(0, milliseconds);
    sqlite3_busy_handler(db_, busyTimeoutMs_ > 0 ? &SqliteDatabase::onBusy : nullptr, this);
}

// SQLite asks this while a statement finds the store locked: wait a little
// and try again (non-zero) until the timeout is spent (zero: the statement
// fails with SQLITE_BUSY). Each pause is reported to the observer.
int SqliteDatabase::onBusy(void* self, int count) {
    auto* db = static_cast<SqliteDatabase*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0 || !db->waiting_) db->waitStart_ = now;
    db->waiting_ = true;
    const auto waited =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - db->waitStart_).count());
    if (waited >= db->busyTimeoutMs_) return 0;
    if (db->lockWaitObserver()) {
        try {
            db->lockWaitObserver()({waited, db->busyTimeoutMs_, false});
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

void SqliteDatabase::endWait() {
    if (!waiting_) return;
    waiting_ = false;
    if (!lockWaitObserver()) return;
    const auto waited = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - waitStart_).count());
    try {
        lockWaitObserver()({waited, busyTimeoutMs_, true});
    } catch (...) {
    }
}

void SqliteDatabase::checkStillInPlace() {
    struct stat st {};
    if (::stat(storePath(dir_).c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == device_ &&
        static_cast<std::uint64_t>(st.st_ino) == inode_)
        return;
    throw Error("The store " + storePath(dir_) +
                " is no longer the file this program opened (it was deleted, renamed or replaced); nothing was "
                "saved. Close the program and start it again.");
}

// The statements that begin and commit are kept prepared like any other:
// every post runs both, and parsing them again each time is a good part of
// what a post costs beside its own statements.
int SqliteDatabase::runKept(const char* sql) {
    Use s(statements_->get(sql));
    const int rc = sqlite3_step(s.get());
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void SqliteDatabase::begin() {
    if (depth_ == 0) {
        if (readOnly_) throw Error(readOnlyMessage(dir_));
        const int rc = runKept("BEGIN IMMEDIATE");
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

void SqliteDatabase::commit() {
    if (depth_ == 0) throw Error("No transaction to commit");
    if (--depth_ > 0) return;
    const int rc = runKept("COMMIT");
    endWait();
    if (rc != SQLITE_OK) {
        // A commit that fails leaves nothing half-written: roll back so the
        // store stays as before the transaction and the next one can start.
        const std::string msg = isBusy(rc) ? kLockedMessage : std::string("Cannot save the changes: ") + sqlite3_errmsg(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw Error(msg);
    }
}

void SqliteDatabase::rollback() {
    if (depth_ == 0) return;
    depth_ = 0;
    // SQLite may already have rolled back after a severe error.
    if (sqlite3_get_autocommit(db_)) return;
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "Cannot undo the changes");
}

}  // namespace store
