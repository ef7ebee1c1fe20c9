/*
 * Gives a test its store location and, in a server run, a PostgreSQL database of its own behind
 * it. StoreLocation creates the database and writes a connection file into the data directory;
 * serverConnection reads that file back, and serverExec uses it to reach the same database. The
 * destructor drops the database through the maintenance connection. Refusals are triggers that
 * make chosen writes fail, written once in PostgreSQL's dialect and once in SQLite's, with
 * onServer choosing between them.
 */
#include "tests/support/server_store.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/store/database.h"
#include "platform/store/server_connection_file.h"

namespace testsupport {

namespace {

struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;

std::string maintenanceConnection() {
    const char* s = std::getenv("CLINIC_TEST_SERVER");
    if (!s || !*s)
        throw std::runtime_error(
            "no test server: CLINIC_TEST_SERVER is not set (scripts/test starts one; by hand: "
            "scripts/pg-server start DIR)");
    return s;
}

// The connection is owned before the check, so a failed one is released as well when this throws.
Conn connect(const std::string& conninfo) {
    Conn c(PQconnectdb(conninfo.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot reach the test server: " + std::string(PQerrorMessage(c.get())));
    return c;
}

void exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType st = PQresultStatus(r);
    // The error text is copied before PQclear, which frees the memory it lies in.
    const std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + err);
}

// A value quoted for a libpq connection string.
std::string quoteConn(const std::string& v) {
    // Inside the quotes libpq wants a backslash before a quote or a backslash: it's becomes
    // 'it\'s'. An empty value becomes '' and so remains a value.
    std::string out = "'";
    for (char ch : v) {
        if (ch == '\'' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "'";
}

// A name no other test of this run or an earlier one takes.
std::string freshDatabaseName() {
    // The counter separates databases of one process, the process id separates processes running
    // side by side, and the random number covers a process id used again in a later run.
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << "clinic_test_" << getpid() << "_" << ++counter << "_" << std::hex << rd();
    return name.str();
}

// PostgreSQL folds unquoted names to lower case, so this gives the name the server itself uses.
// The inner cast is needed because tolower is undefined for negative values.
std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Doubles each quote, so don't becomes 'don''t'; PostgreSQL and SQLite both read that form.
std::string sqlLiteral(const std::string& s) {
    std::string out = "'";
    for (char ch : s) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    return out + "'";
}

}  // namespace

// Any other value, or none, means the file store.
bool onServer() {
    const char* mode = std::getenv("CLINIC_TEST_BACKEND");
    return mode && std::string(mode) == "server";
}

// Without the server nothing is made here, not even the directory, and database_ stays empty.
StoreLocation::StoreLocation(std::string dir) : dir_(std::move(dir)) {
    if (!onServer()) return;
    const std::string maintenance = maintenanceConnection();
    const std::string name = freshDatabaseName();
    Conn c = connect(maintenance);
    // template0 is needed because the server refuses an encoding or locale that differs from the
    // template's for other templates. The C locale sorts by byte value, whatever the machine's
    // language. The statement is sent alone, as CREATE DATABASE cannot run inside a transaction.
    exec(c.get(), "CREATE DATABASE " + name +
                      " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    database_ = name;
    if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make " + dir_);
    std::ofstream out(dir_ + "/" + store::kConnectionFileName);
    // serverConnection passes over the first line as a comment and returns the second.
    out << "# the test's own database on the throwaway server\n"
        << withConnectionOption(maintenance, "dbname", name) << "\n";
    if (!out.flush()) throw std::runtime_error("cannot write the connection file in " + dir_);
}

StoreLocation::~StoreLocation() {
    if (database_.empty()) return;
    try {
        // A database cannot be dropped from a connection to itself, so this one goes to the
        // maintenance database.
        Conn c = connect(maintenanceConnection());
        // Any connection a failed test left open is ended with it.
        exec(c.get(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The server is thrown away at the end of the run anyway.
    }
}

// Takes the string apart and writes it anew without the old value of the keyword: host=/tmp
// dbname=postgres with dbname set to x gives host='/tmp' dbname='x'. A connection URI is accepted
// too and comes out in the keyword form.
std::string withConnectionOption(const std::string& conninfo, const std::string& keyword, const std::string& value) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        PQfreemem(err);
        throw std::runtime_error("not a connection string: " + conninfo);
    }
    std::string out;
    for (PQconninfoOption* o = opts; o->keyword; ++o) {
        // libpq lists every option it knows; those the string did not set have no value.
        if (!o->val || keyword == o->keyword) continue;
        out += std::string(o->keyword) + "=" + quoteConn(o->val) + " ";
    }
    PQconninfoFree(opts);
    return out + keyword + "=" + quoteConn(value);
}

// Returns the first line that is neither blank nor a comment, unchanged. A missing file ends in
// the same error as one without such a line.
std::string serverConnection(const std::string& dir) {
    std::ifstream in(dir + "/" + store::kConnectionFileName);
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        return line;
    }
    throw std::runtime_error("no connection file in " + dir);
}

void serverExec(const std::string& dir, const std::string& sql) {
    Conn c = connect(serverConnection(dir));
    exec(c.get(), sql);
}

// The write is a trigger event such as INSERT or UPDATE. The trigger's name does not include it,
// so a table takes one refusal at a time until dropRefusal. The triggers fire per row: an UPDATE
// that matches no row passes.
void addRefusal(const std::string& dir, const std::string& table, const std::string& write,
                const std::string& message) {
    if (onServer()) {
        const std::string t = lower(table);
        // The message is an argument to the format '%', so percent signs in it stay plain text.
        // Function names are shared across the schema and therefore carry the table's name, while
        // a trigger's name need only be unique on its table.
        serverExec(dir, "CREATE FUNCTION refusal_" + t + "() RETURNS trigger LANGUAGE plpgsql AS " +
                            "$body$BEGIN RAISE EXCEPTION '%', " + sqlLiteral(message) + "; END$body$; " +
                            "CREATE TRIGGER refusal BEFORE " + write + " ON " + t +
                            " FOR EACH ROW EXECUTE FUNCTION refusal_" + t + "()");
        return;
    }
    store::Database::open(dir)->query("CREATE TRIGGER refusal_" + table + " BEFORE " + write + " ON " +
                                          table + " BEGIN SELECT RAISE(ABORT, " + sqlLiteral(message) +
                                          "); END",
                                      {});
}

void dropRefusal(const std::string& dir, const std::string& table) {
    if (onServer()) {
        const std::string t = lower(table);
        // The trigger goes first, because the server will not drop a function that a trigger still
        // uses.
        serverExec(dir, "DROP TRIGGER refusal ON " + t + "; DROP FUNCTION refusal_" + t + "()");
        return;
    }
    store::Database::open(dir)->query("DROP TRIGGER refusal_" + table, {});
}

}  // namespace testsupport
