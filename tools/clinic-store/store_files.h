// File moves the store tool makes around a store. Every new store file is
// first written whole beside its place and then renamed into it, so that a
// store is either the old one or the complete new one, never half of each.
#pragma once

#include <string>

namespace storefiles {

bool exists(const std::string& path);
bool isDirectory(const std::string& path);

// Makes `dir` and missing parents, owner-only. Returns true when it made
// `dir` itself (so that a failed command can take it away again).
bool makeDirectories(const std::string& dir);

// A new owner-only directory inside `parent`, named prefix + random letters.
std::string makeTempDir(const std::string& parent, const std::string& prefix);

// Names of the work directories that import and restore make in a data
// directory while they build a store there; they hold patients' records.
inline constexpr const char* kImportWorkPrefix = ".import-";
inline constexpr const char* kRestoreWorkPrefix = ".restore-";

// A lock on a work directory for as long as the command that made it runs;
// the system lets go of it however the command ends (killed included).
class WorkDirHold {
public:
    WorkDirHold() = default;
    explicit WorkDirHold(const std::string& dir);
    ~WorkDirHold();
    WorkDirHold(WorkDirHold&& other) noexcept;
    WorkDirHold& operator=(WorkDirHold&& other) noexcept;

private:
    int fd_ = -1;
};

// Removes the work directories in `dir` that no running command holds: what
// an import or restore that was killed left behind. Create and import call
// this before they write.
void removeAbandonedWork(const std::string& dir);

// Removes a store file with its journal files, ignoring the ones missing.
void removeStoreFiles(const std::string& storeFile);
// Removes a directory and everything in it, ignoring errors: cleanup after
// a failed command. Links are removed, never followed.
void removeTree(const std::string& dir);

// Renames `from` to `to`; fails when `to` exists (unless `replace`).
// Flushes the file and the directory so that the move survives a power cut.
void moveIntoPlace(const std::string& from, const std::string& to, bool replace);

// True when SQLite's shared-memory or write-ahead file of a store is there,
// which means a program has the store open (or was killed while it had).
bool hasJournalFiles(const std::string& storeFile);

// The local time as YYYYMMDD-HHMMSS, for names of kept files.
std::string timestamp();

std::string parentOf(const std::string& path);
std::string baseName(const std::string& path);

}  // namespace storefiles
