#include "platform/store/decl.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/text/text.h"

namespace store {

const char* sqlType(Kind kind) {
    switch (kind) {
        case Kind::AutoInc:
        case Kind::Int16:
        case Kind::Int32:
            return "INTEGER";
        case Kind::Text:
        case Kind::Date:
        case Kind::Memo:
            return "TEXT";
        case Kind::Graphic:
            return "BLOB";
        case Kind::Currency:
            return "REAL";
    }
    return "TEXT";
}

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::AutoInc: return "auto-increment";
        case Kind::Text: return "text";
        case Kind::Int16: return "16-bit integer";
        case Kind::Int32: return "32-bit integer";
        case Kind::Date: return "date";
        case Kind::Memo: return "memo";
        case Kind::Graphic: return "graphic";
        case Kind::Currency: return "currency";
    }
    return "text";
}

std::string TableDecl::sqlName() const {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

int TableDecl::fieldIndex(const std::string& name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (text::equalsIgnoreCase(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

const IndexDecl* TableDecl::findIndex(const std::string& name) const {
    for (const auto& idx : indexes)
        if (text::equalsIgnoreCase(idx.name, name)) return &idx;
    return nullptr;
}

int TableDecl::autoIncField() const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].kind == Kind::AutoInc) return static_cast<int>(i);
    return -1;
}

const TableDecl* ProgramDecl::findTable(const std::string& fileName) const {
    // "ruku.DB" and "ruku.db" are the same table: only the stem names it.
    TableDecl probe;
    probe.fileName = fileName;
    const std::string stem = probe.sqlName();
    for (const auto& t : tables)
        if (text::equalsIgnoreCase(t.sqlName(), stem)) return &t;
    return nullptr;
}

std::string homeDirFor(const std::string& windowsDir) {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    std::string rest = windowsDir;
    if (rest.size() >= 2 && rest[1] == ':') rest = rest.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    while (!home.empty() && home.back() == '/') home.pop_back();
    return rest.empty() ? home : home + "/" + rest;
}

}  // namespace store
