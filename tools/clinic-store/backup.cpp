#include "tools/clinic-store/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/store/database.h"
#include "platform/store/store_copy.h"
#include "platform/store/store_transfer.h"
#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_location.h"
#include "tools/clinic-store/store_use.h"
#include "tools/clinic-store/target_store.h"

namespace storetool {

namespace {

using store::Error;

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

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

void backupStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file) {
    auto source = store::Database::open(dir);
    const std::string storeFile = storeName(dir);
    if (storefiles::isDirectory(file)) throw Error(file + " is a directory; name the backup file");
    const std::string conf = connectionFile(dir);
    for (const char* suffix : {"", "-wal", "-shm"})
        if (conf.empty() && sameFile(file, storeFile + suffix))
            throw Error(file + " is the store itself; name another file");
    if (!conf.empty() && sameFile(file, conf)) throw Error(file + " is the connection file; name another file");
    storefiles::makeDirectories(storefiles::parentOf(file));

    const std::string temp = makeTempFile(storefiles::parentOf(file), "." + storefiles::baseName(file) + ".");
    struct RemoveTemp {
        std::string path;
        ~RemoveTemp() {
            if (!path.empty()) storefiles::removeStoreFiles(path);
        }
    } removeTemp{temp};
    if (!source->backupTo(temp, decl))
        throw Error("The backup of " + storeFile + " did not check out; nothing was written to " + file);
    storefiles::moveIntoPlace(temp, file, true);
    removeTemp.path.clear();
}

namespace {

// A restore's working directory, taken away however the restore ends.
struct RestoreWork {
    std::string tempDir, createdDir;
    storefiles::WorkDirHold hold;
    ~RestoreWork() {
        if (!tempDir.empty()) storefiles::removeTree(tempDir);
        if (!createdDir.empty()) ::rmdir(createdDir.c_str());
    }
};

const char* const kLeftAsItWas = " The current store was left as it was.";

// Copies the backup `file` into a working directory made in `parent` and
// checks it there as the program will open it. Returns the working copy's
// directory.
std::string stageBackup(const store::ProgramDecl& decl, const std::string& file, const std::string& parent,
                        RestoreWork& work) {
    storefiles::removeAbandonedWork(parent);
    work.tempDir = storefiles::makeTempDir(parent, storefiles::kRestoreWorkPrefix);
    work.hold = storefiles::WorkDirHold(work.tempDir);
    const std::string staged = store::storePath(work.tempDir);
    const std::string refused = "The backup " + file + " cannot be restored: ";
    {
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) throw Error("Cannot write " + staged + ": " + std::strerror(errno));
        ::close(fd);
        if (auto why = store::copyDatabaseFile(file, staged)) throw Error(refused + *why + "." + kLeftAsItWas);
    }
    try {
        auto db = store::Database::open(work.tempDir);
        db->checkIntegrity();
        for (const auto& t : decl.tables) db->checkTable(t);
    } catch (const Error& e) {
        // The messages name the working copy; the user knows the backup.
        std::string why = e.what();
        for (auto at = why.find(staged); at != std::string::npos; at = why.find(staged))
            why.replace(at, staged.size(), file);
        throw Error(refused + why + "." + kLeftAsItWas);
    }
    if (storefiles::hasJournalFiles(staged))
        throw Error(std::string("The restored store could not be closed cleanly.") + kLeftAsItWas);
    return work.tempDir;
}

// A server store is never replaced: the backup goes into a server store
// with no records (new, or made empty by the server's administrator).
void restoreOntoServer(const store::ProgramDecl& decl, const std::string& location, const std::string& file) {
    RestoreWork work;
    const std::string staged = stageBackup(decl, file, storefiles::parentOf(connectionFile(location)), work);
    auto backup = store::Database::open(staged, store::Access::ReadOnly);
    TargetStore target(decl, location);
    if (holdsRows(target.db(), decl))
        throw Error("The backup " + file + " was not restored: " + storeName(location) +
                    " holds records, and restore never replaces a server store's records. Restore into a new, "
                    "empty database on the server (a connection file naming it), or have the server's "
                    "administrator empty this one once it is copied away (clinic-store copy). Nothing was "
                    "changed.");
    store::copyTables(decl, *backup, target.db());
    target.keep();
}

}  // namespace

std::string restoreStore(const store::ProgramDecl& decl, const std::string& dir, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw Error("Backup file not found: " + file);
    if (!S_ISREG(st.st_mode)) throw Error(file + " is not a backup file");
    if (isServerLocation(dir)) {
        restoreOntoServer(decl, dir, file);
        return {};
    }
    const std::string target = store::storePath(dir);
    const std::string inUse =
        "The store " + target + " is in use by a program; close the program first. Nothing was restored.";
    if (storefiles::storeInUse(target)) throw Error(inUse);

    RestoreWork work;
    if (storefiles::makeDirectories(dir)) work.createdDir = dir;
    const std::string staged = store::storePath(stageBackup(decl, file, dir, work));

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
    work.createdDir.clear();
    return keptAs;
}

}  // namespace storetool
