// export: every table of a store as a CSV file.
#include <ostream>

#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/export_csv.h"

namespace clinic_store {
namespace {

int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.size() < 2 || args.size() > 3)
        throw UsageError{"expected a program, an output directory and at most one store"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty()) throw UsageError{"The output directory must not be empty"};
    const std::string dir = dataDir(program, args, 2);
    for (const auto& t : storetool::exportCsv(program, dir, args[1]))
        out << t.file << ": " << t.rows << " rows\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "export",
    "casebook|drugstock OUT_DIR [STORE]",
    "Write every table of the store at STORE (default: the program's data directory) as a CSV file into OUT_DIR "
    "(UTF-8, headers are the display labels, pictures left out).",
    runExport,
}};

}  // namespace
}  // namespace clinic_store
