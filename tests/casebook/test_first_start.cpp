// The first start without a store tells the command that creates it.
#include "casebook/casebook_tables.h"
#include "tests/support/first_start.h"

namespace {

TEST(CasebookFirstStart, TheErrorBoxNamesTheCommandThatCreatesTheStore) {
    testsupport::expectFirstStartHints(CASEBOOK_STARTUP_PROBE, casebookDecl());
}

}  // namespace
