// What both generators share: the table by name, field positions by name, and
// one transaction around all the inserts.
#pragma once

#include <functional>
#include <string>

#include "platform/store/database.h"

namespace generate {

const store::TableDecl& tableOf(const store::ProgramDecl& decl, const std::string& fileName);
// The position of a declared field; store::Error when the table has none.
std::size_t fieldOf(const store::TableDecl& table, const std::string& name);

// Runs `fill` inside one transaction, with a page cache large enough that a
// million rows do not spill pages to the journal before the commit. Nothing
// is kept when `fill` throws.
void inOneTransaction(store::Database& db, const std::function<void()>& fill);

}  // namespace generate
