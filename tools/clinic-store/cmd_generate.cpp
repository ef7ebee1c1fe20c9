// generate: fills a new (or an empty) store with the rows of a busy clinic,
// for trying the programs and for the benchmarks. A store that holds any row
// is never touched.
#include <ctime>
#include <memory>
#include <ostream>

#include "platform/store/database.h"
#include "platform/store/date.h"
#include "tools/clinic-store/commands.h"
#include "tools/clinic-store/generate.h"
#include "tools/clinic-store/store_location.h"
#include "tools/clinic-store/target_store.h"

namespace clinic_store {
namespace {

constexpr int kMaxScale = 1000;

int localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return store::dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::uint64_t parseNumber(const std::string& text, const std::string& what) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError{what + " must be a whole number, not '" + text + "'"};
    return std::stoull(text);
}

struct Arguments {
    const store::ProgramDecl* program = nullptr;
    generate::Options options;
    std::string dir;
};

Arguments parse(const std::vector<std::string>& args) {
    Arguments a;
    a.options.today = localToday();
    bool scaleGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
            return args[++i];
        };
        if (arg == "--scale") {
            const std::uint64_t scale = parseNumber(value(), "The scale");
            if (scale < 1 || scale > kMaxScale)
                throw UsageError{"The scale must be from 1 to " + std::to_string(kMaxScale)};
            a.options.scale = static_cast<int>(scale);
            scaleGiven = true;
        } else if (arg == "--seed") {
            a.options.seed = parseNumber(value(), "The seed");
        } else if (arg == "--today") {
            const auto day = store::parseDate(value());
            if (!day) throw UsageError{"--today takes a date YYYY-MM-DD, not '" + args[i] + "'"};
            a.options.today = *day;
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError{"Unknown option " + arg};
        } else if (!a.program) {
            a.program = &programNamed(arg);
        } else if (a.dir.empty()) {
            if (arg.empty()) throw UsageError{"The data directory must not be empty"};
            a.dir = arg;
        } else {
            throw UsageError{"Too many arguments"};
        }
    }
    if (!a.program) throw UsageError{"expected a program"};
    if (!scaleGiven) throw UsageError{"expected --scale"};
    if (a.dir.empty()) throw UsageError{"expected a directory"};
    return a;
}

int runGenerate(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
    const Arguments a = parse(args);
    storetool::refuseStoreFile(a.dir);
    // A new store, or an existing one of the program whose tables hold no row.
    storetool::TargetStore target(*a.program, a.dir);
    if (storetool::holdsRows(target.db(), *a.program))
        throw store::Error("The store " + storetool::storeName(a.dir) +
                           " already holds data; generate only fills a new or empty store");
    if (a.program->program == "casebook") generate::casebook(target.db(), *a.program, a.options);
    else generate::drugstock(target.db(), *a.program, a.options);
    target.keep();
    out << "Generated the " << a.program->program << " store " << storetool::storeName(a.dir) << " at scale "
        << a.options.scale << " (seed " << a.options.seed << ", today " << store::dateText(a.options.today)
        << ")\n";
    return kExitOk;
}

const CommandRegistration registration{{
    "generate",
    "casebook|drugstock --scale N [--seed S] [--today YYYY-MM-DD] STORE",
    "Fill a new or empty store at STORE with generated rows: per scale 1,000 patients and 10,000 visits, or 500 "
    "drugs with 10,000 stock-in and 10,000 stock-out rows (same seed and day, same rows).",
    runGenerate,
}};

}  // namespace
}  // namespace clinic_store
