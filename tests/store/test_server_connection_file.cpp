// The connection file of a server store: what it may hold, what is added
// to it, and which locations are server stores at all.
#include <gtest/gtest.h>

#include <optional>

#include "platform/store/database.h"
#include "platform/store/server_connection_file.h"
#include "tests/store/server_test_db.h"

namespace {

using store::ConnectionOptions;

std::optional<std::string> option(const ConnectionOptions& opts, const std::string& keyword) {
    for (const auto& [k, v] : opts)
        if (k == keyword) return v;
    return std::nullopt;
}

std::string refusal(const std::string& text) {
    try {
        store::connectionOptions(text, "server.conf");
        return "";
    } catch (const store::Error& e) {
        return e.what();
    }
}

TEST(ServerConnectionFile, TlsIsRequiredOffThisComputer) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::string> sslmode;  // as connected with
    };
    const Case cases[] = {
        {"remote host, no sslmode: required", "host=db.clinic.lan dbname=clinic user=reception", "require"},
        {"remote address", "hostaddr=192.168.1.5 dbname=clinic", "require"},
        {"remote host among local ones", "host=localhost,db.clinic.lan dbname=clinic", "require"},
        {"verify-full kept", "host=db.clinic.lan sslmode=verify-full sslrootcert=/etc/clinic/ca.crt", "verify-full"},
        {"verify-ca kept", "host=db.clinic.lan sslmode=verify-ca", "verify-ca"},
        {"a URI", "postgresql://reception@db.clinic.lan/clinic", "require"},
        {"socket directory", "host=/var/run/postgresql dbname=clinic", std::nullopt},
        {"localhost", "host=localhost dbname=clinic", std::nullopt},
        {"loopback addresses", "host=127.0.0.1,::1 dbname=clinic", std::nullopt},
        {"no host: the local socket", "dbname=clinic", std::nullopt},
        {"a service names its own host", "service=clinic", std::nullopt},
    };
    for (const auto& c : cases) {
        const ConnectionOptions opts = store::connectionOptions(c.text, "server.conf");
        EXPECT_EQ(option(opts, "sslmode"), c.sslmode) << c.name;
        EXPECT_TRUE(option(opts, "connect_timeout").has_value()) << c.name;
        EXPECT_EQ(option(opts, "keepalives"), "1") << c.name;
    }
    EXPECT_EQ(option(store::connectionOptions("host=x connect_timeout=3", "f"), "connect_timeout"), "3");
}

TEST(ServerConnectionFile, RefusesPasswordsWeakTlsAndNonsense) {
    struct Case {
        const char* name;
        const char* text;
        const char* says;  // part of the refusal
    };
    const Case cases[] = {
        {"password keyword", "host=localhost dbname=clinic password=secret", "passwords belong in ~/.pgpass"},
        {"password in a URI", "postgresql://reception:secret@localhost/clinic", "passwords belong in ~/.pgpass"},
        {"password in a URI's options", "postgresql://localhost/clinic?password=secret", "passwords belong in"},
        {"the passphrase of a client key", "host=localhost sslkey=/k.key sslpassword=secret", "passwords belong in"},
        {"sslmode disable off this computer", "host=db.clinic.lan sslmode=disable", "must be encrypted"},
        {"sslmode prefer off this computer", "host=db.clinic.lan sslmode=prefer", "must be encrypted"},
        {"sslmode allow off this computer", "hostaddr=10.0.0.2 sslmode=allow", "must be encrypted"},
        {"not a connection string", "host=db dbname", "holds no valid connection string"},
        {"unknown keyword", "host=localhost colour=blue", "holds no valid connection string"},
        {"only comments", "# nothing here\n\n   \n", "names no server"},
        // libpq's reason for these repeats the text, the password with it.
        {"password in a URI that does not parse", "postgresql://reception:secret@[::1/clinic",
         "holds no valid connection string, and a password"},
        {"password in a URI with a bad escape", "postgresql://reception:se%zzcret@db/clinic",
         "holds no valid connection string, and a password"},
        {"password with a space, unquoted", "host=localhost password=my secret", "and a password"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(refusal(c.text).find(c.says), std::string::npos) << c.name << ": " << refusal(c.text);
        EXPECT_EQ(refusal(c.text).find("secret"), std::string::npos) << c.name << ": " << refusal(c.text);
    }
    // The secret is never repeated in the message.
    EXPECT_EQ(refusal("host=localhost password=secret").find("secret"), std::string::npos);
}

TEST(ServerConnectionFile, CommentsBlankLinesAndServiceNames) {
    const ConnectionOptions opts =
        store::connectionOptions("# the clinic's server\n\n  host=db.clinic.lan  \n# user below\ndbname=clinic\n", "f");
    EXPECT_EQ(option(opts, "host"), "db.clinic.lan");
    EXPECT_EQ(option(opts, "dbname"), "clinic");
    EXPECT_EQ(option(store::connectionOptions("clinic\n", "f"), "service"), "clinic");
    EXPECT_EQ(option(store::connectionOptions("#x\nservice=clinic", "f"), "service"), "clinic");
}

TEST(ServerConnectionFile, LocationsChooseTheBackend) {
    testsupport::TempDir tmp;
    EXPECT_FALSE(store::isServerLocation(tmp.path()));
    EXPECT_FALSE(store::isServerLocation(tmp.sub("missing")));
    testsupport::writeFile(tmp.sub("clinic.conf"), "host=localhost\n");
    EXPECT_TRUE(store::isServerLocation(tmp.sub("clinic.conf")));
    EXPECT_EQ(store::connectionFilePath(tmp.sub("clinic.conf")), tmp.sub("clinic.conf"));
    testsupport::writeFile(tmp.sub(store::kConnectionFileName), "host=localhost\n");
    EXPECT_TRUE(store::isServerLocation(tmp.path()));
    EXPECT_EQ(store::connectionFilePath(tmp.path()), tmp.sub("server.conf"));
    // An embedded store's file is no connection file.
    store::Database::create(tmp.sub("embedded"), {"sample", "", {}});
    EXPECT_FALSE(store::isServerLocation(tmp.sub("embedded/data.sqlite3")));
    try {
        store::Database::open(tmp.sub("embedded/data.sqlite3"));
        ADD_FAILURE() << "opened a store file as a directory";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Data directory not found: " + tmp.sub("embedded/data.sqlite3"));
    }
}

// Start-up failures carry the server's (or libpq's) reason, as a missing
// embedded store does its own.
TEST(ServerConnectionFile, StartUpFailuresNameTheReason) {
    testsupport::TempDir tmp;
    testsupport::writeFile(tmp.sub("server.conf"), "host=" + tmp.sub("no-server") + " dbname=clinic\n");
    try {
        store::Database::open(tmp.path());
        ADD_FAILURE() << "opened a store on no server";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot connect to the database server of " + tmp.path()),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("no-server"), std::string::npos) << e.what();
    }
    testsupport::writeFile(tmp.sub("server.conf"), "host=localhost password=x\n");
    EXPECT_THROW(store::Database::open(tmp.path()), store::Error);
}

TEST(ServerConnectionFile, AMissingDatabaseIsAStartUpFailure) {
    SKIP_WITHOUT_TEST_SERVER();
    testsupport::TempDir tmp;
    testsupport::writeFile(tmp.sub("server.conf"), servertest::conninfoFor("clinic_no_such_database") + "\n");
    try {
        store::Database::open(tmp.path());
        ADD_FAILURE() << "opened a missing database";
    } catch (const store::Error& e) {
        EXPECT_NE(std::string(e.what()).find("clinic_no_such_database"), std::string::npos) << e.what();
    }
}

}  // namespace
