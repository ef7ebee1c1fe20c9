// The floor of a case on a server store: the least work libpq does for the
// same answer on the same server, over a connection of its own: each
// statement, in the server's dialect, prepared once, its parameters bound,
// every column of every row read as the programs would need it. Where the
// case runs a statement of the programs' own, the floor runs it too, as the
// store's translation sends it (translated()).
#pragma once

#include <libpq-fe.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/server_sql.h"
#include "platform/store/value.h"

namespace bench {

// A statement of the programs (SQLite's dialect) as the server store sends it.
inline std::string translated(const std::string& sql) { return store::toServerSql(sql).text; }

class PgFloor {
public:
    explicit PgFloor(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot reach the server: " + msg);
        }
    }
    ~PgFloor() { PQfinish(conn_); }
    PgFloor(const PgFloor&) = delete;
    PgFloor& operator=(const PgFloor&) = delete;

    void exec(const char* sql) { PQclear(checked(PQexec(conn_, sql), sql)); }

    // Runs a statement to its end reading every value; returns the number of rows.
    int rows(const std::string& sql, const std::vector<store::Value>& params = {}) {
        PGresult* r = run(sql, params);
        const int n = PQntuples(r);
        for (int row = 0; row < n; ++row)
            for (int c = 0, cols = PQnfields(r); c < cols; ++c)
                sink_ += static_cast<std::size_t>(PQgetlength(r, row, c)) + (PQgetvalue(r, row, c)[0] != 0);
        PQclear(r);
        return n;
    }
    // The first column of the first row (an integer), or -1 when there is none.
    std::int64_t one(const std::string& sql, const std::vector<store::Value>& params = {}) {
        PGresult* r = run(sql, params);
        const std::int64_t v =
            PQntuples(r) > 0 && !PQgetisnull(r, 0, 0) ? std::stoll(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        return v;
    }
    std::string text(const std::string& sql, const std::vector<store::Value>& params = {}) {
        PGresult* r = run(sql, params);
        const std::string v = PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        return v;
    }

private:
    PGresult* checked(PGresult* r, const std::string& sql) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const std::string msg = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(msg + sql);
        }
        return r;
    }
    PGresult* run(const std::string& sql, const std::vector<store::Value>& params) {
        auto [at, fresh] = statements_.try_emplace(sql, "s" + std::to_string(statements_.size()));
        if (fresh)
            PQclear(checked(PQprepare(conn_, at->second.c_str(), sql.c_str(), static_cast<int>(params.size()),
                                      nullptr),
                            sql));
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const store::Value& v = params[i];
            if (v.isNull()) {
                values[i] = nullptr;
                continue;
            }
            if (v.isInt()) {
                texts[i] = std::to_string(v.asInt());
            } else if (v.isFloat()) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", v.asFloat());
                texts[i] = buf;
            } else {
                texts[i] = v.asText();
            }
            values[i] = texts[i].c_str();
        }
        return checked(PQexecPrepared(conn_, at->second.c_str(), static_cast<int>(params.size()), values.data(),
                                      nullptr, nullptr, 0),
                       sql);
    }

    PGconn* conn_;
    std::map<std::string, std::string> statements_;  // SQL text -> prepared statement's name
    std::size_t sink_ = 0;
};

}  // namespace bench
