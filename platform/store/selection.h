// Inside the store only: the rows of a table a dataset shows, as SQL. A
// selection is an index's order, a link's range on its first field, and a
// field value the store answers itself (every stored form that reads as it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/store/database.h"

namespace store::detail {

// How many values a selection binds before any condition of the caller.
std::size_t selectionParamCount(const TableDecl& decl, const RowSelection& sel);

// How a statement reaches the order of a selection's index: as SQLite
// chooses, by walking that index, or by sorting the rows its condition
// selects (through whatever index serves the condition).
enum class OrderPlan { Any, WalkIndex, SortMatches };

// FROM, WHERE (the range and the field value) and ORDER BY of a selection;
// `params` receives their values. `extraCondition` is ANDed to them when not
// empty; its marks follow the selection's own (selectionParamCount).
std::string selectionTail(const TableDecl& decl, const RowSelection& sel, const std::string& extraCondition,
                          std::vector<Value>& params, OrderPlan plan = OrderPlan::Any);

}  // namespace store::detail
