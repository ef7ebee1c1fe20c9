#include "tools/clinic-store/export_csv.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/store/database.h"
#include "platform/store/sql_names.h"
#include "tools/clinic-store/store_files.h"

namespace storetool {

namespace {

using store::Error;
using store::quoteIdent;

// Currency and other floating values as the shortest text that reads back
// as the same number: nothing is rounded away.
std::string floatText(double d) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

std::string csvField(const std::string& value) {
    const bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!quote) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::vector<ExportedTable> exportCsv(const store::ProgramDecl& decl, const std::string& dir,
                                     const std::string& outDir) {
    auto db = store::Database::open(dir);
    for (const auto& t : decl.tables) db->checkTable(t);
    storefiles::makeDirectories(outDir);

    std::vector<ExportedTable> done;
    for (const auto& t : decl.tables) {
        std::vector<const store::FieldDecl*> columns;
        for (const auto& f : t.fields)
            if (f.kind != store::Kind::Graphic) columns.push_back(&f);

        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quoteIdent(columns[i]->name);
        const int key = t.autoIncField();
        sql += " FROM " + quoteIdent(t.sqlName()) + " ORDER BY " +
               (key >= 0 ? quoteIdent(t.fields[static_cast<std::size_t>(key)].name) : std::string("rowid"));
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db->handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw Error("Cannot read table '" + t.sqlName() + "': " + sqlite3_errmsg(db->handle()));
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);

        const std::string target = outDir + "/" + t.sqlName() + ".csv";
        std::string templ = outDir + "/." + t.sqlName() + ".csv.XXXXXX";
        const int fd = ::mkstemp(templ.data());
        if (fd < 0) throw Error("Cannot write in " + outDir + ": " + std::strerror(errno));
        ::fchmod(fd, 0600);
        struct RemoveTemp {
            std::string path;
            ~RemoveTemp() {
                if (!path.empty()) ::unlink(path.c_str());
            }
        } removeTemp{templ};
        File out;
        out.f = ::fdopen(fd, "wb");
        if (!out.f) {
            ::close(fd);
            throw Error("Cannot write " + templ + ": " + std::strerror(errno));
        }

        std::string line = "\xEF\xBB\xBF";
        for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? "," : "") + csvField(columns[i]->label);
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), out.f);

        ExportedTable table{target, 0};
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            line.clear();
            for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
                if (i) line += ',';
                switch (sqlite3_column_type(stmt.get(), i)) {
                    case SQLITE_NULL: break;
                    case SQLITE_INTEGER: line += std::to_string(sqlite3_column_int64(stmt.get(), i)); break;
                    case SQLITE_FLOAT: line += floatText(sqlite3_column_double(stmt.get(), i)); break;
                    default: {
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                        line += csvField(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), i))));
                    }
                }
            }
            line += "\r\n";
            if (std::fwrite(line.data(), 1, line.size(), out.f) != line.size())
                throw Error("Cannot write " + target + ": " + std::strerror(errno));
            ++table.rows;
        }
        if (rc != SQLITE_DONE) throw Error("Cannot read table '" + t.sqlName() + "': " + sqlite3_errmsg(db->handle()));
        const bool flushed = std::fflush(out.f) == 0 && ::fsync(fileno(out.f)) == 0;
        const int closed = std::fclose(out.f);
        out.f = nullptr;
        if (!flushed || closed != 0) throw Error("Cannot write " + target + ": " + std::strerror(errno));
        storefiles::moveIntoPlace(templ, target, true);
        removeTemp.path.clear();
        done.push_back(table);
    }
    return done;
}

}  // namespace storetool
