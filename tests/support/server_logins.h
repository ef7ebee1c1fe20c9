// What a clinic's server can refuse a workstation, made on the test server
// for one test: a login that may only read the store, a login whose
// password the server asks for, and data directories whose connection
// files reach the server in ways that fail at start (no server there, a
// wrong password, no such database, a password in the file, a remote host
// without encryption). Server run only (tests/support/server_store.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/server_store.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// Writes `dir` (made when missing) as a data directory whose connection
// file holds `conninfo`.
void writeConnectionFile(const std::string& dir, const std::string& conninfo);

// A login role of its own on the test server, for the database of the
// server store at `storeDir`. Its connections are ended and it is dropped
// when the object goes.
class ServerLogin {
public:
    enum class Kind {
        ReadOnly,      // may read every table of the store, and nothing else
        WithPassword,  // may do everything, after giving kPassword (scram-sha-256)
    };
    static constexpr const char* kPassword = "right horse battery";

    ServerLogin(const std::string& storeDir, Kind kind);
    ~ServerLogin();
    ServerLogin(const ServerLogin&) = delete;
    ServerLogin& operator=(const ServerLogin&) = delete;

    const std::string& name() const { return name_; }
    // The store's connection string as this login.
    std::string conninfo() const;

private:
    std::string storeDir_;
    std::string name_;
};

// While it lives, libpq takes passwords from a password file of its own
// (PGPASSFILE, mode 0600) that holds one line: `password` for `login`.
class PasswordFile {
public:
    PasswordFile(const std::string& login, const std::string& password);
    ~PasswordFile();
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

private:
    TempDir tmp_;
    std::string saved_;
    bool hadOne_ = false;
};

// Data directories beside a good server store that a program cannot start
// on, each with the words its start-up error must hold.
struct ServerStartFailure {
    std::string name;
    std::string dir;
    std::string said;
};

// The words a program's start-up error adds for the data directory `dir`
// whose server database holds no store yet: the command that makes its
// tables, for `program` ("casebook" or "drugstock").
std::string noStoreYetHint(const std::string& dir, const std::string& program);

class ServerStartFailures {
public:
    explicit ServerStartFailures(const std::string& storeDir);
    const std::vector<ServerStartFailure>& cases() const { return cases_; }

private:
    TempDir tmp_;
    std::unique_ptr<ServerLogin> login_;
    std::unique_ptr<PasswordFile> passwords_;
    std::vector<ServerStartFailure> cases_;
};

}  // namespace testsupport
