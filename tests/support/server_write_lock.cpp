#include "tests/support/server_write_lock.h"

#include <libpq-fe.h>

#include <stdexcept>

#include "tests/support/server_store.h"

namespace testsupport {

namespace {

// The store's write lock as the server store takes it at the start of each
// write transaction (a transaction-scoped advisory lock).
constexpr const char* kTakeWriteLock = "BEGIN; SELECT pg_advisory_xact_lock(1668050531, 1)";

}  // namespace

HeldWriteLock::HeldWriteLock(const std::string& storeDir) : conn_(PQconnectdb(serverConnection(storeDir).c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn_);
        PQfinish(conn_);
        throw std::runtime_error("cannot reach the test server: " + why);
    }
    PGresult* r = PQexec(conn_, kTakeWriteLock);
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    const std::string why = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) {
        PQfinish(conn_);
        throw std::runtime_error("cannot take the store's write lock: " + why);
    }
}

HeldWriteLock::~HeldWriteLock() { PQfinish(conn_); }

void HeldWriteLock::letGo() { PQclear(PQexec(conn_, "ROLLBACK")); }

}  // namespace testsupport
