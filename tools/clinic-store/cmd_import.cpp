// import: brings the old Paradox tables of a program into a new store.
#include <ostream>

#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/import_paradox.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {
namespace {

int runImport(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.size() < 2 || args.size() > 3)
        throw UsageError{"expected a program, the directory of the old tables and at most one data directory"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty()) throw UsageError{"The directory of the old tables must not be empty"};
    const std::string dir = dataDir(program, args, 2);
    storetool::requireDataDirectory(dir, "import into a data directory, then copy that store onto the server "
                                         "with clinic-store copy");
    const storetool::ImportReport report = storetool::importParadox(program, args[1], dir, out);
    storetool::printImportSummary(report, out);
    return kExitOk;
}

const CommandRegistration registration{{
    "import",
    "casebook|drugstock SOURCE_DIR [DIR]",
    "Bring the program's old Paradox tables in SOURCE_DIR into a new store in DIR (default: the program's "
    "data directory). Writes nothing unless every table fits; never changes the old tables.",
    runImport,
}};

}  // namespace
}  // namespace clinic_store
