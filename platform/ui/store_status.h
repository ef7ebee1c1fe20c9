// What a program shows about its store beyond the errors of single
// operations: a store this user may only read is told once at start, and a
// wait for another program's lock shows the busy cursor and, when it lasts,
// a line in the window that says what is waited for.
#pragma once

#include <QString>

namespace store {
class Database;
}

namespace ui {

// The object name of the line that shows a lasting wait (for tests).
inline constexpr const char* kStoreWaitStatusName = "StoreWaitStatus";
// A wait shorter than this shows only the busy cursor.
inline constexpr int kStoreWaitStatusAfterMs = 300;

// Called once when a program has opened its store: says so when the store
// can only be read, and shows the store's lock waits from now on.
void watchStore(store::Database& db);

// The text of the wait line after `waitedMs` of at most `timeoutMs`.
QString storeWaitText(int waitedMs, int timeoutMs);

}  // namespace ui
