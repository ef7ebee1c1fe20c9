// Inside the store only: the pieces of SQL text that name a declared table's
// key, columns, fields and indexes, each name quoted.
#pragma once

#include <string>

#include "platform/store/decl.h"

namespace store::detail {

// The key column: the auto-increment field where there is one, else rowid.
std::string keyColumn(const TableDecl& decl);
// Every field's column in declaration order, comma-separated.
std::string columnList(const TableDecl& decl);
// The declared index or field of that name; Error when there is none.
const IndexDecl& requireIndex(const TableDecl& decl, const std::string& name);
const FieldDecl& requireField(const TableDecl& decl, const std::string& name);
std::string createIndexSql(const TableDecl& t, const IndexDecl& idx);

}  // namespace store::detail
