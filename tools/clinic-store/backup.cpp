#include "tools/clinic-store/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/store/database.h"
#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_use.h"

namespace storetool {

namespace {

using store::Error;

// Pages copied per step, and the pauses allowed while another connection
// holds a lock the copy must wait for (a checkpoint, a schema change).
constexpr int kPagesPerStep = 1024;
constexpr int kBusyPauseMs = 50;
constexpr int kMaxBusyPauses = 200;

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
    std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

// A new empty owner-only file in `dir`, named prefix + random letters.
std::string makeTempFile(const std::string& dir, const std::string& prefix) {
    std::string templ = dir + "/" + prefix + "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) throw Error("Cannot create a file in " + dir + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    return buf.data();
}

// Copies database `from` into the empty database `to`; false with the
// reason in `why` when `from` cannot be read whole.
bool copyDatabase(sqlite3* from, sqlite3* to, std::string& why) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) {
        why = sqlite3_errmsg(to);
        return false;
    }
    int pauses = 0;
    int rc;
    while ((rc = sqlite3_backup_step(b, kPagesPerStep)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (rc != SQLITE_OK) {
            if (++pauses > kMaxBusyPauses) break;
            sqlite3_sleep(kBusyPauseMs);
        }
    }
    sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) return true;
    why = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED
              ? std::string("the store stayed locked by another program")
              : std::string(sqlite3_errstr(rc));
    return false;
}

void exec(Connection& c, const char* sql, const std::string& what) {
    if (sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw Error(what + ": " + c.error());
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

void backupStore(const std::string& dir, const std::string& file) {
    auto source = store::Database::open(dir);
    const std::string storeFile = store::storePath(dir);
    if (storefiles::isDirectory(file)) throw Error(file + " is a directory; name the backup file");
    for (const char* suffix : {"", "-wal", "-shm"})
        if (sameFile(file, storeFile + suffix)) throw Error(file + " is the store itself; name another file");
    storefiles::makeDirectories(storefiles::parentOf(file));

    const std::string temp = makeTempFile(storefiles::parentOf(file), "." + storefiles::baseName(file) + ".");
    struct RemoveTemp {
        std::string path;
        ~RemoveTemp() {
            if (!path.empty()) storefiles::removeStoreFiles(path);
        }
    } removeTemp{temp};
    {
        Connection copy;
        if (sqlite3_open_v2(temp.c_str(), &copy.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw Error("Cannot write " + temp + ": " + copy.error());
        std::string why;
        if (!copyDatabase(source->handle(), copy.db, why)) throw Error("Cannot back up " + storeFile + ": " + why);
        // One file that needs nothing beside it, whatever it is copied to.
        exec(copy, "PRAGMA journal_mode=DELETE", "Cannot finish the backup");
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(copy.db, "PRAGMA quick_check", -1, &s, nullptr) != SQLITE_OK)
            throw Error("Cannot check the backup: " + copy.error());
        const bool ok = sqlite3_step(s) == SQLITE_ROW &&
                        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
        sqlite3_finalize(s);
        if (!ok) throw Error("The backup of " + storeFile + " did not check out; nothing was written to " + file);
        if (sqlite3_close(copy.db) != SQLITE_OK) throw Error("Cannot finish the backup: " + copy.error());
        copy.db = nullptr;
    }
    storefiles::moveIntoPlace(temp, file, true);
    removeTemp.path.clear();
}

std::string restoreStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw Error("Backup file not found: " + file);
    if (!S_ISREG(st.st_mode)) throw Error(file + " is not a backup file");
    const std::string target = store::storePath(dir);
    const std::string inUse =
        "The store " + target + " is in use by a program; close the program first. Nothing was restored.";
    if (storefiles::storeInUse(target)) throw Error(inUse);

    struct Cleanup {
        std::string tempDir, createdDir;
        storefiles::WorkDirHold hold;
        ~Cleanup() {
            if (!tempDir.empty()) storefiles::removeTree(tempDir);
            if (!createdDir.empty()) ::rmdir(createdDir.c_str());
        }
    } cleanup;
    if (storefiles::makeDirectories(dir)) cleanup.createdDir = dir;
    storefiles::removeAbandonedWork(dir);
    cleanup.tempDir = storefiles::makeTempDir(dir, storefiles::kRestoreWorkPrefix);
    cleanup.hold = storefiles::WorkDirHold(cleanup.tempDir);
    const std::string staged = store::storePath(cleanup.tempDir);
    const std::string refused = "The backup " + file + " cannot be restored: ";
    const std::string kept = " The current store was left as it was.";
    {
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw Error("Cannot write " + staged + ": " + std::strerror(errno));
        ::close(fd);
        Connection from, to;
        if (sqlite3_open_v2(file.c_str(), &from.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw Error(refused + from.error() + "." + kept);
        if (sqlite3_open_v2(staged.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw Error("Cannot write " + staged + ": " + to.error());
        std::string why;
        if (!copyDatabase(from.db, to.db, why)) throw Error(refused + why + "." + kept);
    }
    try {
        // Checked as the program will open it.
        auto db = store::Database::open(cleanup.tempDir);
        db->checkIntegrity();
        for (const auto& t : decl.tables) db->checkTable(t);
    } catch (const Error& e) {
        // The messages name the working copy; the user knows the backup.
        std::string why = e.what();
        for (auto at = why.find(staged); at != std::string::npos; at = why.find(staged))
            why.replace(at, staged.size(), file);
        throw Error(refused + why + "." + kept);
    }
    if (storefiles::hasJournalFiles(staged)) throw Error("The restored store could not be closed cleanly." + kept);

    std::string keptAs;
    if (storefiles::exists(target)) {
        // Again just before the move: the kept store takes every saved change with it.
        if (storefiles::storeInUse(target)) throw Error(inUse);
        keptAs = target + ".before-restore-" + storefiles::timestamp();
        for (int n = 2; storefiles::exists(keptAs); ++n)
            keptAs = target + ".before-restore-" + storefiles::timestamp() + "-" + std::to_string(n);
        storefiles::moveIntoPlace(target, keptAs, false);
    }
    try {
        storefiles::moveIntoPlace(staged, target, false);
    } catch (...) {
        if (!keptAs.empty()) ::rename(keptAs.c_str(), target.c_str());
        throw;
    }
    cleanup.createdDir.clear();
    return keptAs;
}

}  // namespace storetool
