// Every table of a store as a CSV file, for spreadsheets and other tools.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/store/decl.h"

namespace storetool {

struct ExportedTable {
    std::string file;
    std::size_t rows = 0;
};

// Writes <table>.csv into `outDir` for every table of the store at `dir`:
// UTF-8 with a byte-order mark (so that spreadsheets read the Chinese text),
// the display labels as the header row, quoting as RFC 4180 asks, lines
// ended by CR LF. Pictures are left out. Files are owner-only; a file of the
// same name is replaced once the new one is complete.
std::vector<ExportedTable> exportCsv(const store::ProgramDecl& decl, const std::string& dir,
                                     const std::string& outDir);

// One CSV field: quoted when it holds a comma, a quote, a line break or
// leading or trailing blanks.
std::string csvField(const std::string& value);

}  // namespace storetool
