// What a copy of a whole server store needs of it: the backup into a
// self-contained SQLite file, and the numbers its tables gave.
#include <libpq-fe.h>

#include "platform/store/server_database.h"
#include "platform/store/server_table_sql.h"
#include "platform/store/store_transfer.h"

namespace store {

using namespace detail;
using namespace detail::pg;

bool ServerDatabase::backupTo(const std::string& file, const ProgramDecl& decl) {
    return backupByCopy(decl, *this, file);
}

std::int64_t ServerDatabase::lastNumber(const TableDecl& decl) {
    // A sequence not used yet has no last value; rows copied in under their
    // keys may stand above it until the transaction moves it past them.
    PgResult r = run("SELECT greatest(coalesce(pg_sequence_last_value(pg_get_serial_sequence($1, $2)::regclass), 0), "
                     "coalesce((SELECT max(" + keyColumn(decl) + ") FROM " + tableName(decl) + "), 0))",
                     {{Value(tableName(decl)), kTextOid}, {Value(keyName(decl)), kTextOid}},
                     "Cannot read table '" + decl.sqlName() + "'");
    return resultInt(r.get(), 0, 0);
}

}  // namespace store
