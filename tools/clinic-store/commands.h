// The store tool's commands. Each command lives in a cmd_<name>.cpp of its own
// and registers itself with a static CommandRegistration, so that adding a
// command touches no other file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/store/decl.h"

namespace clinic_store {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the command ran and failed (message on stderr)
inline constexpr int kExitUsage = 2;   // the command line was wrong

struct Command {
    std::string name;
    std::string usage;    // arguments after the name, e.g. "casebook|drugstock [DIR]"
    std::string summary;  // one line for the help text
    // Arguments after the command name. Returns an exit code; may throw
    // store::Error, which main reports with kExitFailed, or UsageError.
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

// A wrong command line; main prints the message and the command's usage.
struct UsageError {
    std::string message;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::vector<Command>& commands();  // in the order of their names

// The declaration of a program by its name ("casebook", "drugstock"), or
// UsageError.
const store::ProgramDecl& programNamed(const std::string& name);
// DIR when given, else the program's fixed data directory under the home folder.
std::string dataDir(const store::ProgramDecl& program, const std::vector<std::string>& args,
                    std::size_t dirArg);

}  // namespace clinic_store
