/*
 * Makes logins, password files and connection files on a running PostgreSQL test server, so that
 * tests can watch programs being refused. Each step works on a short-lived libpq connection of its
 * own, opened from the string in a store's connection file or from CLINIC_TEST_SERVER. A login
 * with a password first needs the server's pg_hba.conf changed and read again, because the rule
 * there decides whether a password is asked for at all. ServerStartFailures builds on the rest: it
 * holds such a login and a password file with the wrong password, and writes one data directory
 * per failure.
 */
#include "tests/support/server_logins.h"

#include <libpq-fe.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "tests/support/server_sql.h"
#include "tests/support/server_store.h"

namespace testsupport {

namespace {

// noStoreYetHint spells this name out in its text, so the two must change together.
constexpr const char* kConnectionFile = "server.conf";
// Every login made with a password belongs to this group, which the test
// server's pg_hba.conf sends through scram-sha-256 (everyone else stays
// trusted on the server's own socket).
constexpr const char* kPasswordGroup = "clinic_test_password_logins";

struct ConnCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;

// libpq hands back a connection object even when connecting failed, and that object carries the
// error text. It is owned before its status is checked, so the throw below releases it too.
Conn connect(const std::string& conninfo) {
    Conn c(PQconnectdb(conninfo.c_str()));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot reach the test server: " + std::string(PQerrorMessage(c.get())));
    return c;
}

// An empty variable counts as unset; libpq would otherwise take the empty string as a request for
// its defaults.
std::string maintenance() {
    const char* s = std::getenv("CLINIC_TEST_SERVER");
    if (!s || !*s) throw std::runtime_error("no test server: CLINIC_TEST_SERVER is not set");
    return s;
}

// The counter separates names within a process, the process id and the random number separate
// processes and runs. Process 4711 with the stem clinic_login_ may get clinic_login_4711_1_9f3c:
// std::hex comes after the counter, so just the last part is hexadecimal. With a lower-case stem
// the name needs no quotes in SQL.
std::string freshName(const char* stem) {
    static std::atomic<int> counter{0};
    std::random_device rd;
    std::ostringstream name;
    name << stem << getpid() << "_" << ++counter << "_" << std::hex << rd();
    return name.str();
}

// The test server's pg_hba.conf sends the password group through
// scram-sha-256, and the server has read it again. Several test processes
// may ask at once: the file is changed under a lock, by a rename.
void askPasswordsOfTheGroup(PGconn* admin) {
    // CREATE ROLE has no IF NOT EXISTS, and roles are shared by the whole server. An earlier test
    // may have made the group (duplicate_object), or another process may be making it at this
    // moment (unique_violation); both count as success.
    runSql(admin, std::string("DO $$BEGIN CREATE ROLE ") + kPasswordGroup +
                    " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$");
    const std::string hba = runSql(admin, "SHOW hba_file");
    // The plus sign makes the rule match members of the group rather than a role of that name.
    const std::string rule = std::string("local all +") + kPasswordGroup + " scram-sha-256";
    {
        // The lock sits on a file beside pg_hba.conf, since the rename below puts a new file in
        // that place and a lock on the old one would no longer keep others out.
        const int lock = ::open((hba + ".clinic-test-lock").c_str(), O_CREAT | O_RDWR, 0600);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + hba);
        std::ifstream in(hba);
        std::stringstream text;
        text << in.rdbuf();
        // The rule stays in the file once written, so later calls leave the file as it is.
        if (text.str().find(rule) == std::string::npos) {
            struct stat st {};
            ::stat(hba.c_str(), &st);
            const std::string next = hba + ".clinic-test-new";
            {
                std::ofstream out(next, std::ios::trunc);
                // PostgreSQL uses the first line that matches a login, so the rule goes ahead of
                // the old text; after a general trust line it would have no effect.
                out << rule << "\n" << text.str();
                if (!out.flush()) throw std::runtime_error("cannot write " + next);
            }
            // The new file belongs to this process until chown gives it the old file's owner,
            // without which a server running as another user could not read it. The rename comes
            // last, so the server finds either the old file or the complete new one.
            if (::chown(next.c_str(), st.st_uid, st.st_gid) != 0 || ::chmod(next.c_str(), 0600) != 0 ||
                ::rename(next.c_str(), hba.c_str()) != 0)
                throw std::runtime_error("cannot replace " + hba);
        }
        ::close(lock);
    }
    // A connection made after the server read its files again sees the
    // later load time; its answer to a login follows the new rules.
    const std::string before = runSql(admin, "SELECT pg_conf_load_time()");
    // The reload is asked for even when the rule was already there, because the process that wrote
    // it may not have got as far as its own reload. The call returns before the server has read
    // the files, hence the loop.
    runSql(admin, "SELECT pg_reload_conf()");
    for (int attempt = 0; attempt < 10000; ++attempt) {
        Conn probe = connect(maintenance());
        if (runSql(probe.get(), "SELECT pg_conf_load_time() > '" + before + "'::timestamptz") == "t") return;
    }
    throw std::runtime_error("the test server did not read its pg_hba.conf again");
}

}  // namespace

std::string noStoreYetHint(const std::string& dir, const std::string& program) {
    return "\n\nThe database named in " + dir +
           "/server.conf holds no store yet. To make its tables, run this command once:\n"
           "clinic-store create " +
           program + " " + dir;
}

// Makes just the last directory of the path, so its parent must exist. An existing directory is
// accepted and its connection file replaced.
void writeConnectionFile(const std::string& dir, const std::string& conninfo) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + dir);
    std::ofstream out(dir + "/" + kConnectionFile, std::ios::trunc);
    out << conninfo << "\n";
    if (!out.flush()) throw std::runtime_error("cannot write the connection file in " + dir);
}

// The connection goes to the store's own database, because the grants cover the tables of the
// database they are run in, and those that exist by then. The store must therefore have its tables
// first.
ServerLogin::ServerLogin(const std::string& storeDir, Kind kind)
    : storeDir_(storeDir), name_(freshName("clinic_login_")) {
    Conn admin = connect(serverConnection(storeDir));
    if (kind == Kind::WithPassword) {
        askPasswordsOfTheGroup(admin.get());
        // The encryption is set first, so that the password is stored in the form the
        // scram-sha-256 rule needs. Membership in the group is what makes that rule apply to this
        // login.
        runSql(admin.get(), "SET password_encryption = 'scram-sha-256'; CREATE ROLE " + name_ + " LOGIN PASSWORD '" +
                              kPassword + "' IN ROLE " + kPasswordGroup + "; GRANT ALL ON ALL TABLES IN SCHEMA public TO " +
                              name_ + "; GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + name_);
    } else {
        runSql(admin.get(), "CREATE ROLE " + name_ + " LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + name_);
    }
}

// Reads the connection file again, so the store's directory and database must outlive this object.
ServerLogin::~ServerLogin() {
    try {
        Conn admin = connect(serverConnection(storeDir_));
        runSql(admin.get(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + name_ + "'");
        // DROP OWNED takes back the grants in this database; while they stand, the server refuses
        // DROP ROLE.
        runSql(admin.get(), "DROP OWNED BY " + name_ + "; DROP ROLE " + name_);
    } catch (const std::exception&) {
        // The server is thrown away at the end of the run anyway.
    }
}

std::string ServerLogin::conninfo() const {
    return withConnectionOption(serverConnection(storeDir_), "user", name_);
}

// The environment belongs to the whole process, so other connections made meanwhile look in this
// file too. hadOne_ tells a variable that was set but empty from one that was not set.
PasswordFile::PasswordFile(const std::string& login, const std::string& password) {
    if (const char* s = std::getenv("PGPASSFILE")) {
        saved_ = s;
        hadOne_ = true;
    }
    const std::string file = tmp_.sub("pgpass");
    {
        std::ofstream out(file);
        // The fields are host, port, database, user and password. They are written unescaped, so
        // neither value may hold a colon or a backslash.
        out << "*:*:*:" << login << ":" << password << "\n";
        if (!out.flush()) throw std::runtime_error("cannot write " + file);
    }
    // libpq passes over a password file others may read.
    ::chmod(file.c_str(), 0600);
    ::setenv("PGPASSFILE", file.c_str(), 1);
}

PasswordFile::~PasswordFile() {
    if (hadOne_)
        ::setenv("PGPASSFILE", saved_.c_str(), 1);
    else
        ::unsetenv("PGPASSFILE");
}

// The login and the password file are kept as members because the wrong password case depends on
// both for as long as the cases are used.
ServerStartFailures::ServerStartFailures(const std::string& storeDir) {
    const std::string good = serverConnection(storeDir);
    login_ = std::make_unique<ServerLogin>(storeDir, ServerLogin::Kind::WithPassword);
    passwords_ = std::make_unique<PasswordFile>(login_->name(), "wrong horse battery");
    const std::string missing = freshName("clinic_missing_");
    // This directory exists but holds no socket, which gives the system's "No such file or
    // directory".
    const std::string noServer = tmp_.sub("no-server");
    ::mkdir(noServer.c_str(), 0700);

    const struct {
        const char* name;
        std::string conninfo;
        std::string said;
    } cases[] = {
        {"no server at the socket", withConnectionOption(good, "host", noServer), "No such file or directory"},
        {"wrong password", login_->conninfo(), "password authentication failed for user \"" + login_->name() + "\""},
        {"no such database", withConnectionOption(good, "dbname", missing),
         "database \"" + missing + "\" does not exist"},
        {"a password in the connection file", withConnectionOption(good, "password", "secret"),
         "passwords belong in ~/.pgpass or a service file"},
        {"a remote host without encryption",
         withConnectionOption(withConnectionOption(good, "host", "db.clinic.example"), "sslmode", "disable"),
         "sslmode=disable for the server db.clinic.example"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = tmp_.sub("case" + std::to_string(++n));
        writeConnectionFile(dir, c.conninfo);
        cases_.push_back({c.name, dir, c.said});
    }
}

}  // namespace testsupport
