// What a program adds to its start-up error when its store does not exist
// yet: the one command of the store tool that creates it. Only the store
// tool creates stores; a program never does.
#pragma once

#include <string>

#include "platform/store/decl.h"

namespace store {

// Empty when the store file in `dir` is there (the error was something
// else). Otherwise a paragraph that names the command, e.g.
// "clinic-store create casebook", with `dir` added when it is not the
// program's own data directory. For a server store (`dir` holds a
// connection file) the paragraph comes only when its database holds none of
// the program's tables, and names the database's connection file instead.
std::string createStoreHint(const ProgramDecl& program, const std::string& dir);

}  // namespace store
