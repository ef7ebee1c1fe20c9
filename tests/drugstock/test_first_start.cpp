// The first start without a store tells the command that creates it.
#include "drugstock/drugstock_tables.h"
#include "tests/support/first_start.h"

namespace {

TEST(DrugstockFirstStart, TheErrorBoxNamesTheCommandThatCreatesTheStore) {
    testsupport::expectFirstStartHints(DRUGSTOCK_STARTUP_PROBE, drugstockDecl());
}

}  // namespace
