// copy: a whole store from one place to another, between the embedded store
// of a data directory and a server store either way: every record number
// and every hidden row number kept, all or nothing.
#include <limits.h>
#include <stdlib.h>

#include <ostream>

#include "platform/store/database.h"
#include "platform/store/store_transfer.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_location.h"
#include "tools/clinic-store/target_store.h"

namespace clinic_store {
namespace {

// The location as one path, so that two spellings of one place compare equal.
std::string canonical(const std::string& location) {
    const std::string conf = storetool::connectionFile(location);
    const std::string& path = conf.empty() ? location : conf;
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

int runCopy(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    if (args.size() != 3) throw UsageError{"expected a program, the store to copy and the store to copy it into"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty() || args[2].empty()) throw UsageError{"The stores must not be empty"};
    const std::string& from = args[1];
    const std::string& to = args[2];
    storetool::refuseStoreFile(from);
    storetool::refuseStoreFile(to);
    const std::string fromName = storetool::storeName(from);
    const std::string toName = storetool::storeName(to);
    if (canonical(from) == canonical(to)) throw store::Error(fromName + " cannot be copied onto itself");

    auto source = store::Database::open(from);
    for (const store::TableDecl& t : program.tables) {
        try {
            source->checkTable(t);
        } catch (const store::Error& e) {
            throw store::Error(fromName + " is no " + program.program + " store: " + e.what());
        }
    }
    storetool::TargetStore target(program, to);
    if (storetool::holdsRows(target.db(), program))
        throw store::Error(toName + " already holds records; copy only fills a new or empty store. Nothing was copied.");
    std::vector<store::CopiedTable> copied;
    try {
        copied = store::copyTables(program, *source, target.db());
    } catch (const store::Error& e) {
        throw store::Error(std::string(e.what()) + ". Nothing was copied; " + toName + " was left " +
                           (target.created() && !storetool::isServerLocation(to) ? "as it was." : "empty."));
    }
    target.keep();
    for (const auto& t : copied) out << t.table << ": " << t.rows << " rows\n";
    out << "Copied the " << program.program << " store from " << fromName << " to " << toName << '\n';
    return kExitOk;
}

const CommandRegistration registration{{
    "copy",
    "casebook|drugstock FROM TO",
    "Copy the whole store FROM into the store TO (each a STORE: a data directory or a server store), every "
    "record number kept, all or nothing. TO must hold no records; a store that is not there yet is created "
    "first. Close the programs first.",
    runCopy,
}};

}  // namespace
}  // namespace clinic_store
