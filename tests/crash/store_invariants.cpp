/*
 * Reads a store back after a day of work and tests whether its derived figures still agree with
 * the rows they come from. Each of the two checks opens the store, loads the parent rows first,
 * runs through the dependent rows to work out what the parents should hold, and then compares.
 * Disagreements are collected as text and counts in Findings, so one bad row does not hide the
 * next. An exception from opening or querying is not caught here and reaches the caller.
 */
#include "tests/crash/store_invariants.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "drugstock/Unitcrk.h"
#include "drugstock/Unitcrk_booking.h"
#include "platform/store/database.h"
#include "platform/store/date.h"

namespace crashcheck {
namespace {

// Brings a date to a day number, whether it is stored as an integer or as text. Null and text that
// does not parse both come back empty, so callers cannot tell them apart.
std::optional<std::int64_t> dayOf(const store::Value& v) {
    if (v.isNull()) return std::nullopt;
    if (v.isInt()) return v.asInt();
    const auto d = store::parseDate(v.asText());
    if (!d) return std::nullopt;
    return *d;
}

std::string text(const store::Value& v) { return v.isNull() ? std::string() : v.asText(); }
// Null reads as 0, so a missing number takes part in the sums and comparisons without a special
// case.
std::int64_t integer(const store::Value& v) { return v.isNull() ? 0 : v.asInt(); }
// An amount may come back as an integer as well as a float, so both are accepted.
double money(const store::Value& v) {
    if (v.isNull()) return 0;
    return v.isInt() ? static_cast<double>(v.asInt()) : v.asFloat();
}

}  // namespace

Findings checkCasebook(const std::string& dir) {
    Findings f;
    auto db = store::Database::open(dir);
    std::map<std::int64_t, std::optional<std::int64_t>> patientDate;
    for (const auto& r : db->query("SELECT Id, Fzyysj, Czrq FROM bingren", {}).rows) {
        ++f.rows;
        patientDate[r[0].asInt()] = dayOf(r[1]);
        if (r[2].isNull()) {
            ++f.halfRows;
            f.problems.push_back("patient " + std::to_string(r[0].asInt()) + " has no first-visit date");
        }
    }
    std::map<std::int64_t, std::optional<std::int64_t>> latestVisit;
    for (const auto& r : db->query("SELECT Id, Brid, Fzyysj, Lzrq, Xbs FROM binglitw", {}).rows) {
        ++f.rows;
        const std::int64_t id = r[0].asInt(), brid = integer(r[1]);
        // rfind with position 0 matches only at the start, so this asks whether Xbs begins with
        // that heading. A null Brid has become 0 and fails unless a patient 0 exists.
        if (!patientDate.count(brid) || r[3].isNull() || text(r[4]).rfind("现病史：", 0) != 0) {
            ++f.halfRows;
            f.problems.push_back("visit " + std::to_string(id) + " is only partly there");
        }
        auto& latest = latestVisit[brid];
        const auto d = dayOf(r[2]);
        // Undated visits never replace a date: days 10, none and 12 give 12.
        if (d && (!latest || *d > *latest)) latest = d;
    }
    for (const auto& [id, stored] : patientDate) {
        const auto it = latestVisit.find(id);
        // A patient without visits and one whose visits are all undated both expect an empty date.
        const std::optional<std::int64_t> expected = it == latestVisit.end() ? std::nullopt : it->second;
        // Two empty optionals are equal, and an empty one differs from every day, so a date left
        // without a visit behind it is reported too.
        if (stored != expected)
            f.problems.push_back("patient " + std::to_string(id) + " follow-up date " +
                                 (stored ? std::to_string(*stored) : "empty") + ", its visits give " +
                                 (expected ? std::to_string(*expected) : "empty"));
    }
    return f;
}

Findings checkDrugstock(const std::string& dir) {
    Findings f;
    auto db = store::Database::open(dir);
    struct Figures {
        std::int32_t kucun = 0, rukuzs = 0, chukuzs = 0;
        double rukuzje = 0, chukuzje = 0;
    };
    std::map<std::string, Figures> replay;
    std::map<std::string, store::Row> stored;
    for (const auto& r : db->query("SELECT Bianma, Kucun, Rukuzs, Chukuzs, Rukuzje, Chukuzje, Pjrkj, Pjckj "
                                   "FROM kucun", {}).rows) {
        ++f.rows;
        stored[text(r[0])] = r;
        // Creates a zeroed entry, so a drug without booked rows is still compared, against zeros.
        // The keys also serve as the list of known drugs for the rows below.
        replay[text(r[0])];
    }
    const struct {
        const char* sql;
        bool outgoing;
    } sides[] = {
        {"SELECT rowid, Bianma, Rkshuliang, Rkdanjia, Rkbz FROM ruku ORDER BY rowid", false},
        {"SELECT rowid, Bianma, Ckshuliang, Ckdanjia, Ckbz FROM chuku ORDER BY rowid", true},
    };
    for (const auto& side : sides) {
        for (const auto& r : db->query(side.sql, {}).rows) {
            ++f.rows;
            const std::string code = text(r[1]), remark = text(r[4]);
            const std::string what = std::string(side.outgoing ? "stock-out " : "stock-in ") +
                                     std::to_string(r[0].asInt());
            // Tested with count, since operator[] would add the unknown code as a drug and have it
            // compared later.
            if (!replay.count(code)) {
                ++f.halfRows;
                f.problems.push_back(what + " belongs to no drug");
                continue;
            }
            // The booking and its mark are one operation: a stored row
            // still reading "未记库存" was written without its booking.
            if (remark == kUnbooked) {
                ++f.halfRows;
                f.problems.push_back(what + " is stored unbooked");
            }
            // Rows with any other remark leave the replay untouched.
            if (remark != kBooked) continue;
            const auto q = static_cast<std::int32_t>(integer(r[2]));
            const double p = money(r[3]);
            Figures& g = replay[code];
            if (side.outgoing) {
                g.kucun = booking::figure32(g.kucun, 0, q, "Kucun");
                g.chukuzs = booking::figure32(g.chukuzs, q, 0, "Chukuzs");
                g.chukuzje = booking::addAmount(g.chukuzje, q, p);
            } else {
                g.kucun = booking::figure32(g.kucun, q, 0, "Kucun");
                g.rukuzs = booking::figure32(g.rukuzs, q, 0, "Rukuzs");
                g.rukuzje = booking::addAmount(g.rukuzje, q, p);
            }
        }
    }
    for (const auto& [code, g] : replay) {
        const store::Row& r = stored[code];
        // Absolute values keep opposite errors from cancelling: stored 7/10/3 against replayed
        // 5/10/5 gives 2 + 0 + 2 = 4 units.
        const long units = std::labs(integer(r[1]) - g.kucun) + std::labs(integer(r[2]) - g.rukuzs) +
                           std::labs(integer(r[3]) - g.chukuzs);
        // Compared without tolerance, which relies on amounts that are exact in binary; rounded
        // prices could show a difference here.
        const double amount = std::fabs(money(r[4]) - g.rukuzje) + std::fabs(money(r[5]) - g.chukuzje);
        f.lostUnits += units;
        f.lostAmount += amount;
        if (units != 0 || amount != 0)
            f.problems.push_back("drug " + code + ": stored " + std::to_string(integer(r[1])) + "/" +
                                 std::to_string(integer(r[2])) + "/" + std::to_string(integer(r[3])) + " " +
                                 std::to_string(money(r[4])) + "/" + std::to_string(money(r[5])) +
                                 ", its booked rows give " + std::to_string(g.kucun) + "/" +
                                 std::to_string(g.rukuzs) + "/" + std::to_string(g.chukuzs) + " " +
                                 std::to_string(g.rukuzje) + "/" + std::to_string(g.chukuzje));
        // The averages are written with the figures they come from.
        if (g.rukuzs > 0 && money(r[6]) != booking::average(g.rukuzje, g.rukuzs))
            f.problems.push_back("drug " + code + ": average stock-in price does not match its totals");
        // A total of zero or less leaves the average unchecked, as there is nothing to divide by.
        if (g.chukuzs > 0 && money(r[7]) != booking::average(g.chukuzje, g.chukuzs))
            f.problems.push_back("drug " + code + ": average stock-out price does not match its totals");
    }
    return f;
}

}  // namespace crashcheck
