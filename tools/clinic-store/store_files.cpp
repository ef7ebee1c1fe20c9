/*
 * Works directly on POSIX calls to create, lock, move and clear away the files and directories
 * around a store. Work directories follow one protocol: WorkDirHold keeps an exclusive flock on
 * the directory, and removeAbandonedWork deletes a directory once it can take that same lock
 * itself. Creating, locking and moving throw store::Error with the system's reason, while the
 * removal functions carry on past errors.
 */
#include "tools/clinic-store/store_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/store/value.h"

namespace storefiles {

namespace {

// Reports errno as the failed call left it, so cleanup in between has to save and restore it, as
// WorkDirHold does.
[[noreturn]] void failErrno(const std::string& what) {
    throw store::Error(what + ": " + std::strerror(errno));
}

void syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// lstat looks at the name itself, so a dangling link counts as existing; isDirectory follows links
// instead.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first: "/a/b/" gives "/a", "/a" gives "/", and a bare "b" gives
// ".".
std::string parentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::string baseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool makeDirectories(const std::string& dir) {
    if (isDirectory(dir)) return false;
    if (exists(dir)) throw store::Error("Not a directory: " + dir);
    const std::string parent = parentOf(dir);
    // Recurses up to the nearest directory that exists; "/" and "." are their own parents, which
    // ends the climb.
    if (parent != dir) makeDirectories(parent);
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // Another process made it in the meantime: false tells the caller that the directory is
        // not its own to take away.
        if (errno == EEXIST && isDirectory(dir)) return false;
        failErrno("Cannot create directory " + dir);
    }
    return true;
}

std::string makeTempDir(const std::string& parent, const std::string& prefix) {
    std::string templ = parent + "/" + prefix + "XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable buffer ending in
    // zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) failErrno("Cannot create a working directory in " + parent);
    return std::string(buf.data());
}

WorkDirHold::WorkDirHold(const std::string& dir)
    : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    if (fd_ < 0) failErrno("Cannot open the working directory " + dir);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, and the destructor does not run for a constructor that throws,
        // so the descriptor is closed here by hand.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        errno = err;
        failErrno("Cannot hold the working directory " + dir);
    }
}

WorkDirHold::~WorkDirHold() {
    if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor; otherwise its destructor would close it and release the lock
// the new object relies on.
WorkDirHold::WorkDirHold(WorkDirHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WorkDirHold& WorkDirHold::operator=(WorkDirHold&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void removeAbandonedWork(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind(kImportWorkPrefix, 0) == 0 || n.rfind(kRestoreWorkPrefix, 0) == 0) names.push_back(n);
        }
        ::closedir(d);
    }
    for (const auto& n : names) {
        const std::string path = dir + "/" + n;
        // Plain files and links that happen to carry a prefix fail to open with these flags and
        // are left alone.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A command still running holds its directory; one that was killed
        // holds nothing any more.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeTree(path);
        ::close(fd);
    }
}

void removeStoreFiles(const std::string& storeFile) {
    // SQLite finds the companion files by name, so one left behind could be taken up by a new
    // store at the same path.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((storeFile + suffix).c_str());
}

void removeTree(const std::string& dir) {
    if (DIR* d = ::opendir(dir.c_str())) {
        // Names are gathered and the directory closed before descending, so deep trees do not pile
        // up open descriptors.
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        for (const auto& n : names) {
            const std::string p = dir + "/" + n;
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTree(p);
            else ::unlink(p.c_str());
        }
    }
    ::rmdir(dir.c_str());
}

void moveIntoPlace(const std::string& from, const std::string& to, bool replace) {
    // The contents must reach the disk before the rename, or a power cut could leave the final
    // name on incomplete data.
    syncPath(from, O_RDONLY);
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0) failErrno("Cannot move " + from + " to " + to);
    } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw store::Error("Cannot move " + from + " to " + to + ": " + to + " exists");
        if (errno != EINVAL && errno != ENOSYS) failErrno("Cannot move " + from + " to " + to);
        // A file system without an exclusive rename: a hard link refuses an
        // existing name just as well.
        if (::link(from.c_str(), to.c_str()) != 0) failErrno("Cannot move " + from + " to " + to);
        ::unlink(from.c_str());
    }
    syncPath(parentOf(to), O_RDONLY | O_DIRECTORY);
    // A move between directories changes two of them, and the old name's removal has to be flushed
    // as well.
    if (parentOf(from) != parentOf(to)) syncPath(parentOf(from), O_RDONLY | O_DIRECTORY);
}

bool hasJournalFiles(const std::string& storeFile) {
    return exists(storeFile + "-wal") || exists(storeFile + "-shm");
}

// Two calls within the same second return the same text.
std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace storefiles
