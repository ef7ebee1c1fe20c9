// SQL run by a test on a libpq connection of its own to the test server.
#pragma once

#include <libpq-fe.h>

#include <stdexcept>
#include <string>

namespace testsupport {

// Runs SQL; the first value of the first row, if any. Throws when the
// server refused the statement.
inline std::string runSql(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    std::string first = st == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
    const std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + err);
    return first;
}

}  // namespace testsupport
