// restore: puts a checked backup in place of a store, keeping the old one;
// onto a server, only into a store with no records.
#include <ostream>

#include "platform/store/database.h"
#include "tools/clinic-store/backup.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {
namespace {

int runRestore(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.size() < 2 || args.size() > 3) throw UsageError{"expected a program, a backup file and at most one store"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty()) throw UsageError{"The backup file must not be empty"};
    const std::string dir = dataDir(program, args, 2);
    const std::string kept = storetool::restoreStore(program, dir, args[1]);
    out << "Restored " << args[1] << " to " << storetool::storeName(dir) << "\n";
    if (!kept.empty()) out << "The replaced store is kept as " << kept << "\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "restore",
    "casebook|drugstock FILE [STORE]",
    "Check the backup FILE and put it in place of the store at STORE (default: the program's data directory), "
    "keeping the replaced store beside it. Close the program first. A server store is never replaced: the "
    "backup is copied into it only when it holds no records (a new one is created first).",
    runRestore,
}};

}  // namespace
}  // namespace clinic_store
