// Kills a day of work at the windows and proves the store came through:
//     crash_harness [KILLS] [--timed] [--seed S]
//     crash_harness --check casebook|drugstock DIR   (the checks alone)
// Each kill runs one program's day-of-work child over that program's store
// and kills it with SIGKILL: half of the kills just before the n-th write
// or sync the store makes, half at a random point (the n-th store operation
// of any kind, or with --timed a random moment of the day by the clock).
// After every kill the store tool's check must pass, the store's figures
// must equal a replay of its rows, no row may be half there, and the
// program must start again on the store. Prints the figures at the end;
// exits 1 when anything failed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "casebook/casebook_tables.h"
#include "drugstock/drugstock_tables.h"
#include "platform/store/database.h"
#include "tests/crash/store_invariants.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Program {
    const char* name;
    const char* child;
    const char* probe;
    const store::ProgramDecl& (*decl)();
    crashcheck::Findings (*check)(const std::string&);
};

const Program kPrograms[] = {
    {"casebook", CRASH_DAY_CASEBOOK, CASEBOOK_STARTUP_PROBE, casebookDecl, crashcheck::checkCasebook},
    {"drugstock", CRASH_DAY_DRUGSTOCK, DRUGSTOCK_STARTUP_PROBE, drugstockDecl, crashcheck::checkDrugstock},
};

// A guard against a child that never ends, not a measure of anything.
constexpr auto kChildLimit = std::chrono::seconds(120);

struct Ended {
    bool killed = false;   // we killed it
    int exitCode = -1;     // when it ended by itself
    bool hung = false;
};

pid_t spawn(const std::vector<std::string>& argv, const std::string& outFile) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
    return pid;
}

void pause(std::chrono::microseconds d) {
    timespec ts{static_cast<time_t>(d.count() / 1000000), static_cast<long>(d.count() % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Waits for the child to stop itself at its kill point (then kills it), to
// reach `killAt` (then kills it), or to end on its own.
Ended waitAndKill(pid_t pid, std::optional<Clock::time_point> killAt) {
    const auto limit = Clock::now() + kChildLimit;
    Ended e;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WUNTRACED | WNOHANG);
        if (r == pid && WIFSTOPPED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            e.killed = true;
            return e;
        }
        if (r == pid) {
            e.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return e;
        }
        const auto now = Clock::now();
        if ((killAt && now >= *killAt) || now >= limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            e.killed = true;
            e.hung = now >= limit;
            return e;
        }
        pause(std::chrono::microseconds(200));
    }
}

std::string slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Calibration {
    long writes = 0, ops = 0;
    Clock::duration length{};
};

struct Totals {
    long kills = 0, survived = 0, endedFirst = 0, lostUnits = 0, halfRows = 0, rows = 0;
    double lostAmount = 0;
    long byMode[3] = {0, 0, 0};
};

std::string runCheck(const Program& p, const std::string& dir, crashcheck::Findings& f) {
    std::string failures;
    const std::string out = dir + ".check.txt";
    pid_t pid = spawn({CLINIC_STORE_TOOL, "check", p.name, dir}, out);
    Ended e = waitAndKill(pid, std::nullopt);
    if (e.exitCode != 0) failures += "store check failed: " + slurp(out);
    try {
        f = p.check(dir);
        for (const auto& problem : f.problems) failures += problem + "\n";
    } catch (const std::exception& ex) {
        failures += std::string("store unreadable: ") + ex.what() + "\n";
    }
    pid = spawn({p.probe, dir}, out);
    e = waitAndKill(pid, std::nullopt);
    const std::string said = slurp(out);
    if (e.exitCode != 0 || said.find("window\t") == std::string::npos)
        failures += "the program does not start again: " + said;
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    long kills = 30;
    bool timed = false;
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check" && i + 2 < argc) {
            // The checks alone, on a store left by an earlier run.
            for (const Program& p : kPrograms) {
                if (p.name != std::string(argv[i + 1])) continue;
                crashcheck::Findings f;
                const std::string failed = runCheck(p, argv[i + 2], f);
                std::printf("%s", failed.empty() ? "ok\n" : failed.c_str());
                return failed.empty() ? 0 : 1;
            }
            return 2;
        }
        if (a == "--timed") timed = true;
        else if (a == "--seed" && i + 1 < argc) seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else kills = std::strtol(argv[i], nullptr, 10);
    }
    std::printf("crash harness: %ld kills, seed %u, random points %s\n", kills, seed,
                timed ? "by the clock" : "by store operation");
    std::fflush(stdout);

    char pattern[] = "/tmp/clinic-crash-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    const std::string work = pattern;
    std::mt19937 rng(seed);
    const auto started = Clock::now();

    // One day of each program run to its end, to know how much it writes.
    Calibration cal[2];
    for (int p = 0; p < 2; ++p) {
        const std::string dir = work + "/calibrate-" + kPrograms[p].name;
        store::Database::create(dir, kPrograms[p].decl());
        const auto t0 = Clock::now();
        const pid_t pid = spawn({kPrograms[p].child, dir, std::to_string(seed)}, dir + ".out");
        const Ended e = waitAndKill(pid, std::nullopt);
        cal[p].length = Clock::now() - t0;
        const std::string out = slurp(dir + ".out");
        const auto at = out.find("counts\t");
        if (e.exitCode != 0 || at == std::string::npos) {
            std::fprintf(stderr, "%s: the day of work did not finish:\n%s\n", kPrograms[p].name, out.c_str());
            return 1;
        }
        std::sscanf(out.c_str() + at, "counts\t%ld\t%ld", &cal[p].writes, &cal[p].ops);
        crashcheck::Findings f;
        const std::string failed = runCheck(kPrograms[p], dir, f);
        if (!failed.empty()) {
            std::fprintf(stderr, "%s: a whole day already fails the checks:\n%s\n", kPrograms[p].name, failed.c_str());
            return 1;
        }
        std::printf("%s: one day makes %ld writes and syncs, %ld store operations, in %lld ms\n",
                    kPrograms[p].name, cal[p].writes, cal[p].ops,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(cal[p].length).count()));
        std::fflush(stdout);
    }

    // Each program works on one store that lives through many kills, so
    // that every child also starts on a store its predecessor left behind.
    constexpr long kDaysPerStore = 40;
    Totals t;
    std::vector<std::string> failures;
    std::string dirs[2];
    // A day that ends before its kill point is checked too, and another is run.
    for (long k = 0; t.kills < kills && k < 3 * kills; ++k) {
        const int p = static_cast<int>(k % 2);
        const int mode = static_cast<int>((k / 2) % 2);  // 0: n-th write or sync, 1: random point
        if (k / 2 % kDaysPerStore == 0) {
            dirs[p] = work + "/" + kPrograms[p].name + "-" + std::to_string(k);
            store::Database::create(dirs[p], kPrograms[p].decl());
        }
        const std::string& dir = dirs[p];
        const unsigned daySeed = seed + static_cast<unsigned>(k) + 1;
        std::vector<std::string> args = {kPrograms[p].child, dir, std::to_string(daySeed)};
        std::optional<Clock::time_point> killAt;
        std::string where;
        if (mode == 0) {
            const long n = 1 + static_cast<long>(rng() % static_cast<unsigned long>(cal[p].writes));
            args.insert(args.end(), {"writes", std::to_string(n)});
            where = "before write or sync " + std::to_string(n);
        } else if (!timed) {
            const long n = 1 + static_cast<long>(rng() % static_cast<unsigned long>(cal[p].ops));
            args.insert(args.end(), {"ops", std::to_string(n)});
            where = "before store operation " + std::to_string(n);
        } else {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(cal[p].length).count();
            const auto after = std::chrono::microseconds(static_cast<long long>(rng() % static_cast<unsigned long long>(us)));
            where = "after " + std::to_string(after.count()) + " us";
            killAt = Clock::now() + after;
        }
        const pid_t pid = spawn(args, dir + ".out");
        const Ended e = waitAndKill(pid, killAt);
        if (e.hung) failures.push_back(std::string(kPrograms[p].name) + " day " + std::to_string(daySeed) + " hung");
        if (!e.killed) {
            ++t.endedFirst;
            if (e.exitCode != 0)
                failures.push_back(std::string(kPrograms[p].name) + " day " + std::to_string(daySeed) +
                                   " failed on its own: " + slurp(dir + ".out"));
        } else {
            ++t.kills;
            ++t.byMode[timed && mode == 1 ? 2 : mode];
        }
        crashcheck::Findings f;
        const std::string failed = runCheck(kPrograms[p], dir, f);
        t.lostUnits += f.lostUnits;
        t.lostAmount += f.lostAmount;
        t.halfRows += f.halfRows;
        t.rows += f.rows;
        if (failed.empty()) {
            if (e.killed) ++t.survived;
        } else {
            const std::string kept = work + "/failed-" + std::to_string(k);
            fs::copy(dir, kept, fs::copy_options::recursive);
            failures.push_back(std::string(kPrograms[p].name) + " killed " + where + " (day " +
                               std::to_string(daySeed) + ", store kept in " + kept + "):\n" + failed);
            // Go on from a fresh store; the damaged one would fail every later check.
            dirs[p] = work + "/" + kPrograms[p].name + "-fresh-" + std::to_string(k);
            store::Database::create(dirs[p], kPrograms[p].decl());
        }
        if ((k + 1) % 50 == 0) {
            std::printf("  %ld runs, %ld kills, %zu failures\n", k + 1, t.kills, failures.size());
            std::fflush(stdout);
        }
    }

    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    std::printf("kills survived: %ld of %ld (at the n-th write or sync %ld, at a random store operation %ld, "
                "at a random moment %ld); days that ended before their kill point: %ld\n",
                t.survived, t.kills, t.byMode[0], t.byMode[1], t.byMode[2], t.endedFirst);
    std::printf("lost units: %ld, lost amounts: %g, half-written rows: %ld (rows checked: %ld), %lld s\n",
                t.lostUnits, t.lostAmount, t.halfRows, t.rows, static_cast<long long>(secs));
    for (const auto& fl : failures) std::printf("FAILED: %s\n", fl.c_str());
    if (t.kills < kills) failures.push_back("too few days reached their kill point");
    if (failures.empty()) fs::remove_all(work);
    else std::printf("the failing stores are kept under %s\n", work.c_str());
    return failures.empty() ? 0 : 1;
}
