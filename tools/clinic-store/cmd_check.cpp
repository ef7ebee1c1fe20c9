// check: the store's own integrity check, then every table, index and field
// against the program's declaration. Read only.
#include <ostream>

#include "platform/store/database.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {
namespace {

int runCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.empty() || args.size() > 2) throw UsageError{"expected a program and at most one store"};
    const store::ProgramDecl& program = programNamed(args[0]);
    const std::string dir = dataDir(program, args, 1);
    // Read only: a backup, a crashed store or the server's data stays exactly as it is.
    auto db = store::Database::open(dir, store::Access::ReadOnly);
    db->checkIntegrity();
    for (const store::TableDecl& table : program.tables) db->checkTable(table);
    out << storetool::storeName(dir) << ": ok\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "check",
    "casebook|drugstock [STORE]",
    "Check the store at STORE (default: the program's data directory) for damage and against the tables the "
    "program expects.",
    runCheck,
}};

}  // namespace
}  // namespace clinic_store
