// A session is one program's connection to its store together with the
// datasets opened over it. It turns every outermost dataset operation into
// one transaction: the operation and everything it causes (events, nested
// posts of other tables, link work) commit together at its end, or, when an
// error ends it, the store keeps nothing of it and every dataset it touched
// returns to the state, row and values it had before. The error then reaches
// the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/database.h"

namespace data {

class Dataset;

class Session {
public:
    explicit Session(std::unique_ptr<store::Database> db);
    // Opens the store of a data directory (store::Database::open's errors).
    static std::unique_ptr<Session> open(const std::string& dir);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    store::Database& db() { return *db_; }

    // Runs `body` as one operation. Nested calls join the outermost one.
    // Datasets call this around each public operation; programs may use it to
    // group several operations into one.
    void run(const std::function<void()>& body);

    bool inOperation() const { return depth_ > 0; }
    // Runs `then` once the outermost operation has ended (committed, or its
    // datasets put back after an error), at once when no operation runs:
    // for a control that shows what an operation leaves rather than each of
    // its steps. A failure of `then` reaches the operation's caller, unless
    // the operation itself failed.
    void afterOperation(std::function<void()> then);
    // True while a failed operation puts its datasets back: what they tell
    // then is only for display, and detail tables must not act on it.
    bool restoring() const { return restoring_; }

    // --- for datasets ---
    // Called by a dataset before it changes its state, row, keys or buffer
    // inside an operation: the first call per operation saves its snapshot.
    void touch(Dataset& ds);
    // Called before the first write of an operation: starts the transaction.
    void beginWrite();
    // Which write transaction is open: a new number for each, 0 while none is.
    std::uint64_t writeTransaction() const { return writing_ ? transactions_ : 0; }
    // Called after a dataset wrote a row of `table` (its store name);
    // wroteAnything() by whatever runs SQL the session cannot see into. A
    // table that read its rows at one count knows that nothing of this
    // program wrote them since while the count stays the same.
    void wrote(const std::string& table);
    void wroteAnything() { ++anyWrites_; }
    std::uint64_t writesTo(const std::string& table) const;
    void attach(Dataset& ds);
    void detach(Dataset& ds);

private:
    struct Saved;
    void finishOutermost(bool ok);
    void runAfterOperation(bool report);

    std::unique_ptr<store::Database> db_;
    int depth_ = 0;
    bool writing_ = false;
    bool restoring_ = false;
    std::vector<Dataset*> datasets_;
    std::vector<std::unique_ptr<Saved>> saved_;
    std::vector<std::function<void()>> afterOperation_;
    std::unordered_map<std::string, std::uint64_t> writes_;  // by lower-case table name
    std::uint64_t anyWrites_ = 0;
    std::uint64_t transactions_ = 0;
};

}  // namespace data
