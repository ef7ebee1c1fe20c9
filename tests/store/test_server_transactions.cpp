// Transactions of a server store: nesting, the write lock between
// connections and its wait, a row locked by another client, reading only,
// a connection lost in the middle of an operation, and one lost at COMMIT.
#include <gtest/gtest.h>

#include "tests/store/server_sample_store.h"
#include "tests/store/nested_transactions.h"
#include "tests/support/lost_commit_answer.h"

namespace {

using store::Row;
using store::Value;

constexpr const char* kLocked = "The store is locked by another program; try again.";
constexpr const char* kLost = "The connection to the database server was lost: ";
constexpr const char* kNothingSaved = "Nothing of the operation was saved.";

bool lostAndNothingSaved(const std::string& message) {
    return message.rfind(kLost, 0) == 0 && message.ends_with(kNothingSaved);
}

class ServerTransactions : public servertest::SampleServerStore {
protected:
    std::string errorOf(const std::function<void()>& f) {
        try {
            f();
            return "";
        } catch (const store::Error& e) {
            return e.what();
        }
    }
};

TEST_F(ServerTransactions, NestedTransactionsCommitOrRollBackAsOne) {
    storetest::expectARollbackTakesTheInnerCommitToo(*db, items);

    db->begin();
    db->begin();
    db->insert(items, {Value("C"), Value(3)});
    db->commit();
    auto other = store::Database::open(server->location());
    EXPECT_TRUE(other->keys(items, {}).empty());  // not before the outermost commit
    db->commit();
    EXPECT_EQ(other->keys(items, {}).size(), 1u);
    EXPECT_EQ(errorOf([&] { db->commit(); }), "No transaction to commit");

    // A statement that failed spoils the transaction: it cannot be saved.
    db->begin();
    db->insert(items, {Value("D"), Value(4)});
    EXPECT_THROW(db->query("SELECT no_such_column FROM items", {}), store::Error);
    EXPECT_NE(errorOf([&] { db->commit(); }).find("nothing of it was saved"), std::string::npos);
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(other->keys(items, {}).size(), 1u);
}

// Write transactions run one at a time: the second waits, is told while it
// waits, and gives up at its busy timeout; readers never wait.
TEST_F(ServerTransactions, TheWriteLockIsWaitedForAndTimesOut) {
    auto other = store::Database::open(server->location());
    other->begin();
    other->insert(items, {Value("A"), Value(1)});

    db->setBusyTimeout(0);
    for (int attempt : {0, 1}) {
        EXPECT_EQ(errorOf([&] {
                      if (attempt == 0) db->begin();
                      else db->insert(items, {Value("B"), Value(2)});
                  }),
                  kLocked)
            << attempt;
        EXPECT_EQ(db->transactionDepth(), 0);
    }
    EXPECT_TRUE(db->keys(items, {}).empty());  // readers are not blocked

    // While it waits, the observer is told; the other copy finishing ends the wait.
    std::vector<store::Database::LockWait> told;
    db->setBusyTimeout(60000);
    db->setLockWaitObserver([&](const store::Database::LockWait& w) {
        told.push_back(w);
        if (!w.over && other->transactionDepth() > 0) other->commit();
    });
    db->begin();
    ASSERT_GE(told.size(), 2u);
    EXPECT_FALSE(told.front().over);
    EXPECT_EQ(told.front().timeoutMs, 60000);
    EXPECT_TRUE(told.back().over);
    // The operation reads what the other one committed.
    EXPECT_EQ(db->keys(items, {}).size(), 1u);
    db->insert(items, {Value("B"), Value(2)});
    db->commit();

    // Held past the timeout: the waiting one gives up with the same message.
    other->begin();
    db->setLockWaitObserver(nullptr);
    db->setBusyTimeout(30);
    EXPECT_EQ(errorOf([&] { db->begin(); }), kLocked);
    other->rollback();
    EXPECT_NO_THROW(db->begin());
    db->rollback();
}

// A row another client keeps locked never makes a statement hang.
TEST_F(ServerTransactions, ARowLockedByAnotherClientGivesTheLockedMessage) {
    const std::int64_t id = db->insert(items, {Value("A"), Value(1)});
    servertest::RawConnection outsider(server->conninfo());
    outsider.exec("BEGIN");
    outsider.exec("SELECT * FROM items FOR UPDATE");
    db->setBusyTimeout(30);
    const Row seen = *db->readRow(items, id);
    db->begin();
    EXPECT_EQ(errorOf([&] { db->update(items, id, {1}, {Value("A"), Value(2)}, seen); }), kLocked);
    db->rollback();
    outsider.exec("ROLLBACK");
    db->update(items, id, {1}, {Value("A"), Value(2)}, seen);
    EXPECT_EQ((*db->readRow(items, id))[1], Value(2));
}

TEST_F(ServerTransactions, AReadOnlyStoreRefusesEveryWrite) {
    db->insert(items, {Value("A"), Value(1)});
    auto reader = store::Database::open(server->location(), store::Access::ReadOnly);
    EXPECT_TRUE(reader->readOnly());
    EXPECT_FALSE(db->readOnly());
    EXPECT_EQ(reader->keys(items, {}).size(), 1u);
    const std::string refused = store::readOnlyMessage(server->location());
    EXPECT_NE(refused.find(server->dir().sub("server.conf")), std::string::npos);
    EXPECT_EQ(errorOf([&] { reader->begin(); }), refused);
    EXPECT_EQ(errorOf([&] { reader->insert(items, {Value("B"), Value(2)}); }), refused);
    EXPECT_EQ(errorOf([&] { reader->query("DELETE FROM items", {}); }), refused);
    EXPECT_EQ(db->keys(items, {}).size(), 1u);

    // A role that may only read the tables reads the store as read only.
    server->exec("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'clinic_test_reader') THEN "
                 "CREATE ROLE clinic_test_reader LOGIN; END IF; END $$");
    server->exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO clinic_test_reader");
    testsupport::writeFile(server->dir().sub("server.conf"), server->conninfo() + " user=clinic_test_reader\n");
    auto reading = store::Database::open(server->location());
    EXPECT_TRUE(reading->readOnly());
    EXPECT_EQ(reading->keys(items, {}).size(), 1u);
    EXPECT_EQ(errorOf([&] { reading->begin(); }), refused);
    reading.reset();
    server->exec("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM clinic_test_reader");
}

// The server ends the connection in the middle of an operation: the
// operation fails with a clear message and nothing of it is kept; the next
// one connects again. A connection lost while idle is made again unnoticed.
TEST_F(ServerTransactions, ALostConnectionFailsTheOperationAndTheNextReconnects) {
    servertest::RawConnection admin(server->conninfo());
    auto backend = [&] { return db->query("SELECT pg_backend_pid()", {}).rows.at(0).at(0).asInt(); };

    db->begin();
    db->insert(items, {Value("A"), Value(1)});
    admin.exec("SELECT pg_terminate_backend(" + std::to_string(backend()) + ")");
    const std::string lost = errorOf([&] { db->insert(items, {Value("B"), Value(2)}); });
    EXPECT_TRUE(lostAndNothingSaved(lost)) << lost;
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_NO_THROW(db->rollback());
    EXPECT_TRUE(db->keys(items, {}).empty());

    db->begin();
    db->insert(items, {Value("C"), Value(3)});
    db->commit();
    EXPECT_EQ(db->keys(items, {}).size(), 1u);

    // Lost between operations: reading and writing go on.
    admin.exec("SELECT pg_terminate_backend(" + std::to_string(backend()) + ")");
    EXPECT_EQ(db->keys(items, {}).size(), 1u);
    admin.exec("SELECT pg_terminate_backend(" + std::to_string(backend()) + ")");
    db->setBusyTimeout(4000);
    db->begin();
    db->insert(items, {Value("D"), Value(4)});
    db->commit();
    EXPECT_EQ(db->keys(items, {}).size(), 2u);

    // Lost while waiting for another connection's write lock.
    auto other = store::Database::open(server->location());
    other->begin();
    const std::int64_t waiting = backend();
    db->setLockWaitObserver([&](const store::Database::LockWait& w) {
        if (!w.over) admin.exec("SELECT pg_terminate_backend(" + std::to_string(waiting) + ")");
    });
    const std::string lostWaiting = errorOf([&] { db->begin(); });
    EXPECT_TRUE(lostAndNothingSaved(lostWaiting)) << lostWaiting;
    EXPECT_EQ(db->transactionDepth(), 0);
    db->setLockWaitObserver(nullptr);
    other->commit();
    db->begin();
    EXPECT_NE(backend(), waiting);
    db->rollback();

    // Lost before the commit: not saved, and said so.
    db->begin();
    db->insert(items, {Value("E"), Value(5)});
    admin.exec("SELECT pg_terminate_backend(" + std::to_string(backend()) + ")");
    const std::string lostBeforeCommit = errorOf([&] { db->commit(); });
    EXPECT_TRUE(lostAndNothingSaved(lostBeforeCommit)) << lostBeforeCommit;
    EXPECT_EQ(db->keys(items, {}).size(), 2u);
}

// The answer to COMMIT lost after the server committed: the store asks the
// server on a new connection, which tells it the transaction committed, so
// the operation stands, stored once. A transaction that wrote nothing has
// nothing to ask about.
TEST_F(ServerTransactions, ACommitWhoseAnswerIsLostAfterTheServerCommittedStands) {
    db->insert(items, {Value("A"), Value(1)});
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "a transaction that wrote" : "one that only read");
        db->begin();
        EXPECT_EQ(db->keys(items, {}).size(), writes ? 1u : 2u);
        if (writes) db->insert(items, {Value("B"), Value(2)});
        {
            testsupport::LostCommitAnswer lost;
            EXPECT_EQ(errorOf([&] { db->commit(); }), "");
            EXPECT_TRUE(lost.happened());
        }
        EXPECT_EQ(db->transactionDepth(), 0);
        EXPECT_EQ(server->exec("SELECT count(*) FROM items WHERE code = 'B'"), std::vector<std::string>{"1"});
        // The store goes on, on a new connection.
        EXPECT_EQ(db->keys(items, {}).size(), 2u);
    }
    db->insert(items, {Value("C"), Value(3)});
    EXPECT_EQ(server->exec("SELECT count(*) FROM items"), std::vector<std::string>{"3"});
}

// The server ends the connection in the middle of its COMMIT (here: a
// deferred trigger that ends its own connection, which runs at COMMIT
// before anything is committed): the store learns that nothing was saved
// and says so.
TEST_F(ServerTransactions, ACommitTheServerEndedBeforeCommittingSavedNothing) {
    server->exec("CREATE FUNCTION end_at_commit() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END$$");
    server->exec("CREATE CONSTRAINT TRIGGER end_at_commit AFTER INSERT ON items DEFERRABLE INITIALLY DEFERRED "
                 "FOR EACH ROW EXECUTE FUNCTION end_at_commit()");
    db->begin();
    db->insert(items, {Value("A"), Value(1)});
    const std::string lost = errorOf([&] { db->commit(); });
    EXPECT_TRUE(lostAndNothingSaved(lost)) << lost;
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(server->exec("SELECT count(*) FROM items"), std::vector<std::string>{"0"});

    server->exec("DROP TRIGGER end_at_commit ON items");
    db->insert(items, {Value("B"), Value(2)});
    EXPECT_EQ(server->exec("SELECT count(*) FROM items"), std::vector<std::string>{"1"});
}

// The answer to COMMIT lost, and the server cannot be reached again to ask
// what became of it: the user is told to check the record before entering
// it again (here it was saved).
TEST_F(ServerTransactions, ACommitWhoseOutcomeCannotBeAskedSaysToCheckTheRecord) {
    const std::string name = server->exec("SELECT current_database()").at(0);
    servertest::RawConnection maintenance(servertest::maintenanceConninfo());
    db->begin();
    db->insert(items, {Value("A"), Value(1)});
    std::string told;
    {
        testsupport::LostCommitAnswer lost(
            [&] { maintenance.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false"); });
        told = errorOf([&] { db->commit(); });
        EXPECT_TRUE(lost.happened());
    }
    maintenance.exec("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    EXPECT_NE(told.find("could not confirm whether the changes were saved"), std::string::npos) << told;
    EXPECT_NE(told.find("Check the record before entering it again."), std::string::npos) << told;
    EXPECT_EQ(told.find(kNothingSaved), std::string::npos) << told;
    EXPECT_EQ(db->transactionDepth(), 0);
    EXPECT_EQ(server->exec("SELECT count(*) FROM items"), std::vector<std::string>{"1"});
    EXPECT_EQ(db->keys(items, {}).size(), 1u);
}

}  // namespace
