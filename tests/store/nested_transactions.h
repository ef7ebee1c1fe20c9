// Nested transactions on any store, SQLite or server, of the sample
// declaration.
#pragma once

#include <gtest/gtest.h>

#include "platform/store/database.h"

namespace storetest {

// An inner commit leaves its rows to the outermost transaction: rolling
// that back takes them too.
inline void expectARollbackTakesTheInnerCommitToo(store::Database& db, const store::TableDecl& items) {
    using store::Value;
    db.begin();
    db.insert(items, {Value("A"), Value(1)});
    db.begin();
    db.insert(items, {Value("B"), Value(2)});
    db.commit();
    EXPECT_EQ(db.transactionDepth(), 1);
    db.rollback();
    EXPECT_EQ(db.transactionDepth(), 0);
    EXPECT_TRUE(db.keys(items, {}).empty());
}

}  // namespace storetest
