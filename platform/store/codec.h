// The one conversion of each kind between the value a program holds and the
// value the store keeps. Every path in and out of the store goes through it:
// the rows of a table, the results of local SQL, the values a field takes.
#pragma once

#include <string>

#include "platform/store/decl.h"
#include "platform/store/value.h"

namespace store {

// The value as the store keeps it for a field: dates as 'YYYY-MM-DD',
// currency as REAL, text cut to its size in whole characters, and every
// empty value as NULL so that "empty" has one form only. A value of another
// form than the kind's (a text in a date field) is kept as it is.
Value encode(const FieldDecl& field, const Value& value);

// The value as the programs see it: dates as day numbers, currency as a
// floating value, whole floating values of integer kinds as integers (an
// expression's result). A date text that is no real day (written by another
// tool) is handed on as it is rather than lost.
Value decode(Kind kind, Value stored);

}  // namespace store
