// What must hold of a store after any kill, read straight from the store:
// casebook's patients carry the follow-up date the carry-over gives from
// their stored visits and no visit lacks its patient or its visit date;
// drugstock's drugs carry the figures a replay of their booked rows gives
// (with the program's own booking arithmetic) and no stock row is left
// between its write and its booking.
#pragma once

#include <string>
#include <vector>

namespace crashcheck {

struct Findings {
    std::vector<std::string> problems;  // empty: all holds
    long lostUnits = 0;                 // |stored - replayed| over every stock figure
    double lostAmount = 0;              // |stored - replayed| over every amount
    long halfRows = 0;                  // rows that are only partly there
    long rows = 0;                      // rows looked at
};

Findings checkCasebook(const std::string& dir);
Findings checkDrugstock(const std::string& dir);

}  // namespace crashcheck
