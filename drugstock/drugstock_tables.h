// The drug stock program's tables: drugs, suppliers and customers, stock-in
// and stock-out rows with the indexes that link them to their drug.
#pragma once

#include "platform/store/decl.h"

const store::ProgramDecl& drugstockDecl();
