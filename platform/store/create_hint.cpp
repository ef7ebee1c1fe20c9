#include "platform/store/create_hint.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/store/database.h"
#include "platform/store/server_connection_file.h"
#include "platform/store/server_database.h"

namespace store {
namespace {

// A word as a POSIX shell reads it back unchanged.
std::string shellWord(const std::string& word) {
    bool plain = !word.empty();
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+=:,@%").find(c) != std::string_view::npos))
            plain = false;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The store tool's command that makes the store at `dir`.
std::string createCommand(const ProgramDecl& program, const std::string& dir) {
    std::string command = "clinic-store create " + program.program;
    if (dir != homeDirFor(program.windowsDir)) command += " " + shellWord(dir);
    return command;
}

// A server store's database that holds none of the program's tables has no
// store yet; any other trouble there (no server, a refused login, a table
// missing from a store in use) is not mended by making one.
std::string serverStoreHint(const ProgramDecl& program, const std::string& location) {
    try {
        if (!ServerDatabase::open(location, Access::ReadOnly)->holdsNoTableOf(program)) return "";
    } catch (const Error&) {
        return "";
    }
    return "\n\nThe database named in " + connectionFilePath(location) +
           " holds no store yet. To make its tables, run this command once:\n" +
           createCommand(program, location);
}

}  // namespace

std::string createStoreHint(const ProgramDecl& program, const std::string& dir) {
    if (isServerLocation(dir)) return serverStoreHint(program, dir);
    struct stat st {};
    if (::stat(storePath(dir).c_str(), &st) == 0 || errno != ENOENT) return "";
    return "\n\nThere is no store yet. To create an empty one, run this command once:\n" + createCommand(program, dir);
}

}  // namespace store
