// Backing a store up while the programs may be using it, and putting a
// backup back in place of the store.
#pragma once

#include <string>

#include "platform/store/decl.h"

namespace storetool {

// Writes a consistent copy of the store at `dir` to `file` (owner-only):
// the programs may go on working meanwhile, and the copy holds every change
// committed before it began (a server store's copy is read in one
// transaction, during which the programs' changes wait). The copy is a
// single self-contained SQLite store file, whichever backend the store has;
// an existing `file` is replaced only once the copy is complete.
void backupStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file);

// Checks `file` (SQLite's integrity check and every table against the
// program's declaration) before it replaces anything, then puts it in place
// of the store in `dir`. The replaced store is kept beside it; its path is
// returned (empty when there was none). Refuses while a program has the
// store open.
std::string restoreStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file);

}  // namespace storetool
