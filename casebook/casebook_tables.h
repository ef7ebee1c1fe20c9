// The records program's tables: the patient table and the visit table with
// the index that links a patient's visits to it.
#pragma once

#include "platform/store/decl.h"

const store::ProgramDecl& casebookDecl();
