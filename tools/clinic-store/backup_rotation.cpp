#include "tools/clinic-store/backup_rotation.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/store/value.h"

namespace storetool {
namespace {

constexpr const char* kSuffix = ".sqlite3";

// "<program>-YYYYMMDD-HHMMSS.sqlite3" and nothing else.
bool isDatedBackup(const std::string& name, const std::string& program) {
    const std::string prefix = program + "-";
    const std::size_t stampSize = 15;  // YYYYMMDD-HHMMSS
    if (name.size() != prefix.size() + stampSize + std::strlen(kSuffix)) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(prefix.size() + stampSize, std::string::npos, kSuffix) != 0) return false;
    for (std::size_t i = 0; i < stampSize; ++i) {
        const char c = name[prefix.size() + i];
        if (i == 8 ? c != '-' : !std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

std::string datedBackupName(const std::string& program, const std::string& timestamp) {
    return program + "-" + timestamp + kSuffix;
}

std::vector<std::string> pruneDatedBackups(const std::string& dir, const std::string& program, int keep,
                                           const std::string& newest) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) throw store::Error("Cannot read " + dir + ": " + std::strerror(errno));
    std::vector<std::string> older;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (isDatedBackup(name, program) && dir + "/" + name != newest) older.push_back(name);
    }
    ::closedir(d);
    // The names sort as the times they were taken.
    std::sort(older.begin(), older.end());
    const std::size_t stay = keep > 1 ? static_cast<std::size_t>(keep - 1) : 0;
    std::vector<std::string> deleted;
    for (std::size_t i = 0; i + stay < older.size(); ++i) {
        const std::string path = dir + "/" + older[i];
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw store::Error("Cannot delete the old backup " + path + ": " + std::strerror(errno));
        deleted.push_back(path);
    }
    return deleted;
}

}  // namespace storetool
