#include "platform/store/date.h"

#include <cstdio>

namespace store {
namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar (era arithmetic,
// valid for every year the programs can meet).
long long daysFromEpoch(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

constexpr long long kEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads 1..maxDigits digits at `pos`; false when there is none.
bool readNumber(const std::string& s, std::size_t& pos, std::size_t maxDigits, int& out) {
    std::size_t n = 0;
    int v = 0;
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        v = v * 10 + (s[pos] - '0');
        ++pos, ++n;
    }
    out = v;
    return n > 0;
}

}  // namespace

int dayNumber(int year, int month, int day) {
    return static_cast<int>(daysFromEpoch(year, static_cast<unsigned>(month),
                                          static_cast<unsigned>(day)) +
                            kEpochDay);
}

Ymd civilDate(int dayNumber) {
    long long z = static_cast<long long>(dayNumber) - kEpochDay + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

bool validDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month);
}

std::string dateText(int dayNumber) {
    const Ymd d = civilDate(dayNumber);
    if (d.year < 0 || d.year > 9999) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
        return buf;
    }
    // Every grid cell and field of a date is written so: without printf's
    // format parsing.
    std::string out = "0000-00-00";
    for (int i = 3, y = d.year; i >= 0; --i, y /= 10) out[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
    out[5] = static_cast<char>('0' + d.month / 10);
    out[6] = static_cast<char>('0' + d.month % 10);
    out[8] = static_cast<char>('0' + d.day / 10);
    out[9] = static_cast<char>('0' + d.day % 10);
    return out;
}

std::vector<std::string> dateTexts(int dayNumber) {
    const Ymd d = civilDate(dayNumber);
    if (d.year < 1 || d.year > 9999) return {};
    auto forms = [](int n) {
        std::vector<std::string> out;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d", n);
        out.push_back(buf);
        if (n < 10) out.push_back(std::to_string(n));
        return out;
    };
    char year[8];
    std::snprintf(year, sizeof year, "%04d", d.year);
    std::vector<std::string> out;
    for (const char sep : {'-', '/'})
        for (const std::string& m : forms(d.month))
            for (const std::string& day : forms(d.day)) out.push_back(year + (sep + m) + (sep + day));
    return out;
}

std::optional<int> parseDate(const std::string& text) {
    std::size_t pos = 0;
    int y = 0, m = 0, d = 0;
    if (!readNumber(text, pos, 4, y) || pos != 4) return std::nullopt;
    if (pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return std::nullopt;
    const char sep = text[pos++];
    if (!readNumber(text, pos, 2, m)) return std::nullopt;
    if (pos >= text.size() || text[pos] != sep) return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 2, d) || pos != text.size()) return std::nullopt;
    if (!validDate(y, m, d)) return std::nullopt;
    return dayNumber(y, m, d);
}

}  // namespace store
