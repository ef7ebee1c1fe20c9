// The programs' local SQL is written once, in the small SQLite dialect the
// embedded store speaks. A PostgreSQL server store sends each statement
// through this translation first, so that it means there exactly what it
// means on SQLite; what cannot be said the same way is refused, never sent
// with another meaning. Values never enter the text: parameters stay
// parameters.
#pragma once

#include <string>

namespace store {

struct ServerSql {
    std::string text;        // PostgreSQL text with $1..$N parameters
    int parameterCount = 0;  // N: the values to bind, in SQLite's numbering
};

// The statement in PostgreSQL's dialect, on a UTF8 database whose collation
// and character type are "C" (byte order, ASCII-only case folding):
// - ? and ?N become $N, numbered as SQLite numbers them (a bare ? takes the
//   highest number so far plus one); every number up to N must be used;
// - IFNULL(a, b) becomes COALESCE(a, b);
// - [NOT] LIKE becomes [NOT] ILIKE ... ESCAPE '' (letters fold for ASCII only,
//   % and _ are the only special characters); the pattern is a parameter, a
//   string literal or an expression in parentheses;
// - ORDER BY terms sort empty (NULL) values first as SQLite does, and a term
//   with COLLATE cp936 sorts by the code page 936 bytes (cp936SortKey);
// - double-quoted table and column names fold to ASCII lower case, as the
//   server creates them; a column alias after AS, a name holding non-ASCII
//   and an ORDER BY term naming such an alias are kept as written;
// - comments go; a string holding a backslash is written so that no server
//   setting can read the backslash as an escape; X'..' blobs become bytea.
// Throws store::Error naming what it refused.
ServerSql toServerSql(const std::string& sqliteSql);

// A PostgreSQL expression of type bytea whose byte order is the order of the
// cp936 collation of the SQLite store for every text `expr` may hold (NULL
// stays NULL). `expr` is evaluated more than once.
std::string cp936SortKey(const std::string& expr);

}  // namespace store
