// A fixture for tests of a server store: the sample declaration made in a
// fresh database of the test server, and one connection to it. Skips the
// test when no test server is given.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/store/server_test_db.h"
#include "tests/store/temp_store.h"

namespace servertest {

class SampleServerStore : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_TEST_SERVER();
        server = std::make_unique<TestDatabase>();
        store::Database::create(server->location(), decl);
        db = store::Database::open(server->location());
    }

    store::ProgramDecl decl = storetest::sampleDecl();
    const store::TableDecl& people = decl.tables[0];
    const store::TableDecl& items = decl.tables[1];
    std::unique_ptr<TestDatabase> server;
    std::unique_ptr<store::Database> db;
};

}  // namespace servertest
