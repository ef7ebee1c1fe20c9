// A temporary data directory with a small store of two tables: one numbered
// by the store, one keyed by SQLite's rowid, each with an index.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/store/database.h"

namespace store {
// Readable values in failure messages.
inline void PrintTo(const Value& v, std::ostream* os) {
    switch (v.v.index()) {
        case 0: *os << "null"; break;
        case 1: *os << "int " << v.asInt(); break;
        case 2: *os << "float " << v.asFloat(); break;
        case 3: *os << "text \"" << v.asText() << '"'; break;
        default: *os << "blob of " << v.asBlob().size() << " bytes"; break;
    }
}
}  // namespace store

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

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "storetest-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string sub(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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
