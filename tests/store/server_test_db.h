// A fresh database for one test on the test server that CLINIC_TEST_SERVER
// names (a libpq connection string to its maintenance database), with a
// data directory whose server.conf points at it; the database is dropped
// when the test is over, also when it failed.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/server_connection_file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/server_store.h"
#include "tests/support/temp_dir.h"

namespace servertest {

inline std::string maintenanceConninfo() {
    const char* s = std::getenv("CLINIC_TEST_SERVER");
    return s ? s : "";
}

// Skips the test when no test server is given.
#define SKIP_WITHOUT_TEST_SERVER() \
    if (servertest::maintenanceConninfo().empty()) GTEST_SKIP() << "CLINIC_TEST_SERVER is not set"

// A libpq connection string: the maintenance one with another database.
inline std::string conninfoFor(const std::string& dbname) {
    return testsupport::withConnectionOption(maintenanceConninfo(), "dbname", dbname);
}

// A connection of the test's own, as another client of the server.
class RawConnection {
public:
    explicit RawConnection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(conn_);
            PQfinish(conn_);
            throw std::runtime_error("cannot connect to the test server: " + why);
        }
    }
    ~RawConnection() { PQfinish(conn_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    // Runs SQL; the first column of each row as text.
    std::vector<std::string> exec(const std::string& sql) {
        PGresult* r = PQexec(conn_, sql.c_str());
        const auto status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string why = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(sql + ": " + why);
        }
        std::vector<std::string> out;
        for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetisnull(r, i, 0) ? "" : PQgetvalue(r, i, 0));
        PQclear(r);
        return out;
    }

private:
    PGconn* conn_;
};

class TestDatabase {
public:
    TestDatabase() : name_(nextName()) {
        RawConnection(maintenanceConninfo())
            .exec("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
        testsupport::writeFile(dir_.sub(store::kConnectionFileName),
                               "# the test's own database\n" + conninfoFor(name_) + "\n");
    }
    ~TestDatabase() {
        try {
            RawConnection(maintenanceConninfo()).exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // The store's location: a data directory holding server.conf.
    const std::string& location() const { return dir_.path(); }
    const testsupport::TempDir& dir() const { return dir_; }
    std::string conninfo() const { return conninfoFor(name_); }
    std::vector<std::string> exec(const std::string& sql) const { return RawConnection(conninfo()).exec(sql); }

private:
    static std::string nextName() {
        static std::atomic<int> counter{0};
        return "clinic_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    }
    testsupport::TempDir dir_;
    std::string name_;
};

}  // namespace servertest
