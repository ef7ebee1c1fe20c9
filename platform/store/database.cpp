// The store's files: opening a data directory's store and creating one.
#include "platform/store/sqlite_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/store/collations.h"
#include "platform/store/server_connection_file.h"
#include "platform/store/sql_names.h"
#include "platform/store/statements.h"
#include "platform/store/table_sql.h"

namespace store {

using namespace detail;

namespace {

constexpr int kDefaultBusyTimeoutMs = 5000;

bool fileExists(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

std::string storePath(const std::string& dir) {
    if (!dir.empty() && dir.back() == '/') return dir + kStoreFileName;
    return dir + "/" + kStoreFileName;
}

std::string readOnlyMessage(const std::string& dir) {
    // A server store is named by its connection file; there, who may write
    // is the server's login, not this computer's user.
    const std::string store = isServerLocation(dir)
                                  ? "The store on the database server named in " + connectionFilePath(dir) +
                                        " cannot be written (this login may only read it)"
                                  : "The store " + storePath(dir) + " cannot be written (this user may only read it)";
    return store + ": the records can be read, but no change can be saved.";
}

SqliteDatabase::SqliteDatabase(std::string dir, sqlite3* db)
    : dir_(std::move(dir)), db_(db), statements_(std::make_unique<Statements>(db)) {}

SqliteDatabase::~SqliteDatabase() {
    if (depth_ > 0 && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const std::string& dir, Access access) {
    struct stat st {};
    if (!fileExists(dir, st) || !S_ISDIR(st.st_mode)) throw Error("Data directory not found: " + dir);
    if (::access(dir.c_str(), R_OK | X_OK) != 0)
        throw Error("Data directory cannot be read: " + dir + " (" + std::strerror(errno) + ")");
    const std::string path = storePath(dir);
    if (!fileExists(path, st)) {
        if (errno == EACCES) throw Error("Store file cannot be read: " + path);
        throw Error("Store file not found: " + path);
    }
    if (!S_ISREG(st.st_mode)) throw Error(path + " is not a database");
    // SQLite takes an empty file for an empty database and would write to it;
    // a store always has its tables, so an empty file is no store.
    if (st.st_size == 0) throw Error(path + " is not a database");
    if (::access(path.c_str(), R_OK) != 0) throw Error("Store file cannot be read: " + path);

    sqlite3* raw = nullptr;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        throw Error("Cannot open store file " + path + ": " + msg);
    }
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase(dir, raw));
    sqlite3_extended_result_codes(raw, 1);
    db->setBusyTimeout(kDefaultBusyTimeoutMs);
    registerCollations(raw);

    // Reading the schema proves the file is a database before anything is
    // written to it (the journal setting below writes its header).
    rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const int primary = rc & 0xFF;
        if (primary == SQLITE_NOTADB) throw Error(path + " is not a database");
        if (primary == SQLITE_CORRUPT) throw Error(path + " is damaged: " + sqlite3_errmsg(raw));
        fail(raw, rc, "Cannot read store file " + path);
    }
    // The file that was opened, to tell later whether the directory still
    // holds it. Taken after the first read: by then SQLite has the file open.
    if (::stat(path.c_str(), &st) != 0) throw Error("Store file not found: " + path);
    db->device_ = static_cast<std::uint64_t>(st.st_dev);
    db->inode_ = static_cast<std::uint64_t>(st.st_ino);
    // SQLite opens a file it may not write for reading only.
    db->readOnly_ = sqlite3_db_readonly(raw, "main") != 0;
    if (!db->readOnly_) {
        db->query("PRAGMA journal_mode=WAL", {});
        db->query("PRAGMA synchronous=FULL", {});
    }
    return db;
}

void SqliteDatabase::create(const std::string& dir, const ProgramDecl& decl) {
    const std::string path = storePath(dir);
    struct stat st {};
    if (fileExists(path, st)) throw Error("A store already exists: " + path);

    // Make the directory and any missing parent; those we make are the
    // owner's only, since they hold health records.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (fileExists(part, st)) {
            if (!S_ISDIR(st.st_mode)) throw Error("Not a directory: " + part);
            continue;
        }
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Error("Cannot create directory " + part + ": " + std::strerror(errno));
    }

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) throw Error("A store already exists: " + path);
        throw Error("Cannot create store file " + path + ": " + std::strerror(errno));
    }
    ::fchmod(fd, 0600);
    ::close(fd);

    auto removeCreated = [&path] {
        ::unlink(path.c_str());
        ::unlink((path + "-wal").c_str());
        ::unlink((path + "-shm").c_str());
        ::unlink((path + "-journal").c_str());
    };
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        removeCreated();
        throw Error("Cannot create store file " + path + ": " + msg);
    }
    std::string sql = "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;";
    for (const auto& t : decl.tables) {
        sql += "CREATE TABLE " + quoteIdent(t.sqlName()) + " (";
        for (std::size_t i = 0; i < t.fields.size(); ++i) {
            const auto& f = t.fields[i];
            if (i) sql += ", ";
            sql += quoteIdent(f.name) + " " + sqlType(f.kind);
            if (f.kind == Kind::AutoInc) sql += " PRIMARY KEY AUTOINCREMENT";
        }
        sql += ");";
        for (const auto& idx : t.indexes) sql += createIndexSql(t, idx) + ";";
        for (const auto& idx : t.speedIndexes) sql += createIndexSql(t, idx) + ";";
    }
    sql += "COMMIT;";
    char* err = nullptr;
    rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        sqlite3_close_v2(raw);
        removeCreated();
        throw Error("Cannot create the tables in " + path + ": " + msg);
    }
    sqlite3_close_v2(raw);
}

}  // namespace store
