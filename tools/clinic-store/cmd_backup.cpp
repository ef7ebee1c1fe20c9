// backup: a consistent copy of a store, also while the program is running;
// with --keep N a dated copy in a backup folder, of which the N newest stay.
#include <ostream>

#include "platform/store/database.h"
#include "tools/clinic-store/backup.h"
#include "tools/clinic-store/backup_rotation.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_files.h"
#include "tools/clinic-store/store_location.h"

namespace clinic_store {
namespace {

// The N of --keep N: a whole number of at least 1.
int keepCount(const std::string& text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || n > 100000) throw UsageError{"--keep needs a number of backups, at least 1"};
        n = n * 10 + (c - '0');
    }
    if (text.empty() || n < 1) throw UsageError{"--keep needs a number of backups, at least 1"};
    return n;
}

int runBackup(const std::vector<std::string>& given, std::ostream& out, std::ostream&) {
    std::vector<std::string> args = given;
    int keep = 0;
    if (!args.empty() && args[0] == "--keep") {
        if (args.size() < 2) throw UsageError{"--keep needs a number of backups, at least 1"};
        keep = keepCount(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2 || args.size() > 3)
        throw UsageError{keep ? "expected a program, a backup folder and at most one store"
                              : "expected a program, a backup file and at most one store"};
    const store::ProgramDecl& program = programNamed(args[0]);
    if (args[1].empty()) throw UsageError{keep ? "The backup folder must not be empty" : "The backup file must not be empty"};
    const std::string dir = dataDir(program, args, 2);
    if (!keep) {
        storetool::backupStore(program, dir, args[1]);
        out << "Backed up " << storetool::storeName(dir) << " to " << args[1] << "\n";
        return kExitOk;
    }
    std::string folder = args[1];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (storefiles::exists(folder) && !storefiles::isDirectory(folder))
        throw store::Error(folder + " is not a folder; name the folder that holds the backups");
    const std::string file = folder + "/" + storetool::datedBackupName(program.program, storefiles::timestamp());
    storetool::backupStore(program, dir, file);
    out << "Backed up " << storetool::storeName(dir) << " to " << file << "\n";
    // Old copies go only once the new one is complete.
    for (const std::string& old : storetool::pruneDatedBackups(folder, program.program, keep, file))
        out << "Deleted the old backup " << old << "\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "backup",
    "[--keep N] casebook|drugstock FILE|FOLDER [STORE]",
    "Copy the store at STORE (default: the program's data directory) to FILE, one self-contained SQLite store "
    "file, a server store's too; the program may keep running. "
    "With --keep N, write a dated copy (casebook-YYYYMMDD-HHMMSS.sqlite3) into FOLDER and delete that "
    "program's older dated copies there beyond the N newest.",
    runBackup,
}};

}  // namespace
}  // namespace clinic_store
