// Questions asked of a store file by the store tool before it replaces the
// file, without opening it as a program's store (which would write to it).
#pragma once

#include <string>

namespace store {

// Opens the store file, reads its schema and closes it again; true when
// another connection's lock stopped the read. With `exclusive` the read
// takes the store's exclusive lock, which fails at once while any other
// connection holds its shared lock. The last connection to close moves the
// write-ahead file's changes into the store and removes the file. Error
// when the file cannot be opened, read or closed cleanly.
bool lockedByAnother(const std::string& storeFile, bool exclusive);

// What a database file holds: no row in any of its tables, some rows, or
// it cannot be opened or is no database at all. Opened for writing though
// nothing is written: only such a connection takes its journal files away
// again when it closes. Error "FILE cannot be read: ..." when a table
// cannot be read.
enum class FileContents { NoRows, Rows, CannotOpen, NotADatabase };
FileContents fileContents(const std::string& file);

}  // namespace store
