// demo: a store to try a program on without touching the clinic's own: the
// generator's smallest store, always the same rows for the same day.
#include <ostream>

#include "tools/clinic-store/commands.h"

namespace clinic_store {
namespace {

// The demo is the generated store at scale 1 with this seed.
constexpr const char* kDemoSeed = "2007";

int runDemo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // A folder must be named: the demo never goes into a program's own data directory by default.
    if (args.size() != 2) throw UsageError{"expected a program and the folder for the demo store"};
    programNamed(args[0]);
    if (args[1].empty()) throw UsageError{"The folder must not be empty"};
    for (const Command& c : commands())
        if (c.name == "generate") return c.run({args[0], "--scale", "1", "--seed", kDemoSeed, args[1]}, out, err);
    throw UsageError{"This clinic-store has no generator"};
}

const CommandRegistration registration{{
    "demo",
    "casebook|drugstock DIR",
    "Write a demo store into DIR (new or empty): made-up patients and visits, or drugs with their stock-in and "
    "stock-out rows, to try the program on (HOME=... casebook, see the README).",
    runDemo,
}};

}  // namespace
}  // namespace clinic_store
