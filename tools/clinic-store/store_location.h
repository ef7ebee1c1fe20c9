// Where a store is: a data directory holding the embedded SQLite store, or a
// server store named by its connection file (the file itself, or a data
// directory holding server.conf), as the store picks its backend. The tool
// asks so that its messages name the store the user means and so that the
// embedded store's file moves never touch a server's directory.
#pragma once

#include <string>

#include "platform/store/server_connection_file.h"

namespace storetool {

using store::isServerLocation;
using store::kConnectionFileName;

// The connection file of a server store's location; empty for a data
// directory of the embedded store.
std::string connectionFile(const std::string& location);

// The store as messages name it: the SQLite store file of a data directory,
// or "the server store of FILE".
std::string storeName(const std::string& location);

// Refuses an embedded store's file named where its data directory belongs:
// as a file it would be taken for a connection file.
void refuseStoreFile(const std::string& location);

// Refuses a server location for a command that builds an embedded store
// file in a data directory: the programs would open the server and never
// see that file. `how` says what to do instead.
void requireDataDirectory(const std::string& location, const std::string& how);

}  // namespace storetool
