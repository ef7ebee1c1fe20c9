// Copying a program's whole store from one store to another, whichever
// backend each is: from the embedded store onto a server and back, and a
// server store into a self-contained backup file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/store/database.h"

namespace store {

struct CopiedTable {
    std::string table;  // SQL name
    std::size_t rows = 0;
};

// Copies every row of every table of `decl` from `from` into `to`, each
// under its key (the record number, or the hidden row number of a table
// without one), its values as stored; the numbers `to` gives afterwards go
// on after the highest `from` gave. All in one transaction of `to`: on any
// failure `to` holds nothing of it. Refuses, writing nothing, when a table
// of `to` holds a row. When `from` can be written, it is read inside a
// transaction of its own, which keeps other connections from writing until
// the copy is done, so the copy holds one state of all tables.
std::vector<CopiedTable> copyTables(const ProgramDecl& decl, Database& from, Database& to);

// A self-contained SQLite backup of `from` in the existing empty file
// `file`, made table by table: a new SQLite store in a working directory
// beside `file`, the copy into it, its integrity check and the check of
// every table against `decl`, then a copy of it into `file`. The working
// directory is removed however this ends. False when the copy does not
// check out.
bool backupByCopy(const ProgramDecl& decl, Database& from, const std::string& file);

}  // namespace store
