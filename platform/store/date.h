// Calendar days as day numbers: day 0 is 1899-12-30, each later day one more.
// The store keeps dates as 'YYYY-MM-DD' text; an empty date is NULL, which
// reads as day 0 but stays distinguishable from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace store {

struct Ymd {
    int year, month, day;
};

int dayNumber(int year, int month, int day);  // proleptic Gregorian
Ymd civilDate(int dayNumber);
bool validDate(int year, int month, int day);
std::string dateText(int dayNumber);  // 'YYYY-MM-DD'
// Parses 'YYYY-MM-DD' (also 'YYYY/MM/DD' and 'YYYY-M-D'); nullopt if it is no real day.
std::optional<int> parseDate(const std::string& text);
// Every text that parseDate reads as this day, 'YYYY-MM-DD' first.
std::vector<std::string> dateTexts(int dayNumber);

}  // namespace store
