// The server store's connection: opening it from a connection file, the
// session's settings, running statements (prepared once, kept by text), and
// telling a lost connection from a failed statement.
#include <libpq-fe.h>

#include <cstring>
#include <exception>

#include "platform/store/server_connection_file.h"
#include "platform/store/sql_names.h"
#include "platform/store/server_statements.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;

bool lost(const pg_conn* conn) { return !conn || PQstatus(conn) == CONNECTION_BAD; }

// libpq's messages run over several indented lines; one line reads better
// in a message box.
std::string trimmed(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = static_cast<unsigned char>(c) <= ' ';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

bool names(const std::vector<std::pair<std::string, std::string>>& options, const char* keyword) {
    for (const auto& [k, v] : options)
        if (k == keyword) return true;
    return false;
}

// The host and sslmode libpq takes when the connection file names no host
// (a service, or the environment, may name one), read before anything is
// sent to that host: libpq starts the connection, and ends it unused.
struct ChosenConnection {
    std::string host, hostaddr, sslmode;
};

ChosenConnection chosenConnection(const char* const* keywords, const char* const* values) {
    ChosenConnection chosen;
    pg_conn* probe = PQconnectStartParams(keywords, values, 0);
    if (probe && PQstatus(probe) != CONNECTION_BAD) {
        if (PQconninfoOption* info = PQconninfo(probe)) {
            for (const PQconninfoOption* o = info; o->keyword; ++o) {
                const std::string value = o->val ? o->val : "";
                if (std::strcmp(o->keyword, "host") == 0) chosen.host = value;
                if (std::strcmp(o->keyword, "hostaddr") == 0) chosen.hostaddr = value;
                if (std::strcmp(o->keyword, "sslmode") == 0) chosen.sslmode = value;
            }
            PQconninfoFree(info);
        }
    }
    PQfinish(probe);
    return chosen;
}

}  // namespace

namespace detail {

std::string serverName(const std::string& name) { return quoteIdent(text::asciiLower(name)); }

std::string errorText(const pg_conn* conn, const pg_result* r) {
    if (r) {
        if (const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY); primary && *primary)
            return primary;
        if (const char* msg = PQresultErrorMessage(r); msg && *msg) return trimmed(msg);
    }
    if (conn) {
        if (const char* msg = PQerrorMessage(conn); msg && *msg) return trimmed(msg);
    }
    return "no answer from the server";
}

std::string lostMessage(const std::string& why, bool nothingSaved) {
    std::string message = kLostPrefix + why;
    if (!nothingSaved) return message;
    while (!message.empty() && (message.back() == '.' || message.back() == ' ')) message.pop_back();
    return message + ". Nothing of the operation was saved.";
}

std::string unconfirmedMessage(const std::string& why) {
    return "The connection to the database server was lost while the changes were being saved, and the server "
           "could not confirm whether the changes were saved. Check the record before entering it again. (" +
           why + ")";
}

void ResultDeleter::operator()(pg_result* r) const { PQclear(r); }

}  // namespace detail

ServerDatabase::ServerDatabase(std::string location, std::vector<std::pair<std::string, std::string>> options,
                               Access access)
    : location_(std::move(location)),
      options_(std::move(options)),
      access_(access),
      busyTimeoutMs_(kDefaultBusyTimeoutMs),
      statements_(std::make_unique<Statements>()) {}

ServerDatabase::~ServerDatabase() {
    if (conn_) {
        if (depth_ > 0 && !lost(conn_)) PQclear(PQexec(conn_, "ROLLBACK"));
        PQfinish(conn_);
    }
}

std::unique_ptr<ServerDatabase> ServerDatabase::open(const std::string& location, Access access) {
    std::unique_ptr<ServerDatabase> db(new ServerDatabase(location, readConnectionFile(location), access));
    db->connect();
    return db;
}

void ServerDatabase::connect() {
    std::vector<const char*> keywords, values;
    for (const auto& [k, v] : options_) {
        if (k == "client_encoding") continue;
        keywords.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    // Text travels as UTF-8 whatever the client's locale says.
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    // A service or the environment may name a host that is not this
    // computer: the connection file's rule holds for it too, before a
    // login (and its password) goes there. libpq's own default, prefer,
    // becomes require, as a missing sslmode does in the connection file.
    if (!names(options_, "host") && !names(options_, "hostaddr")) {
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        const ChosenConnection chosen = chosenConnection(keywords.data(), values.data());
        keywords.pop_back();
        values.pop_back();
        if (!isLocalHost(chosen.host) || !isLocalHost(chosen.hostaddr)) {
            const std::string& server = chosen.host.empty() ? chosen.hostaddr : chosen.host;
            if (chosen.sslmode == "disable" || chosen.sslmode == "allow")
                throw Error("The service or environment of " + location_ + " sets sslmode=" + chosen.sslmode +
                            " for the server " + server +
                            ", which is not this computer: the connection must be encrypted (sslmode=require, "
                            "verify-ca or verify-full)");
            if (chosen.sslmode.empty() || chosen.sslmode == "prefer") {
                keywords.push_back("sslmode");
                values.push_back("require");
            }
        }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = errorText(conn, nullptr);
        PQfinish(conn);
        throw Error("Cannot connect to the database server of " + location_ + ": " + why);
    }
    // The connection as made must be encrypted unless it stays on this
    // computer, whatever named its host.
    const char* connected = PQhost(conn);
    const std::string host = connected ? connected : "";
    if (!isLocalHost(host) && !PQsslInUse(conn)) {
        PQfinish(conn);
        throw Error("The connection to the database server " + host + " of " + location_ +
                    " is not encrypted; set sslmode=require (or verify-full) for it");
    }
    const char* encoding = PQparameterStatus(conn, "server_encoding");
    if (!encoding || std::strcmp(encoding, "UTF8") != 0) {
        PQfinish(conn);
        throw Error("The database of " + location_ + " holds its text as " + (encoding ? encoding : "unknown") +
                    "; a store needs a database created with ENCODING 'UTF8'");
    }
    if (conn_) PQfinish(conn_);
    conn_ = conn;
    setUpSession();
    // Nothing can be written on a standby or in a read-only database, nor by
    // a role that may write none of the store's tables: the store is then
    // read as the embedded store reads a file this user may not write.
    PgResult r(PQexec(conn_,
                      "SELECT pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on' OR "
                      "(EXISTS (SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema()) AND NOT EXISTS "
                      "(SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
                      "has_table_privilege(format('%I.%I', schemaname, tablename), 'INSERT, UPDATE, DELETE')))"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) fail(r.get(), "Cannot read the store " + location_);
    readOnly_ = access_ == Access::ReadOnly || std::strcmp(PQgetvalue(r.get(), 0, 0), "t") == 0;
}

void ServerDatabase::setUpSession() {
    // Doubles in a form that reads back bit for bit, dates as YYYY-MM-DD.
    std::string sql = "SET extra_float_digits = 3; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex';";
    // The server notices a workstation gone (switched off, cable pulled)
    // within about a minute and ends its transaction, so that its write
    // lock does not stay held for the hours the system's defaults allow.
    sql += "SET tcp_keepalives_idle = 30; SET tcp_keepalives_interval = 10; SET tcp_keepalives_count = 3;";
    if (access_ == Access::ReadOnly) sql += "SET default_transaction_read_only = on;";
    PgResult r(PQexec(conn_, sql.c_str()));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get(), "Cannot set up the connection to " + location_);
    lockTimeoutApplied_ = false;
    applyLockTimeout();
}

void ServerDatabase::ensureConnected() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
    // The transaction went with the connection: what follows must not run
    // on a new one as if it were still inside it.
    if (depth_ > 0) connectionLost(errorText(conn_, nullptr));
    statements_->clear();
    if (!conn_) {
        connect();
        return;
    }
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
        throw Error("Cannot connect to the database server of " + location_ + ": " + errorText(conn_, nullptr));
    setUpSession();
}

void ServerDatabase::connectionLost(const std::string& why) {
    // The server ended the transaction with the connection, before its
    // COMMIT (commit() itself finds out what became of one lost at COMMIT).
    const bool inTransaction = depth_ > 0;
    depth_ = 0;
    aborted_ = false;
    numbersAhead_.clear();
    statements_->clear();
    throw Error(lostMessage(why, inTransaction));
}

void ServerDatabase::fail(const pg_result* r, const std::string& what) {
    const std::string why = errorText(conn_, r);
    if (lost(conn_)) connectionLost(why);
    if (depth_ > 0) aborted_ = true;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    lastErrorState_ = code;
    // Another connection's lock held past the timeout, or a deadlock the
    // server broke by ending this statement.
    if (code == "55P03" || code == "40P01" || code == "40001") throw Error(kLockedMessage);
    if (code == "25006") throw Error(readOnlyMessage(location_));
    throw Error(what + ": " + why);
}

void ServerDatabase::command(const char* sql, const std::string& what) {
    PgResult r(PQexec(conn_, sql));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) fail(r.get(), what);
}

PgResult ServerDatabase::run(const std::string& sql, const std::vector<Param>& params, const std::string& what,
                             bool retry) {
    for (int attempt = 0;; ++attempt) {
        // Only a read outside a transaction is tried again on a new
        // connection: nothing of it can have happened.
        const bool again = retry && depth_ == 0 && attempt == 0;
        ensureConnected();
        const std::string key = Statements::keyOf(sql, params);
        const Statements::Prepared* p = statements_->find(key);
        if (!p) {
            if (statements_->full()) {
                PQclear(PQexec(conn_, "DEALLOCATE ALL"));
                statements_->clear();
            }
            std::vector<Oid> types;
            for (const auto& param : params) types.push_back(param.type);
            const std::string name = statements_->nextName();
            PgResult prepared(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                        types.empty() ? nullptr : types.data()));
            if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
                if (again && lost(conn_)) continue;
                fail(prepared.get(), what);
            }
            PgResult described(PQdescribePrepared(conn_, name.c_str()));
            if (PQresultStatus(described.get()) != PGRES_COMMAND_OK) fail(described.get(), what);
            p = &statements_->add(key, name, PQnparams(described.get()));
        }
        if (p->paramCount != static_cast<int>(params.size()))
            throw Error("The statement takes " + std::to_string(p->paramCount) + " parameters, " +
                        std::to_string(params.size()) + " given");
        const BoundParams bound(params);
        PgResult r(PQexecPrepared(conn_, p->name.c_str(), bound.count(), bound.values(), bound.lengths(),
                                  bound.formats(), 0));
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return r;
        if (again && lost(conn_)) continue;
        fail(r.get(), what);
    }
}

void ServerDatabase::runEach(const std::string& sql, const std::vector<Param>& params, const std::string& what,
                             const std::function<void(const pg_result*)>& row) {
    // Prepared (and checked) through run's path with no rows asked for.
    ensureConnected();
    const std::string key = Statements::keyOf(sql, params);
    if (!statements_->find(key)) {
        // Preparing alone: the statement is described, never run.
        std::vector<Oid> types;
        for (const auto& param : params) types.push_back(param.type);
        const std::string name = statements_->nextName();
        PgResult prepared(PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                    types.empty() ? nullptr : types.data()));
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) fail(prepared.get(), what);
        statements_->add(key, name, static_cast<int>(params.size()));
    }
    const Statements::Prepared* p = statements_->find(key);
    const BoundParams bound(params);
    if (!PQsendQueryPrepared(conn_, p->name.c_str(), bound.count(), bound.values(), bound.lengths(), bound.formats(),
                             0))
        fail(nullptr, what);
    PQsetSingleRowMode(conn_);
    std::exception_ptr visitError;
    PgResult failed;
    // Every result is taken, also after the visitor failed, so that the
    // connection is ready for the next statement.
    while (pg_result* raw = PQgetResult(conn_)) {
        PgResult r(raw);
        const ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE) {
            if (visitError) continue;
            try {
                row(raw);
            } catch (...) {
                visitError = std::current_exception();
            }
        } else if (status != PGRES_TUPLES_OK && !failed) {
            failed = std::move(r);
        }
    }
    if (failed) fail(failed.get(), what);
    if (visitError) std::rethrow_exception(visitError);
}

}  // namespace store
