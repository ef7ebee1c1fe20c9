#include "tools/clinic-store/import_paradox.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "platform/store/database.h"
#include "platform/store/date.h"
#include "platform/store/file_probe.h"
#include "platform/text/text.h"
#include "tools/clinic-store/codepage.h"
#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_use.h"

namespace storetool {

namespace {

using store::Error;
using store::Kind;

// The Paradox field type that holds each kind of the programs' fields.
int sourceTypeFor(Kind kind) {
    switch (kind) {
        case Kind::AutoInc: return paradox::kAutoInc;
        case Kind::Text: return paradox::kAlpha;
        case Kind::Int16: return paradox::kShort;
        case Kind::Int32: return paradox::kLong;
        case Kind::Date: return paradox::kDate;
        case Kind::Memo: return paradox::kMemo;
        case Kind::Graphic: return paradox::kGraphic;
        case Kind::Currency: return paradox::kCurrency;
    }
    return -1;
}

// The entries of a directory whose names equal `name`, letter case ignored.
std::vector<std::string> entriesNamed(const std::vector<std::string>& entries, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (text::equalsIgnoreCase(e, name)) out.push_back(e);
    return out;
}

std::vector<std::string> listDirectory(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw Error("Cannot read the source directory " + dir);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A source field name as a message can show it: the names are code page
// 936 bytes, and a damaged header may hold anything.
std::string shown(const std::string& name) {
    if (auto utf8 = codepage::cp936ToUtf8(name)) {
        bool printable = true;
        for (unsigned char c : *utf8) printable = printable && c >= 0x20 && c != 0x7F;
        if (printable) return *utf8;
    }
    std::string out;
    for (unsigned char c : name) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return out;
}

// A column of the new table and the source field it comes from.
struct ColumnMap {
    const store::FieldDecl* field;
    std::size_t source;
};

// Checks a source table's fields against the declaration; appends what does
// not fit to `problems` and returns the mapping when everything fits.
std::vector<ColumnMap> matchFields(const store::TableDecl& decl, const std::string& sourceName,
                                   const std::vector<paradox::Field>& fields,
                                   std::vector<std::string>& problems) {
    std::vector<ColumnMap> map;
    const std::size_t before = problems.size();
    std::vector<bool> used(fields.size(), false);
    for (const auto& f : decl.fields) {
        std::size_t found = fields.size();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (text::equalsIgnoreCase(fields[i].name, f.name)) found = i;
        if (found == fields.size()) {
            problems.push_back(sourceName + ": field " + f.name + " (" + f.label + ") is missing");
            continue;
        }
        used[found] = true;
        const paradox::Field& s = fields[found];
        if (s.type != sourceTypeFor(f.kind)) {
            problems.push_back(sourceName + ": field " + f.name + " (" + f.label + ") is " +
                               paradox::typeName(s.type) + " in the old table; the program keeps " +
                               store::kindName(f.kind));
            continue;
        }
        if (const int fixed = paradox::fixedSizeOf(s.type); fixed != 0 && s.size != fixed) {
            problems.push_back(sourceName + ": field " + f.name + " (" + f.label + ") is " +
                               paradox::typeName(s.type) + " of " + std::to_string(s.size) +
                               " bytes in the old table, which such a field never is; its header is damaged");
            continue;
        }
        if ((f.kind == Kind::Memo || f.kind == Kind::Graphic) && s.size < 10) {
            problems.push_back(sourceName + ": field " + f.name + " (" + f.label + ") is " +
                               paradox::typeName(s.type) + " of " + std::to_string(s.size) +
                               " bytes in the old table, too short for its pointer; its header is damaged");
            continue;
        }
        if (f.kind == Kind::Text && f.size > 0 && s.size > f.size) {
            problems.push_back(sourceName + ": field " + f.name + " (" + f.label + ") holds " +
                               std::to_string(s.size) + " bytes in the old table; the program keeps " +
                               std::to_string(f.size));
            continue;
        }
        map.push_back({&f, found});
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!used[i])
            problems.push_back(sourceName + ": field " + shown(fields[i].name) +
                               " is not one of the program's fields; its values would be lost");
    if (problems.size() != before) map.clear();
    return map;
}

// The store value of one source value, or the reason it cannot be taken.
bool convertValue(const store::FieldDecl& f, const paradox::Value& v, store::Value& out, std::string& reason) {
    out = store::Value();
    if (std::holds_alternative<std::monostate>(v)) return true;
    switch (f.kind) {
        case Kind::AutoInc:
        case Kind::Int16:
        case Kind::Int32:
            out = store::Value(std::get<std::int64_t>(v));
            return true;
        case Kind::Date: {
            const std::int64_t day = std::get<std::int64_t>(v);
            if (day < 1 || day > 3652059) {  // 0001-01-01 .. 9999-12-31
                reason = "field " + f.name + " (" + f.label + ") holds no real date";
                return false;
            }
            out = store::Value(store::dateText(static_cast<int>(day - paradox::kDayOf18991230)));
            return true;
        }
        case Kind::Currency:
            out = store::Value(std::get<double>(v));
            return true;
        case Kind::Text:
        case Kind::Memo: {
            const std::string& bytes = std::get<std::string>(v);
            if (bytes.empty()) return true;
            auto utf8 = codepage::cp936ToUtf8(bytes);
            if (!utf8) {
                reason = "field " + f.name + " (" + f.label + ") is not valid code page 936 text";
                return false;
            }
            out = store::Value(std::move(*utf8));
            return true;
        }
        case Kind::Graphic: {
            const std::string& bytes = std::get<std::string>(v);
            if (bytes.empty()) return true;
            out = store::Value(store::Blob(bytes.begin(), bytes.end()));
            return true;
        }
    }
    return true;
}

// Whether a store already at `path` may be replaced: only an empty one that
// no program has open.
bool existingStoreIsEmpty(const std::string& path) {
    switch (store::fileContents(path)) {
        case store::FileContents::NoRows: return true;
        case store::FileContents::Rows: return false;
        case store::FileContents::CannotOpen:
            throw Error(path + " exists and cannot be read; the import leaves it alone");
        case store::FileContents::NotADatabase:
            throw Error(path + " exists and is not a store; the import leaves it alone");
    }
    return false;
}

// Removes everything a failed import made.
class Cleanup {
public:
    std::string tempDir;
    std::string createdDir;
    storefiles::WorkDirHold hold;
    bool done = false;
    ~Cleanup() {
        if (done) return;
        if (!tempDir.empty()) storefiles::removeTree(tempDir);
        if (!createdDir.empty()) ::rmdir(createdDir.c_str());
    }
};

}  // namespace

ImportReport importParadox(const store::ProgramDecl& decl, const std::string& sourceDir,
                           const std::string& targetDir, std::ostream& progress, const ImportOptions& options) {
    if (!storefiles::isDirectory(sourceDir)) throw Error("Source directory not found: " + sourceDir);
    const std::string target = store::storePath(targetDir);

    // Which files, before anything is started.
    const auto entries = listDirectory(sourceDir);
    std::vector<std::string> problems;
    std::vector<paradox::SourceFiles> files;
    for (const auto& t : decl.tables) {
        const auto db = entriesNamed(entries, t.fileName);
        const auto mb = entriesNamed(entries, t.sqlName() + ".MB");
        if (db.empty()) problems.push_back(t.fileName + " is missing from " + sourceDir);
        else if (db.size() > 1 || mb.size() > 1)
            problems.push_back(t.fileName + ": " + sourceDir + " holds several files of that name in other letter cases");
        else files.push_back({sourceDir + "/" + db.front(), mb.empty() ? "" : sourceDir + "/" + mb.front()});
    }
    auto refuseAll = [&](const std::string& intro) {
        std::string msg = intro;
        for (const auto& p : problems) msg += "\n  " + p;
        msg += "\nNothing was imported.";
        throw Error(msg);
    };
    if (!problems.empty()) refuseAll("The old tables do not fit the " + decl.program + " tables:");

    const std::string inUse =
        "The store " + target + " is in use by a program; close the program first. Nothing was imported.";
    bool replaceEmpty = false;
    if (storefiles::exists(target)) {
        if (storefiles::storeInUse(target)) throw Error(inUse);
        if (!existingStoreIsEmpty(target))
            throw Error("A store with data already exists at " + target +
                        "; the import only writes a new or empty store. Nothing was imported.");
        if (storefiles::storeInUse(target)) throw Error(inUse);
        replaceEmpty = true;
    }

    paradox::ReaderProcess reader(files, options.reader);
    auto fileNameOf = [&](std::uint32_t i) { return storefiles::baseName(files.at(i).db); };
    auto nextFrame = [&]() {
        try {
            paradox::Frame f = reader.next();
            if (f.kind == paradox::Frame::Failure)
                throw Error(f.message + (f.message.find(fileNameOf(f.table)) == std::string::npos
                                             ? " (" + fileNameOf(f.table) + ")"
                                             : "") +
                            "\nNothing was imported.");
            return f;
        } catch (const Error&) {
            throw;
        } catch (const std::exception& e) {
            throw Error(e.what());
        }
    };

    // Every table's fields first.
    std::vector<std::vector<ColumnMap>> maps(files.size());
    std::vector<paradox::Frame> headers(files.size());
    for (std::size_t got = 0; got < files.size();) {
        paradox::Frame f = nextFrame();
        if (f.kind != paradox::Frame::Header) continue;
        const std::size_t i = f.table;
        if (i >= files.size()) throw Error("The table reader sent a garbled message");
        maps[i] = matchFields(decl.tables[i], fileNameOf(f.table), f.fields, problems);
        headers[i] = std::move(f);
        ++got;
    }
    if (!problems.empty()) refuseAll("The old tables do not fit the " + decl.program + " tables:");
    reader.goAhead();

    Cleanup cleanup;
    if (storefiles::makeDirectories(targetDir)) cleanup.createdDir = targetDir;
    storefiles::removeAbandonedWork(targetDir);
    cleanup.tempDir = storefiles::makeTempDir(targetDir, storefiles::kImportWorkPrefix);
    cleanup.hold = storefiles::WorkDirHold(cleanup.tempDir);
    const std::string buildDir = cleanup.tempDir + "/store";
    store::Database::create(buildDir, decl);
    const std::string buildFile = store::storePath(buildDir);

    ImportReport report;
    report.storeFile = target;
    {
        // One transaction; the file is thrown away on any failure.
        auto builder = store::Database::open(buildDir);
        builder->begin();
        paradox::Frame f = nextFrame();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const store::TableDecl& t = decl.tables[i];
            TableReport tr;
            tr.fileName = fileNameOf(static_cast<std::uint32_t>(i));
            progress << "Reading " << tr.fileName << " (" << headers[i].recordCount << " records)..." << std::endl;

            const int autoInc = t.autoIncField();
            std::unordered_set<std::int64_t> numbers;
            std::int64_t highest = 0;

            // The rows of table i follow its Begin frame up to the next Begin or Done.
            while (f.kind == paradox::Frame::Begin && f.table < i) f = nextFrame();
            if (f.kind == paradox::Frame::Begin && f.table == i) f = nextFrame();
            std::vector<store::Value> values(maps[i].size());
            for (; f.kind == paradox::Frame::Row || f.kind == paradox::Frame::Refused; f = nextFrame()) {
                ++tr.read;
                const std::string row = "row " + std::to_string(f.recno + 1);
                if (f.kind == paradox::Frame::Refused) {
                    tr.refused.push_back(row + ": " + f.message);
                    continue;
                }
                std::string reason;
                bool ok = f.values.size() == headers[i].fields.size();
                if (!ok) reason = "the record has the wrong number of fields";
                for (std::size_t c = 0; ok && c < maps[i].size(); ++c)
                    ok = convertValue(*maps[i][c].field, f.values[maps[i][c].source], values[c], reason);
                if (ok && autoInc >= 0) {
                    for (std::size_t c = 0; c < maps[i].size(); ++c) {
                        if (maps[i][c].field != &t.fields[static_cast<std::size_t>(autoInc)]) continue;
                        const auto& label = maps[i][c].field->label;
                        if (values[c].isNull() || values[c].asInt() <= 0) {
                            ok = false;
                            reason = "it has no " + label;
                        } else if (!numbers.insert(values[c].asInt()).second) {
                            ok = false;
                            reason = label + " " + std::to_string(values[c].asInt()) +
                                     " appears twice; the first row with it was kept";
                        } else {
                            highest = std::max(highest, values[c].asInt());
                        }
                    }
                }
                if (!ok) {
                    tr.refused.push_back(row + ": " + reason);
                    continue;
                }
                builder->insertKeepingNumber(t, values);
                ++tr.imported;
            }
            if (autoInc >= 0) {
                // The old table remembers the highest number it ever gave,
                // also of rows deleted since: none of them is given again.
                const std::int64_t last = std::min<std::int64_t>(
                    std::max(highest, headers[i].autoIncrement), std::numeric_limits<std::int32_t>::max());
                if (last > 0) builder->continueNumbersAfter(t, last);
            }
            progress << tr.fileName << ": " << tr.read << " rows read, " << tr.imported << " imported, "
                     << tr.refused.size() << " refused" << std::endl;
            report.tables.push_back(std::move(tr));
        }
        if (f.kind != paradox::Frame::Done) throw Error("The table reader sent a garbled message");
        builder->commit();
    }

    {
        // The new store must open and check as the programs will open it.
        auto check = store::Database::open(buildDir);
        check->checkIntegrity();
        for (const auto& t : decl.tables) check->checkTable(t);
    }
    if (storefiles::hasJournalFiles(buildFile)) throw Error("The new store could not be closed cleanly");
    if (replaceEmpty && storefiles::storeInUse(target)) throw Error(inUse);
    storefiles::moveIntoPlace(buildFile, target, replaceEmpty);
    storefiles::removeTree(cleanup.tempDir);
    cleanup.done = true;
    return report;
}

void printImportSummary(const ImportReport& report, std::ostream& out) {
    std::size_t refused = 0;
    out << "Imported into " << report.storeFile << ":\n";
    for (const auto& t : report.tables) {
        out << "  " << t.fileName << ": " << t.imported << " of " << t.read << " rows";
        if (!t.refused.empty()) out << ", " << t.refused.size() << " refused";
        out << "\n";
        for (const auto& r : t.refused) out << "    " << r << "\n";
        refused += t.refused.size();
    }
    if (refused > 0)
        out << refused << " rows were refused and are not in the new store; the old tables still hold them.\n";
}

}  // namespace storetool
