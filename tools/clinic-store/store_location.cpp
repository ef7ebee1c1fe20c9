/*
 * Turns a location into the names that messages show and refuses locations a command cannot use.
 * An empty result from connectionFile stands for the embedded store, and both storeName and
 * requireDataDirectory branch on it.
 */
#include "tools/clinic-store/store_location.h"

#include <cstring>
#include <fstream>

#include "platform/store/database.h"

namespace storetool {

std::string connectionFile(const std::string& location) {
    return isServerLocation(location) ? store::connectionFilePath(location) : std::string();
}

std::string storeName(const std::string& location) {
    const std::string conf = connectionFile(location);
    return conf.empty() ? store::storePath(location) : "the server store of " + conf;
}

void refuseStoreFile(const std::string& location) {
    static constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: the file's first 16 bytes
    std::ifstream in(location, std::ios::binary);
    char head[sizeof kHeader] = {};
    // A missing file, or one shorter than 16 bytes, fails the read and so passes without an error
    // here.
    if (in.read(head, sizeof head) && std::memcmp(head, kHeader, sizeof kHeader) == 0)
        throw store::Error(location + " is a store file; name the data directory that holds it");
}

void requireDataDirectory(const std::string& location, const std::string& how) {
    const std::string conf = connectionFile(location);
    if (!conf.empty())
        throw store::Error(location + " names a server store (" + conf + "); " + how);
}

}  // namespace storetool
