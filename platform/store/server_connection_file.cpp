#include "platform/store/server_connection_file.h"

#include <libpq-fe.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/store/value.h"

namespace store {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

constexpr const char* kPasswordsBelongElsewhere =
    "passwords belong in ~/.pgpass or a service file, never in the connection file";

// Whether a connection string libpq cannot read may hold a password: a
// password keyword, or a URI with user:password@. libpq's reason repeats
// parts of the text, the password among them.
bool mayHoldPassword(const std::string& conninfo) {
    std::string lower = conninfo;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("password") != std::string::npos) return true;
    const std::size_t scheme = conninfo.find("://");
    const std::size_t at = conninfo.rfind('@');
    return scheme != std::string::npos && at != std::string::npos && at > scheme &&
           conninfo.find(':', scheme + 3) < at;
}

// What libpq makes of a connection string; Error with its reason when it
// is none.
ConnectionOptions parse(const std::string& conninfo, const std::string& file) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
    if (!opts) {
        std::string why = err ? trimmed(err) : "out of memory";
        PQfreemem(err);
        if (mayHoldPassword(conninfo))
            throw Error("The connection file " + file + " holds no valid connection string, and a password; " +
                        kPasswordsBelongElsewhere);
        throw Error("The connection file " + file + " holds no valid connection string: " + why);
    }
    ConnectionOptions out;
    for (const PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val) out.emplace_back(o->keyword, o->val);
    PQconninfoFree(opts);
    return out;
}

const std::string* find(const ConnectionOptions& opts, const char* keyword) {
    for (const auto& [k, v] : opts)
        if (k == keyword) return &v;
    return nullptr;
}

}  // namespace

// An embedded store's own file named where its directory belongs is no
// connection file: the embedded store then says what is wrong.
bool isSqliteFile(const std::string& path) {
    static constexpr char kHeader[] = "SQLite format 3";  // and its NUL
    char head[sizeof kHeader] = {};
    std::ifstream in(path, std::ios::binary);
    return in.read(head, sizeof head) && std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

bool isServerLocation(const std::string& location) {
    if (isRegularFile(location)) return !isSqliteFile(location);
    return isDirectory(location) && isRegularFile(location + "/" + kConnectionFileName);
}

std::string connectionFilePath(const std::string& location) {
    if (isDirectory(location)) {
        if (!location.empty() && location.back() == '/') return location + kConnectionFileName;
        return location + "/" + kConnectionFileName;
    }
    return location;
}

bool isLocalHost(const std::string& hosts) {
    std::stringstream list(hosts);
    std::string host;
    bool any = false;
    while (std::getline(list, host, ',')) {
        host = trimmed(host);
        any = true;
        if (host.empty() || host.front() == '/' || host.front() == '@') continue;  // a Unix socket
        if (host == "localhost" || host == "127.0.0.1" || host == "::1") continue;
        return false;
    }
    return any || hosts.empty();
}

ConnectionOptions connectionOptions(const std::string& text, const std::string& file) {
    std::string conninfo;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        conninfo += (conninfo.empty() ? "" : " ") + line;
    }
    if (conninfo.empty()) throw Error("The connection file " + file + " names no server");
    // A single word is the name of a service in the libpq service file.
    const bool uri = conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
    if (!uri && conninfo.find('=') == std::string::npos && conninfo.find(' ') == std::string::npos)
        conninfo = "service=" + conninfo;
    ConnectionOptions opts = parse(conninfo, file);

    // The passphrase of a client key (sslpassword) is a password as well.
    if (find(opts, "password") || find(opts, "sslpassword"))
        throw Error("The connection file " + file + " holds a password; " + kPasswordsBelongElsewhere);
    // Where a service (or the environment) names the host, the store holds
    // libpq's choice to the same rule before it connects.
    const std::string* host = find(opts, "host");
    const std::string* hostaddr = find(opts, "hostaddr");
    const bool service = find(opts, "service") != nullptr;
    const bool local = (!host || isLocalHost(*host)) && (!hostaddr || isLocalHost(*hostaddr));
    const bool named = host || hostaddr || !service;
    if (named && !local) {
        const std::string* mode = find(opts, "sslmode");
        if (!mode) {
            opts.emplace_back("sslmode", "require");
        } else if (*mode != "require" && *mode != "verify-ca" && *mode != "verify-full") {
            throw Error("The connection file " + file + " sets sslmode=" + *mode + " for the server " +
                        (host ? *host : *hostaddr) +
                        ", which is not this computer: the connection must be encrypted (sslmode=require, "
                        "verify-ca or verify-full)");
        }
    }
    // Never hang on a server gone away.
    for (const auto& [keyword, value] : {std::pair<const char*, const char*>{"connect_timeout", "10"},
                                         {"keepalives", "1"},
                                         {"keepalives_idle", "30"},
                                         {"keepalives_interval", "10"},
                                         {"keepalives_count", "3"},
                                         {"tcp_user_timeout", "30000"}})
        if (!find(opts, keyword)) opts.emplace_back(keyword, value);
    if (!find(opts, "application_name")) opts.emplace_back("application_name", "clinic");
    return opts;
}

ConnectionOptions readConnectionFile(const std::string& location) {
    const std::string file = connectionFilePath(location);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("The connection file " + file + " cannot be read: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw Error("The connection file " + file + " cannot be read");
    return connectionOptions(text.str(), file);
}

}  // namespace store
