// Inside the server store only: the pieces of SQL text that name a declared
// table's key, columns and indexes on the server, and the rows a selection
// takes, in the server's dialect ($1 parameters, NULLs sorted first as the
// embedded store sorts them).
#pragma once

#include <string>
#include <vector>

#include "platform/store/database.h"
#include "platform/store/server_values.h"

namespace store::detail::pg {

// The hidden key column of a table without an auto-increment field.
inline constexpr const char* kHiddenKey = "rowid";

std::string tableName(const TableDecl& decl);
std::string columnName(const FieldDecl& f);
std::string keyColumn(const TableDecl& decl);
// The key column's name unquoted, as the server spells it.
std::string keyName(const TableDecl& decl);
std::string columnList(const TableDecl& decl);
// The kind's column type; text in byte order, as the embedded store compares it.
std::string columnType(const FieldDecl& f);
std::string createTableSql(const TableDecl& decl);
// The index's fields, empty ones first, then the key: the order in which
// a selection by the index reads the rows.
std::string createIndexSql(const TableDecl& decl, const IndexDecl& idx);

// Adds a parameter and returns its mark ($n).
std::string bind(std::vector<Param>& params, Param p);

// The conditions of a selection (a link's range, a field's value), its
// parameters added to `params`; a caller's own conditions bind after them.
std::vector<std::string> selectionConditions(const TableDecl& decl, const RowSelection& sel,
                                             std::vector<Param>& params);
// FROM the table WHERE all the conditions hold.
std::string fromWhere(const TableDecl& decl, const std::vector<std::string>& conditions);
// ORDER BY the selection's index (empty values first), then by key.
std::string selectionOrder(const TableDecl& decl, const RowSelection& sel);

}  // namespace store::detail::pg
