// Dated backups in a folder of their own, of which only the newest few are
// kept: the evening backup (backup --keep N).
#pragma once

#include <string>
#include <vector>

namespace storetool {

// The name of a dated backup of `program` taken at `timestamp`
// (YYYYMMDD-HHMMSS): "casebook-20260105-213000.sqlite3".
std::string datedBackupName(const std::string& program, const std::string& timestamp);

// Deletes the oldest dated backups of `program` in `dir` so that `keep` of
// them remain, `newest` (the one just written) always among them. Only
// files named as datedBackupName names them are touched: the other
// program's backups and anything else in `dir` stay. Returns the deleted
// paths, oldest first.
std::vector<std::string> pruneDatedBackups(const std::string& dir, const std::string& program, int keep,
                                           const std::string& newest);

}  // namespace storetool
