#include "tools/clinic-store/export_csv.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    // Read only: an export never changes the store it reads.
    auto db = store::Database::open(dir, store::Access::ReadOnly);
    for (const auto& t : decl.tables) db->checkTable(t);
    storefiles::makeDirectories(outDir);

    std::vector<ExportedTable> done;
    for (const auto& t : decl.tables) {
        std::vector<const store::FieldDecl*> columns;
        std::vector<int> fields;
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            if (t.fields[i].kind == store::Kind::Graphic) continue;
            columns.push_back(&t.fields[i]);
            fields.push_back(static_cast<int>(i));
        }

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
        db->visitStoredRows(t, fields, [&](const store::Row& row) {
            line.clear();
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i) line += ',';
                const store::Value& v = row[i];
                if (v.isInt()) line += std::to_string(v.asInt());
                else if (v.isFloat()) line += floatText(v.asFloat());
                else if (v.isText()) line += csvField(v.asText());
                else if (v.isBlob()) line += csvField(std::string(v.asBlob().begin(), v.asBlob().end()));
            }
            line += "\r\n";
            if (std::fwrite(line.data(), 1, line.size(), out.f) != line.size())
                throw Error("Cannot write " + target + ": " + std::strerror(errno));
            ++table.rows;
        });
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
