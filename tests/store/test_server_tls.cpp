// The connection rules of a server store against a real server reached
// over TCP: a throwaway server of the test's own on loopback addresses, with
// TLS on, a certificate from a throwaway CA, and logins that need their
// password (given through a password file, never the connection file).
// 127.0.0.2 stands for the clinic's server on the network: it is not one of
// the addresses the store takes for this computer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/store/database.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/server_sql.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kPassword = "tls-login-secret-7";        // clinic_tls's, in the password file
constexpr const char* kOtherPassword = "other-login-secret-3";  // clinic_other's real one
constexpr const char* kWrongPassword = "wrong-guess-secret-5";  // what the file gives for clinic_other
constexpr const char* kPlainPassword = "plain-login-secret-9";  // clinic_plain's, the one login let in without TLS
constexpr const char* kCertName = "db.clinic.test";

bool serverInstalled() { return std::filesystem::exists("/usr/lib/postgresql"); }

// A port free on both loopback addresses the server listens on.
int freePort() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(s);
            continue;
        }
        const int s2 = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in b = a;
        ::inet_pton(AF_INET, "127.0.0.2", &b.sin_addr);
        const bool free = ::bind(s2, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
        ::close(s2);
        ::close(s);
        if (free) return ntohs(a.sin_port);
    }
    throw std::runtime_error("no free port on the loopback addresses");
}

void run(const std::vector<std::string>& argv) {
    const testsupport::CommandResult r = testsupport::runCommand(argv);
    if (r.exitCode != 0) throw std::runtime_error(argv[0] + " failed: " + r.output);
}

// A CA and a certificate it signed for `names` (subjectAltName entries).
void makeCertificates(const std::string& dir, const std::string& names) {
    run({"openssl", "req", "-new", "-x509", "-days", "2", "-nodes", "-subj", "/CN=Clinic test CA", "-keyout",
         dir + "/ca.key", "-out", dir + "/ca.crt"});
    run({"openssl", "req", "-new", "-nodes", "-subj", std::string("/CN=") + kCertName, "-keyout",
         dir + "/server.key", "-out", dir + "/server.csr"});
    testsupport::writeFile(dir + "/server.ext", "subjectAltName=" + names + "\n");
    run({"openssl", "x509", "-req", "-in", dir + "/server.csr", "-days", "2", "-CA", dir + "/ca.crt", "-CAkey",
         dir + "/ca.key", "-CAcreateserial", "-extfile", dir + "/server.ext", "-out", dir + "/server.crt"});
}

// The throwaway server, started by scripts/pg-server for the whole suite
// and stopped again when the suite ends, also after a failure.
class TlsServer {
public:
    TlsServer() {
        // The server runs as the postgres user when the test runs as root:
        // it must be able to pass through the test's directory.
        ::chmod(tmp_.path().c_str(), 0711);
        ::mkdir(tmp_.sub("certs").c_str(), 0700);
        makeCertificates(tmp_.sub("certs"), std::string("DNS:") + kCertName + ",IP:127.0.0.2");
        ::mkdir(tmp_.sub("other-ca").c_str(), 0700);
        makeCertificates(tmp_.sub("other-ca"), std::string("DNS:") + kCertName);
        port_ = std::to_string(freePort());
        stopper_.dir = serverDir();
        testsupport::CommandOptions quiet;
        quiet.withErrors = false;  // the server's errors go to the test's output
        const testsupport::CommandResult r = testsupport::runCommand(
            {CLINIC_PG_SERVER_SCRIPT, "start", "--fast", "--tls", tmp_.sub("certs"), "--port", port_, serverDir()},
            quiet);
        if (r.exitCode != 0) throw std::runtime_error("the test server did not start");
        maintenance_ = r.output.substr(0, r.output.find('\n'));
        PGconn* c = PQconnectdb(maintenance_.c_str());
        try {
            if (PQstatus(c) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c));
            testsupport::runSql(c, std::string("CREATE ROLE clinic_tls LOGIN PASSWORD '") + kPassword + "'");
            testsupport::runSql(c, std::string("CREATE ROLE clinic_other LOGIN PASSWORD '") + kOtherPassword + "'");
            testsupport::runSql(c, std::string("CREATE ROLE clinic_plain LOGIN PASSWORD '") + kPlainPassword + "'");
            testsupport::runSql(c, "CREATE DATABASE clinic OWNER clinic_tls TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' "
                    "LC_CTYPE 'C'");
            // One login the server lets in without TLS, its password sent as
            // it is: what a workstation must never be led into.
            const std::string hba = testsupport::runSql(c, "SHOW hba_file");
            testsupport::writeFile(hba, "host all clinic_plain 127.0.0.0/8 password\n" + testsupport::fileBytes(hba));
            const std::string before = testsupport::runSql(c, "SELECT pg_conf_load_time()");
            testsupport::runSql(c, "SELECT pg_reload_conf()");
            // A connection made after the server read its files again sees
            // the later load time.
            bool reloaded = false;
            for (int attempt = 0; attempt < 10000 && !reloaded; ++attempt) {
                PGconn* probe = PQconnectdb(maintenance_.c_str());
                reloaded = testsupport::runSql(probe, "SELECT pg_conf_load_time() > '" + before + "'::timestamptz") == "t";
                PQfinish(probe);
            }
            if (!reloaded) throw std::runtime_error("the test server did not read pg_hba.conf again");
        } catch (...) {
            PQfinish(c);
            throw;
        }
        PQfinish(c);
    }
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    const std::string& port() const { return port_; }
    std::string caFile() const { return tmp_.sub("certs/ca.crt"); }
    std::string otherCaFile() const { return tmp_.sub("other-ca/ca.crt"); }
    const testsupport::TempDir& tmp() const { return tmp_; }

private:
    // Stops the server once it was asked to start, also when the
    // constructor fails after that, before the directory goes.
    struct Stopper {
        std::string dir;
        ~Stopper() {
            if (!dir.empty()) testsupport::runCommand({CLINIC_PG_SERVER_SCRIPT, "stop", dir});
        }
    };
    std::string serverDir() const { return tmp_.sub("server"); }
    testsupport::TempDir tmp_;
    Stopper stopper_;
    std::string port_;
    std::string maintenance_;
};

class ServerTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!serverInstalled()) return;
        try {
            server_ = new TlsServer();
        } catch (const std::exception& e) {
            setUpError_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!serverInstalled()) GTEST_SKIP() << "no PostgreSQL server installed (apt-get install postgresql)";
        ASSERT_NE(server_, nullptr) << setUpError_;
        // Passwords come from a password file of the test's own, and
        // services from a service file of its own; nothing from the
        // environment of the run decides where a connection goes.
        passFile_ = dir_.sub("pgpass");
        testsupport::writeFile(passFile_, "*:" + server_->port() + ":clinic:clinic_tls:" + kPassword + "\n*:" +
                                              server_->port() + ":clinic:clinic_other:" + kWrongPassword + "\n*:" +
                                              server_->port() + ":clinic:clinic_plain:" + kPlainPassword + "\n");
        ::chmod(passFile_.c_str(), 0600);
        // A service file holds one keyword a line.
        testsupport::writeFile(dir_.sub("services"),
                               "[network-plain]\nhost=127.0.0.2\nport=" + server_->port() +
                                   "\ndbname=clinic\nuser=clinic_plain\nsslmode=disable\n"
                                   "[network-default]\nhost=127.0.0.2\nport=" + server_->port() +
                                   "\ndbname=clinic\nuser=clinic_tls\n");
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGSSLMODE",
                                 "PGSSLROOTCERT", "PGREQUIRESSL", "PGSERVICE"})
            ::unsetenv(name);
        ::setenv("PGPASSFILE", passFile_.c_str(), 1);
        ::setenv("PGSERVICEFILE", dir_.sub("services").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PGPASSFILE");
        ::unsetenv("PGSERVICEFILE");
    }

    static TlsServer* server_;
    static std::string setUpError_;
    testsupport::TempDir dir_;
    std::string passFile_;
};

TlsServer* ServerTls::server_ = nullptr;
std::string ServerTls::setUpError_;

TEST_F(ServerTls, TheConnectionFileDecidesEncryptionAndPasswordsComeFromThePasswordFile) {
    const std::string port = " port=" + server_->port() + " dbname=clinic ";
    struct Case {
        const char* name;
        std::string conninfo;  // the connection file's line
        std::string says;      // part of the refusal; empty: the store opens, encrypted
        mode_t passFileMode = 0600;
        bool hostFromEnvironment = false;  // PGHOST=127.0.0.2 PGSSLMODE=disable
    };
    const Case cases[] = {
        {"a host off this computer without sslmode gets TLS", "host=127.0.0.2" + port + "user=clinic_tls", ""},
        {"verify-full with the CA, by the certificate's name",
         "host=" + std::string(kCertName) + " hostaddr=127.0.0.2" + port +
             "user=clinic_tls sslmode=verify-full sslrootcert=" + server_->caFile(),
         ""},
        {"verify-full with the CA, by the certificate's address",
         "host=127.0.0.2" + port + "user=clinic_tls sslmode=verify-full sslrootcert=" + server_->caFile(), ""},
        {"verify-full against a certificate of another name",
         "host=other.clinic.test hostaddr=127.0.0.2" + port + "user=clinic_tls sslmode=verify-full sslrootcert=" +
             server_->caFile(),
         "does not match host name \"other.clinic.test\""},
        {"verify-ca against another CA",
         "host=127.0.0.2" + port + "user=clinic_tls sslmode=verify-ca sslrootcert=" + server_->otherCaFile(),
         "certificate verify failed"},
        {"sslmode=disable off this computer", "host=127.0.0.2" + port + "user=clinic_plain sslmode=disable",
         "sslmode=disable for the server 127.0.0.2, which is not this computer: the connection must be encrypted"},
        {"sslmode=prefer off this computer", "host=127.0.0.2" + port + "user=clinic_tls sslmode=prefer",
         "sslmode=prefer for the server 127.0.0.2"},
        {"sslmode=allow off this computer", "hostaddr=127.0.0.2" + port + "user=clinic_tls sslmode=allow",
         "sslmode=allow for the server 127.0.0.2"},
        {"a wrong password in the password file", "host=127.0.0.2" + port + "user=clinic_other",
         "password authentication failed for user \"clinic_other\""},
        {"a password file others may read is not used", "host=127.0.0.2" + port + "user=clinic_tls",
         "no password supplied", 0644},
        {"a password in the connection file",
         "host=127.0.0.2" + port + "user=clinic_tls password=" + std::string(kPassword),
         "passwords belong in ~/.pgpass or a service file"},
        {"a password in a URI the file cannot parse",
         "postgresql://clinic_tls:" + std::string(kPassword) + "@[127.0.0.2:" + server_->port() + "/clinic",
         "holds no valid connection string"},
        {"this computer's address without TLS, refused by the server",
         "host=127.0.0.1" + port + "user=clinic_tls sslmode=disable",
         "pg_hba.conf rejects connection for host \"127.0.0.1\", user \"clinic_tls\", database \"clinic\", no "
         "encryption"},
        {"this computer's address, libpq's own choice: TLS", "host=127.0.0.1" + port + "user=clinic_tls", ""},
        {"a service naming a host off this computer without TLS", "service=network-plain",
         "sslmode=disable for the server 127.0.0.2"},
        {"a service naming a host off this computer without sslmode", "service=network-default", ""},
        {"the environment naming a host off this computer without TLS", port.substr(1) + "user=clinic_plain",
         "sslmode=disable for the server 127.0.0.2", 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir data;
        testsupport::writeFile(data.sub("server.conf"), "# the clinic's server\n" + c.conninfo + "\n");
        ::chmod(passFile_.c_str(), c.passFileMode);
        if (c.hostFromEnvironment) {
            ::setenv("PGHOST", "127.0.0.2", 1);
            ::setenv("PGSSLMODE", "disable", 1);
        }
        std::string said;
        try {
            const std::unique_ptr<store::Database> db = store::Database::open(data.path());
            const store::ResultSet r = db->query("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", {});
            ASSERT_EQ(r.rows.size(), 1u);
            EXPECT_EQ(r.rows[0][0].asInt(), 1) << "opened without TLS";
        } catch (const store::Error& e) {
            said = e.what();
        }
        ::chmod(passFile_.c_str(), 0600);
        ::unsetenv("PGHOST");
        ::unsetenv("PGSSLMODE");
        if (c.says.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        for (const char* secret : {kPassword, kOtherPassword, kWrongPassword, kPlainPassword})
            EXPECT_EQ(said.find(secret), std::string::npos) << said;
    }
}

}  // namespace
