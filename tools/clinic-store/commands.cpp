#include "tools/clinic-store/commands.h"

#include <algorithm>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {

namespace {

std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    auto& all = registry();
    all.push_back(std::move(command));
    std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
}

const std::vector<Command>& commands() { return registry(); }

const store::ProgramDecl& programNamed(const std::string& name) {
    for (const store::ProgramDecl* p : {&casebookDecl(), &drugstockDecl()})
        if (p->program == name) return *p;
    throw UsageError{"Unknown program '" + name + "': expected casebook or drugstock"};
}

std::string dataDir(const store::ProgramDecl& program, const std::vector<std::string>& args,
                    std::size_t dirArg) {
    if (args.size() > dirArg) {
        if (args[dirArg].empty()) throw UsageError{"The data directory must not be empty"};
        storetool::refuseStoreFile(args[dirArg]);
        return args[dirArg];
    }
    return store::homeDirFor(program.windowsDir);
}

}  // namespace clinic_store
