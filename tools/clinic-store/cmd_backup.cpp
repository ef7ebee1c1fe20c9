// backup: a consistent copy of a store, also while the program is running.
#include <ostream>

#include "platform/store/database.h"
#include "tools/clinic-store/backup.h"
#include "tools/clinic-store/commands.h"

namespace clinic_store {
namespace {

int runBackup(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.size() < 2 || args.size() > 3) throw UsageError{"expected a program, a backup file and at most one directory"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty()) throw UsageError{"The backup file must not be empty"};
    const std::string dir = dataDir(program, args, 2);
    storetool::backupStore(dir, args[1]);
    out << "Backed up " << store::storePath(dir) << " to " << args[1] << "\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "backup",
    "casebook|drugstock FILE [DIR]",
    "Copy the store in DIR (default: the program's data directory) to FILE; the program may keep running.",
    runBackup,
}};

}  // namespace
}  // namespace clinic_store
