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

// Removes a store file with its journal files, ignoring the ones missing.
void removeStoreFiles(const std::string& storeFile);
// Removes a directory and the files directly inside it, ignoring errors:
// cleanup after a failed command.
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
