// A temporary data directory with a small store of two tables: one numbered
// by the store, one keyed by SQLite's rowid, each with an index.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "platform/store/database.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/value_print.h"

namespace storetest {

inline store::ProgramDecl sampleDecl() {
    using store::Kind;
    store::TableDecl people{"people.DB",
                            {{"Id", Kind::AutoInc, 0, "Number", true},
                             {"Name", Kind::Text, 10, "Name"},
                             {"Age", Kind::Int16, 0, "Age"},
                             {"Born", Kind::Date, 0, "Born"},
                             {"Money", Kind::Currency, 0, "Money"},
                             {"Note", Kind::Memo, 200, "Note"},
                             {"Pic", Kind::Graphic, 50, "Picture"}},
                            {{"pname", {"Name"}}}};
    store::TableDecl items{"items.db",
                           {{"Code", Kind::Text, 4, "Code"}, {"Qty", Kind::Int32, 0, "Quantity"}},
                           {{"icode", {"Code"}}}};
    return {"sample", "", {people, items}};
}

using testsupport::fileBytes;
using testsupport::TempDir;
using testsupport::writeFile;

// Runs SQL on a store through its own connection, as another tool would.
inline void rawExec(const std::string& dir, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(store::storePath(dir).c_str(), &db);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

}  // namespace storetest
