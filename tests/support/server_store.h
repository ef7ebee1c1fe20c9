// Where a test's temporary store lives. By default in the data directory
// (SQLite), as a program keeps it on one PC. In the server run (ctest's
// `server.` tests, CLINIC_TEST_BACKEND=server) a fresh database on the
// throwaway server named by CLINIC_TEST_SERVER (scripts/test starts it),
// reached through the data directory's connection file, as a PC of a
// clinic with several reaches its server; the database is dropped again
// when the test is done with it.
#pragma once

#include <string>

namespace testsupport {

// True in the server run.
bool onServer();

// Makes `dir` the location of a store that does not exist yet. On SQLite it
// leaves everything to the store's create; on the server it creates the
// directory, a new empty database and the directory's connection file
// naming it. The destructor drops that database.
class StoreLocation {
public:
    explicit StoreLocation(std::string dir);
    ~StoreLocation();
    StoreLocation(const StoreLocation&) = delete;
    StoreLocation& operator=(const StoreLocation&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string database_;  // on the server only
};

// The libpq connection string `conninfo` with `keyword` set to `value`.
std::string withConnectionOption(const std::string& conninfo, const std::string& keyword,
                                 const std::string& value);

// The libpq connection string in the connection file of a data directory.
std::string serverConnection(const std::string& dir);

// Runs SQL straight on a server store's database through a connection of
// its own, in the server's own dialect: what the store's local SQL does not
// translate (functions and triggers). Throws with the server's message.
void serverExec(const std::string& dir, const std::string& sql);

// A trigger that refuses the writes of one kind ("INSERT", "UPDATE" or
// "DELETE") into a table with the message given, until it is dropped: a
// store that fails in the middle of an operation. Works on either backend.
void addRefusal(const std::string& dir, const std::string& table, const std::string& write,
                const std::string& message);
void dropRefusal(const std::string& dir, const std::string& table);

}  // namespace testsupport

// Keeps a test that holds for the SQLite file alone out of the server run,
// saying why.
#define SKIP_ON_SERVER(why)                                                   \
    do {                                                                      \
        if (testsupport::onServer()) GTEST_SKIP() << "SQLite store only: " << why; \
    } while (false)
