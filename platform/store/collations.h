// Collations every connection to a store knows, so that statements can name
// them in ORDER BY.
#pragma once

struct sqlite3;

namespace store {

// "cp936": texts in the byte order of their code page 936 bytes, the order
// of the legacy tables (common Chinese characters in pinyin order). Only
// statements use it, never an index, so that a store stays readable by any
// SQLite tool.
inline constexpr const char* kCp936Collation = "cp936";

void registerCollations(sqlite3* db);

}  // namespace store
