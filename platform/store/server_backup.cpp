// The backup of a server store into a self-contained SQLite file.
#include "platform/store/server_database.h"

namespace store {

bool ServerDatabase::backupTo(const std::string&) {
    throw Error("A server store is backed up with the store tool's backup command");
}

}  // namespace store
