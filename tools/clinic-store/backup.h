// Backing a store up while the programs may be using it, and putting a
// backup back in place of the store.
#pragma once

#include <string>

#include "platform/store/decl.h"

namespace storetool {

// Writes a consistent copy of the store in `dir` to `file` (owner-only),
// using SQLite's online backup: the programs may go on working meanwhile,
// and the copy holds every change committed before it began. The copy is a
// single self-contained file; an existing `file` is replaced only once the
// copy is complete.
void backupStore(const std::string& dir, const std::string& file);

// Checks `file` (SQLite's integrity check and every table against the
// program's declaration) before it replaces anything, then puts it in place
// of the store in `dir`. The replaced store is kept beside it; its path is
// returned (empty when there was none). Refuses while a program has the
// store open.
std::string restoreStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file);

}  // namespace storetool
