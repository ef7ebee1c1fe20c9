// Two connections to one store updating the same person of the sample
// declaration: what every store, SQLite or server, does about it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/store/database.h"

namespace storetest {

struct TwoUpdates {
    store::Row now;   // the row as it stands after both copies' updates
    store::Row mine;  // this copy's refused update
};

// The other copy changes the age and this one the name: both are kept.
// Then both change the name: this copy's later update is refused and
// changes nothing, not even its other fields.
inline TwoUpdates expectTheSecondUpdateOfAFieldRefused(store::Database& db, store::Database& other,
                                                      const store::TableDecl& people, std::int64_t id) {
    using store::Row;
    using store::Value;
    const Row seen = *db.readRow(people, id);
    Row aged = seen;
    aged[2] = Value(31);
    other.update(people, id, {2}, aged, seen);
    Row renamed = seen;
    renamed[1] = Value("Liu");
    db.update(people, id, {1}, renamed, seen);
    Row now = *db.readRow(people, id);
    EXPECT_EQ(now[1], Value("Liu"));
    EXPECT_EQ(now[2], Value(31));

    Row theirs = now;
    theirs[1] = Value("Zhao");
    other.update(people, id, {1}, theirs, now);
    Row mine = now;
    mine[1] = Value("Qian");
    mine[2] = Value(50);
    try {
        db.update(people, id, {1, 2}, mine, now);
        ADD_FAILURE() << "update over another user's change was accepted";
    } catch (const store::ConflictError& e) {
        EXPECT_STREQ(e.what(), store::kConflictMessage);
    }
    now = *db.readRow(people, id);
    EXPECT_EQ(now[1], Value("Zhao"));
    EXPECT_EQ(now[2], Value(31));
    return {now, mine};
}

// The other copy deletes the row: this copy's update and delete of it are
// refused.
inline void expectARowDeletedByTheOtherRefused(store::Database& db, store::Database& other,
                                              const store::TableDecl& people, std::int64_t id,
                                              const TwoUpdates& updates) {
    other.remove(people, id);
    EXPECT_THROW(db.update(people, id, {1}, updates.mine, updates.now), store::ConflictError);
    try {
        db.remove(people, id);
        ADD_FAILURE() << "deleting a deleted row succeeded";
    } catch (const store::Error& e) {
        EXPECT_STREQ(e.what(), "Record was deleted by another user.");
    }
}

}  // namespace storetest
