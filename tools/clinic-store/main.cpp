// clinic-store: creates, checks and maintains the stores of the clinic's
// programs. Usage: clinic-store <command> [arguments]; "clinic-store help"
// lists the commands.
#include <iostream>
#include <string>
#include <vector>

#include "platform/store/database.h"
#include "platform/store/value.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/store_location.h"

namespace {

using clinic_store::Command;

void printHelp(std::ostream& os) {
    os << "Usage: clinic-store <command> [arguments]\n\nCommands:\n";
    for (const Command& c : clinic_store::commands())
        os << "  " << c.name << ' ' << c.usage << "\n      " << c.summary << '\n';
    os << "\nA STORE is a data directory (its store file " << store::kStoreFileName
       << "), or a server store: the path of its connection file, or a data directory holding "
       << storetool::kConnectionFileName << ".\n";
}

const Command* find(const std::string& name) {
    for (const Command& c : clinic_store::commands())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printHelp(std::cerr);
        return clinic_store::kExitUsage;
    }
    if (args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        printHelp(std::cout);
        return clinic_store::kExitOk;
    }
    const Command* command = find(args[0]);
    if (!command) {
        std::cerr << "clinic-store: unknown command '" << args[0] << "'\n\n";
        printHelp(std::cerr);
        return clinic_store::kExitUsage;
    }
    args.erase(args.begin());
    try {
        return command->run(args, std::cout, std::cerr);
    } catch (const clinic_store::UsageError& e) {
        std::cerr << "clinic-store " << command->name << ": " << e.message << "\n"
                  << "Usage: clinic-store " << command->name << ' ' << command->usage << '\n';
        return clinic_store::kExitUsage;
    } catch (const store::Error& e) {
        std::cerr << "clinic-store " << command->name << ": " << e.what() << '\n';
        return clinic_store::kExitFailed;
    } catch (const std::exception& e) {
        std::cerr << "clinic-store " << command->name << ": " << e.what() << '\n';
        return clinic_store::kExitFailed;
    }
}
