// Bringing a clinic's old Paradox tables into a new store.
//
// Every source table is found by its file name (letter case ignored) and
// checked against the program's declaration before anything is written.
// Record numbers keep their values, text is converted from code page 936,
// memos and pictures come whole, dates and currency values exactly. The new
// store is written beside its place and renamed into it only when complete:
// on any failure no store is left behind, and the source files are only
// ever opened for reading.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "platform/store/decl.h"
#include "tools/clinic-store/paradox_reader_process.h"

namespace storetool {

struct TableReport {
    std::string fileName;
    std::size_t read = 0;      // records in the source table
    std::size_t imported = 0;  // rows written
    std::vector<std::string> refused;  // one line per row left out, with the reason
};

struct ImportReport {
    std::string storeFile;
    std::vector<TableReport> tables;
};

struct ImportOptions {
    // The work of the reading child; tests replace it to show a crash.
    paradox::ReaderBody reader = paradox::readTables;
};

// Imports the tables of `sourceDir` into a new store in `targetDir`, writing
// one progress line per table to `progress`. Throws store::Error with the
// full explanation on failure.
ImportReport importParadox(const store::ProgramDecl& decl, const std::string& sourceDir,
                           const std::string& targetDir, std::ostream& progress,
                           const ImportOptions& options = {});

// The summary printed at the end: rows per table, rows refused and why.
void printImportSummary(const ImportReport& report, std::ostream& out);

}  // namespace storetool
