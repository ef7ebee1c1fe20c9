#include "tools/clinic-store/store_location.h"

#include <sys/stat.h>

#include "platform/store/database.h"

namespace storetool {

std::string connectionFile(const std::string& location) {
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode)) return location;
    if (!S_ISDIR(st.st_mode)) return {};
    const std::string inside =
        location + (!location.empty() && location.back() == '/' ? "" : "/") + kConnectionFileName;
    return ::stat(inside.c_str(), &st) == 0 ? inside : std::string();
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
