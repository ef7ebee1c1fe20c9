// Another copy of a program holding a server store's write lock: a
// connection of its own in a transaction that took the lock every write
// transaction of the store takes first, until let go. Server run only.
#pragma once

#include <memory>
#include <string>

struct pg_conn;

namespace testsupport {

class HeldWriteLock {
public:
    // Takes the write lock of the server store at `storeDir`, waiting for it.
    explicit HeldWriteLock(const std::string& storeDir);
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    // Ends the transaction, and with it the lock.
    void letGo();

private:
    pg_conn* conn_ = nullptr;
};

}  // namespace testsupport
