// One PC of two booking into the same drug at the same time:
//     two_pc_booker DIR PC ROUNDS
// The booking rules over the store at DIR, its tables linked as the window
// links them, standing on the store's one drug. Prints "ready" once the
// tables are open. Each round waits for SIGUSR1, so that both PCs start it
// together, then posts a stock-in and a stock-out row, each booked as it is
// posted, every third stock-in row edited again at once (its difference
// booked), and prints "done <round>". The rows' numbers say which PC made
// them ("P<PC>-<round>"). At the end it prints what it booked:
//     booked ROWS EDITS UNITS_IN UNITS_OUT AMOUNT_IN AMOUNT_OUT
// Exits 1 when any operation failed, saying which and why.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/store/date.h"
#include "platform/ui/seams.h"
#include "tests/drugstock/rules_alone.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DIR PC ROUNDS\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::string pc = argv[2];
    const int rounds = std::atoi(argv[3]);
    const int today = store::dayNumber(2026, 12, 20);
    ui::seams().today = [today] { return today; };
    ui::seams().shortDate = [](int) { return QStringLiteral("2026-12-20"); };
    std::uint64_t seed = std::strtoull(argv[2], nullptr, 10) * 1000003;
    ui::seams().randomSeed = [&seed] { return seed++; };

    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    sigprocmask(SIG_BLOCK, &go, nullptr);

    std::string step = "opening the store";
    try {
        dstest::RulesAlone pcTables(dir);
        data::Table& in = *pcTables.stockIn;
        data::Table& out = *pcTables.stockOut;
        std::printf("ready\n");
        std::fflush(stdout);

        // Quarters, so that every amount is exact in binary and the totals
        // must match to the bit.
        static const double prices[] = {0.25, 0.5, 1.25, 2, 3.75, 10.5, 7};
        long rows = 0, edits = 0, unitsIn = 0, unitsOut = 0;
        double amountIn = 0, amountOut = 0;
        for (int i = 0; i < rounds; ++i) {
            int sig = 0;
            sigwait(&go, &sig);
            const std::string number = "P" + pc + "-" + std::to_string(i);
            const int q = 1 + (i * 7 + std::atoi(pc.c_str())) % 13;
            const double p = prices[i % 7];
            step = "stock-in " + number;
            in.insert();
            in.fieldByName("Rkdbianhao").setAsString(number);
            in.fieldByName("Rkshuliang").setAsInteger(q);
            in.fieldByName("Rkdanjia").setAsFloat(p);
            in.post();
            ++rows;
            unitsIn += q;
            amountIn += q * p;
            if (i % 3 == 0) {
                step = "edit of stock-in " + number;
                in.edit();
                in.fieldByName("Rkshuliang").setAsInteger(q + 2);
                in.post();
                ++edits;
                unitsIn += 2;
                amountIn += 2 * p;
            }
            step = "stock-out " + number;
            out.insert();
            out.fieldByName("Ckdbianhao").setAsString(number);
            out.fieldByName("Ckshuliang").setAsInteger(q);
            out.fieldByName("Ckdanjia").setAsFloat(p * 2);
            out.post();
            ++rows;
            unitsOut += q;
            amountOut += q * p * 2;
            std::printf("done %d\n", i);
            std::fflush(stdout);
        }
        std::printf("booked %ld %ld %ld %ld %.17g %.17g\n", rows, edits, unitsIn, unitsOut, amountIn, amountOut);
        return 0;
    } catch (const std::exception& e) {
        std::printf("failed at %s: %s\n", step.c_str(), e.what());
        return 1;
    }
}
