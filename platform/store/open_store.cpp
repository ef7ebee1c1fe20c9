// Choosing the backend of a store location: a connection file, or a data
// directory holding one, is a server store; any other directory holds the
// embedded store.
#include "platform/store/database.h"
#include "platform/store/server_connection_file.h"
#include "platform/store/server_database.h"
#include "platform/store/sqlite_database.h"

namespace store {

std::unique_ptr<Database> Database::open(const std::string& location, Access access) {
    if (isServerLocation(location)) return ServerDatabase::open(location, access);
    return SqliteDatabase::open(location, access);
}

void Database::create(const std::string& location, const ProgramDecl& decl) {
    if (isServerLocation(location)) return ServerDatabase::create(location, decl);
    SqliteDatabase::create(location, decl);
}

}  // namespace store
