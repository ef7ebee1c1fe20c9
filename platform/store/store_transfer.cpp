#include "platform/store/store_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/store/sqlite_database.h"

namespace store {

namespace {

// Ends a transaction this copy began, unless it was ended already.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db), depth_(db.transactionDepth()) { db_.begin(); }
    ~Transaction() {
        if (db_.transactionDepth() > depth_) {
            try {
                db_.rollback();
            } catch (...) {
                // Rolled back by the store when its connection went.
            }
        }
    }
    void commit() { db_.commit(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& db_;
    int depth_;
};

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A working directory of one store file: removed with what SQLite leaves
// beside the file.
struct WorkDir {
    std::string path;
    explicit WorkDir(const std::string& beside) {
        std::string templ = parentOf(beside) + "/." + baseName(beside) + ".copy-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw Error("Cannot create a working directory beside " + beside + ": " + std::strerror(errno));
        path = buf.data();
    }
    ~WorkDir() {
        const std::string file = storePath(path);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((file + suffix).c_str());
        ::rmdir(path.c_str());
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
};

}  // namespace

std::vector<CopiedTable> copyTables(const ProgramDecl& decl, Database& from, Database& to) {
    if (&from == &to) throw Error("A store cannot be copied into itself");
    std::optional<Transaction> reading;
    if (!from.readOnly()) reading.emplace(from);
    Transaction writing(to);
    for (const TableDecl& t : decl.tables) {
        if (!to.keys(t, RowSelection{}).empty())
            throw Error("The target store " + to.dir() + " already holds records in table '" + t.sqlName() + "'");
    }
    std::vector<CopiedTable> copied;
    for (const TableDecl& t : decl.tables) {
        CopiedTable c{t.sqlName(), 0};
        std::int64_t highest = 0;
        from.visitKeyedRows(t, [&](std::int64_t key, const Row& row) {
            to.insertWithKey(t, key, row);
            highest = std::max(highest, key);
            ++c.rows;
        });
        to.continueNumbersAfter(t, std::max(highest, from.lastNumber(t)));
        copied.push_back(std::move(c));
    }
    writing.commit();
    return copied;
}

bool backupByCopy(const ProgramDecl& decl, Database& from, const std::string& file) {
    WorkDir work(file);
    SqliteDatabase::create(work.path, decl);
    auto copy = SqliteDatabase::open(work.path);
    copyTables(decl, from, *copy);
    copy->checkIntegrity();
    for (const TableDecl& t : decl.tables) copy->checkTable(t);
    return copy->backupTo(file, decl);
}

}  // namespace store
