// create: a new, empty store with the program's tables and indexes, in a
// directory only its owner can enter, or on a server. An existing store is
// never touched.
#include <ostream>

#include "platform/store/database.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {
namespace {

int runCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.empty() || args.size() > 2) throw UsageError{"expected a program and at most one store"};
    const store::ProgramDecl& program = programNamed(args[0]);
    const std::string dir = dataDir(program, args, 1);
    // What a killed import or restore left there holds patients' records.
    if (storetool::isServerLocation(dir)) {
        store::Database::create(dir, program);
        out << "Created the " << program.program << " tables on the server named in "
            << storetool::connectionFile(dir) << '\n';
        return kExitOk;
    }
    storefiles::removeAbandonedWork(dir);
    store::Database::create(dir, program);
    out << "Created the " << program.program << " store " << store::storePath(dir) << '\n';
    return kExitOk;
}

const CommandRegistration registration{{
    "create",
    "casebook|drugstock [STORE]",
    "Create an empty store at STORE (default: the program's data directory under the home folder); on a "
    "server, the program's tables in its database.",
    runCreate,
}};

}  // namespace
}  // namespace clinic_store
