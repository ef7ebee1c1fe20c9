// Whether a program has a store open, told by the store's lock. A program
// (or any reader) keeps a shared lock on the store file for as long as it
// has the store open; the companion files (-wal, -shm) outlive a reader that
// opened the store read-only and a program ended by a signal, so their
// presence alone says nothing.
#pragma once

#include <string>

namespace storefiles {

// True when another connection has the store at `storeFile` open. When none
// has, leftover companion files are settled first: changes saved in the
// write-ahead file go into the store file, and both companion files are
// removed, so that the store is one whole file again. A store without
// companion files is not in use.
bool storeInUse(const std::string& storeFile);

}  // namespace storefiles
