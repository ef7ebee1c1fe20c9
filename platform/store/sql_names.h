// Names of tables, columns and indexes as they appear in SQL text. Values
// never go into SQL text (they are bound); names do, so every name is quoted.
#pragma once

#include <string>
#include <string_view>

namespace store {

// The name as an SQL identifier: in double quotes, a double quote inside it
// doubled, so that any name (a keyword, one with blanks or quotes) stays one
// identifier.
std::string quoteIdent(std::string_view name);

}  // namespace store
