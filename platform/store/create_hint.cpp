#include "platform/store/create_hint.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string_view>

#include "platform/store/database.h"
#include "platform/store/server_connection_file.h"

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

}  // namespace

std::string createStoreHint(const ProgramDecl& program, const std::string& dir) {
    // A server store's start-up errors say themselves what is wrong.
    if (isServerLocation(dir)) return "";
    struct stat st {};
    if (::stat(storePath(dir).c_str(), &st) == 0 || errno != ENOENT) return "";
    std::string command = "clinic-store create " + program.program;
    if (dir != homeDirFor(program.windowsDir)) command += " " + shellWord(dir);
    return "\n\nThere is no store yet. To create an empty one, run this command once:\n" + command;
}

}  // namespace store
