// Generated stores of a busy clinic, for trying the programs and measuring
// them on a realistic amount of data. The same scale, seed and day always
// give the same rows.
#pragma once

#include <cstdint>

#include "platform/store/database.h"

namespace generate {

struct Options {
    int scale = 1;           // 1: 1,000 patients, 500 drugs; 10 and 100 multiply everything
    std::uint64_t seed = 1;
    int today = 0;           // day number; follow-up dates fall around it, tomorrow included
};

// Patients and their visits, written into an empty casebook store in one
// transaction: per scale 1,000 patients and 10,000 visits. Three patients in a
// thousand are due for their follow-up tomorrow; one visit in a hundred
// carries an ultrasound thumbnail.
void casebook(store::Database& db, const store::ProgramDecl& decl, const Options& options);

// Drugs, suppliers and customers, stock-in and stock-out rows, written into an
// empty drugstock store in one transaction: per scale 500 drugs, 50 suppliers
// and customers, 10,000 stock-in and 10,000 stock-out rows, every row booked
// ("已记库存") and every drug's figures the sum of its booked rows as the
// booking rules reckon them.
void drugstock(store::Database& db, const store::ProgramDecl& decl, const Options& options);

}  // namespace generate
