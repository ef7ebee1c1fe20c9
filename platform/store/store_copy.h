// Whole-file copies of a store, page by page through SQLite, so that a copy
// taken while a program works holds one consistent state: the backup of an
// open store (Database::backupTo) and the copy of a backup file back into
// a working store.
#pragma once

#include <optional>
#include <string>

namespace store {

// Copies the SQLite database `fromFile` (opened for reading only) into the
// existing empty file `toFile`. Returns why `fromFile` cannot be read whole
// ("file is not a database", "the store stayed locked by another
// program"); throws Error "Cannot write TOFILE: ..." when `toFile` cannot be
// opened.
std::optional<std::string> copyDatabaseFile(const std::string& fromFile, const std::string& toFile);

}  // namespace store
