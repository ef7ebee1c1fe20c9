#include "tools/clinic-store/store_location.h"

#include "platform/store/database.h"

namespace storetool {

std::string connectionFile(const std::string& location) {
    return isServerLocation(location) ? store::connectionFilePath(location) : std::string();
}

std::string storeName(const std::string& location) {
    const std::string conf = connectionFile(location);
    return conf.empty() ? store::storePath(location) : "the server store of " + conf;
}

void requireDataDirectory(const std::string& location, const std::string& how) {
    const std::string conf = connectionFile(location);
    if (!conf.empty())
        throw store::Error(location + " names a server store (" + conf + "); " + how);
}

}  // namespace storetool
