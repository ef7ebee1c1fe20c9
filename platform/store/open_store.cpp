// Choosing the backend of a store location.
#include "platform/store/database.h"
#include "platform/store/sqlite_database.h"

namespace store {

std::unique_ptr<Database> Database::open(const std::string& location, Access access) {
    return SqliteDatabase::open(location, access);
}

void Database::create(const std::string& location, const ProgramDecl& decl) { SqliteDatabase::create(location, decl); }

}  // namespace store
