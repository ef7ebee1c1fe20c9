// The connection file of a server store: which files choose the server,
// and the libpq connection string such a file holds, checked against the
// store's rules before anything connects.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace store {

inline constexpr const char* kConnectionFileName = "server.conf";

// True when the location names a server store: a regular file (the
// connection file itself), or a directory holding server.conf.
bool isServerLocation(const std::string& location);
// The connection file of a server location.
std::string connectionFilePath(const std::string& location);

using ConnectionOptions = std::vector<std::pair<std::string, std::string>>;

// The libpq options of a connection file's text (`file` names it in
// messages): a connection string or a service name, on one line; lines
// beginning with # are comments, blank lines are ignored. Refuses a
// password (passwords belong in ~/.pgpass or a service file) and, for a
// host that is not this computer, an sslmode weaker than require; a
// missing sslmode then becomes require. Connection timeout and TCP
// keepalives are added where the text sets none, so that a server gone
// away is noticed instead of waited for.
ConnectionOptions connectionOptions(const std::string& text, const std::string& file);
// The same for the connection file of a location, read from disk.
ConnectionOptions readConnectionFile(const std::string& location);

// Whether a libpq host (a list of them, comma-separated) is this computer
// only: Unix socket directories, localhost, 127.0.0.1, ::1.
bool isLocalHost(const std::string& hosts);

}  // namespace store
