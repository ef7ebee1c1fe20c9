// The server store's schema against the declarations: making the tables,
// the check of a table, the indexes kept for speed alone, and the check
// that every table can be read whole.
#include <libpq-fe.h>

#include "platform/store/server_statements.h"
#include "platform/store/server_table_sql.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;
using namespace detail::pg;

namespace {

// Sends the number with the type oid, so that it compares directly with the oid columns of the
// catalog.
Param oidParam(std::int64_t oid) { return {Value(oid), kOidOid}; }

}  // namespace

// Makes every table or none. The search for existing names and the creation share one transaction,
// and since PostgreSQL can roll back CREATE TABLE and CREATE INDEX, a failure at the third table
// also removes the first two.
void ServerDatabase::create(const std::string& location, const ProgramDecl& decl) {
    auto db = open(location);
    if (db->readOnly_) throw Error(readOnlyMessage(location));
    db->begin();
    try {
        for (const auto& t : decl.tables) {
            // to_regclass gives NULL for an unknown name instead of raising an error, which would
            // abort the open transaction. It finds any kind of relation, so a view of that name
            // also counts as existing.
            PgResult r = db->run("SELECT to_regclass($1) IS NOT NULL", {{Value(tableName(t)), kTextOid}},
                                 "Cannot read the store " + location);
            if (PQgetvalue(r.get(), 0, 0)[0] == 't')
                throw Error("A store already exists: " + location + " (it holds the table '" + t.sqlName() + "')");
        }
        const std::string what = "Cannot create the tables in " + location;
        for (const auto& t : decl.tables) {
            db->run(createTableSql(t), {}, what, false);
            for (const auto& idx : t.indexes) db->run(createIndexSql(t, idx), {}, what, false);
            // Here a speed index that fails undoes the whole creation, unlike in addSpeedIndexes,
            // where the store stays usable without it.
            for (const auto& idx : t.speedIndexes) db->run(createIndexSql(t, idx), {}, what, false);
        }
        db->commit();
    } catch (...) {
        db->rollback();
        throw;
    }
}

// One declared table is enough for false, so a partly filled store counts as holding them. Tables
// outside the declaration are ignored, and a declaration without tables gives true.
bool ServerDatabase::holdsNoTableOf(const ProgramDecl& decl) {
    for (const auto& t : decl.tables) {
        PgResult r = run("SELECT to_regclass($1) IS NOT NULL", {{Value(tableName(t)), kTextOid}},
                         "Cannot read the store " + location_);
        if (PQgetvalue(r.get(), 0, 0)[0] == 't') return false;
    }
    return true;
}

// Throws at the first difference and returns quietly when the table fits. Columns in the store
// that are not declared pass, and missing speed indexes are not reported.
void ServerDatabase::checkTable(const TableDecl& decl) {
    const std::string table = decl.sqlName();
    const std::string what = "Cannot read table '" + table + "'";
    std::int64_t oid = 0;
    {
        // Only ordinary ('r') and partitioned ('p') tables count, so a view with the right name is
        // reported as not found.
        PgResult r = run("SELECT c.oid FROM pg_catalog.pg_class c "
                         "WHERE c.oid = to_regclass($1) AND c.relkind IN ('r', 'p')",
                         {{Value(tableName(decl)), kTextOid}}, what);
        if (PQntuples(r.get()) == 0) throw Error("Table '" + table + "' not found");
        oid = resultInt(r.get(), 0, 0);
    }

    struct StoredColumn {
        std::string name, type;
        bool identity, primaryKey;
    };
    std::vector<StoredColumn> columns;
    {
        // PostgreSQL keeps a catalog row for a dropped column and gives system columns negative
        // numbers; both are filtered out. The primary key flag needs a key of exactly one column,
        // so no part of a composite key gets it.
        PgResult r = run("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '', "
                         "EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
                         "AND i.indnatts = 1 AND a.attnum = i.indkey[0]) "
                         "FROM pg_catalog.pg_attribute a WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped",
                         {oidParam(oid)}, what);
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            columns.push_back({PQgetvalue(r.get(), i, 0), PQgetvalue(r.get(), i, 1),
                               PQgetvalue(r.get(), i, 2)[0] == 't', PQgetvalue(r.get(), i, 3)[0] == 't'});
    }
    // The pointer returned points into columns, so the vector must not change after this.
    auto column = [&](const std::string& name) -> const StoredColumn* {
        for (const auto& c : columns)
            if (text::equalsIgnoreCase(c.name, name)) return &c;
        return nullptr;
    };

    for (const auto& idx : decl.indexes) {
        // An index that starts with an expression has 0 in indkey[0], which matches no column. The
        // LEFT JOIN still returns its row, with a NULL name read as empty text, so the error is
        // about the first field and not a missing index.
        PgResult r = run("SELECT a.attname FROM pg_catalog.pg_index i "
                         "JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid "
                         "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = i.indkey[0] "
                         "WHERE i.indrelid = $1 AND lower(ic.relname) = lower($2)",
                         {oidParam(oid), {Value(idx.name), kTextOid}}, "Cannot read index '" + idx.name + "'");
        if (PQntuples(r.get()) == 0) throw Error("Index '" + idx.name + "' not found on table '" + table + "'");
        // Only the leading field is compared: an index declared on (a, b) passes if the stored one
        // is on (a, c). One declared without fields need only exist.
        if (!idx.fields.empty() && !text::equalsIgnoreCase(PQgetvalue(r.get(), 0, 0), idx.fields.front()))
            throw Error("Index '" + idx.name + "' of table '" + table + "' does not begin with field '" +
                        idx.fields.front() + "'");
    }

    for (const auto& f : decl.fields) {
        const StoredColumn* found = column(f.name);
        if (!found) throw Error("Field '" + f.name + "' not found in table '" + table + "'");
        const std::string declared = serverType(f.kind);
        // The comparison is exact text, so serverType must spell types as format_type does:
        // "bigint", not "int8".
        if (found->type != declared)
            throw Error("Field '" + f.name + "' of table '" + table + "' is " + declared +
                        " in the declaration but " + found->type + " in the store");
        // Only an identity key keeps numbers from being given out again.
        if (f.kind == Kind::AutoInc && (!found->primaryKey || !found->identity))
            throw Error("Field '" + f.name + "' of table '" + table + "' is not an auto-increment key in the store");
    }
    // Without an auto-increment field the rows are numbered by the hidden key, which must meet the
    // same identity and primary key conditions.
    if (decl.autoIncField() < 0) {
        const StoredColumn* key = column(kHiddenKey);
        if (!key || key->type != "bigint" || !key->identity || !key->primaryKey)
            throw Error(std::string("Table '") + table + "' has no hidden row key '" + kHiddenKey + "' in the store");
    }
}

bool ServerDatabase::hasIndex(const std::string& name) {
    PgResult r = run("SELECT 1 FROM pg_catalog.pg_class WHERE relkind = 'i' AND lower(relname) = lower($1) "
                     "AND pg_table_is_visible(oid)",
                     {{Value(name), kTextOid}}, "Cannot read the store's indexes");
    return PQntuples(r.get()) > 0;
}

// Each index gets its own transaction, so those already committed stay when a later one fails. The
// first failure ends the work without an error to the caller.
void ServerDatabase::addSpeedIndexes(const TableDecl& decl) {
    if (depth_ > 0 || readOnly_) return;  // never inside another's transaction
    for (const auto& idx : decl.speedIndexes) {
        try {
            if (hasIndex(idx.name)) continue;
            begin();
            run(createIndexSql(decl, idx), {}, "Cannot add index '" + idx.name + "'", false);
            commit();
        } catch (const Error&) {
            // Not the owner of the table, locked, or gone: the index only
            // makes reading faster.
            try {
                rollback();
            } catch (const Error&) {
            }
            return;
        }
    }
}

void ServerDatabase::checkIntegrity() {
    // The server keeps its own files sound; what it can tell us is whether
    // every value of every row can still be read. Turning each row into
    // its text reads every column, the out-of-line ones too.
    std::vector<std::string> tables;
    {
        // A table name cannot be a parameter, so quote_ident makes it fit to be pasted into the
        // statement below.
        PgResult r = run("SELECT quote_ident(tablename) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                         "ORDER BY tablename",
                         {}, "Cannot check " + location_);
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i) tables.emplace_back(PQgetvalue(r.get(), i, 0));
    }
    for (const auto& t : tables) {
        try {
            // A length is never negative, so the count is always 0 and is not looked at. The
            // condition only forces the server to build the text of each row; a failure to do so
            // is the finding.
            run("SELECT count(*) FROM " + t + " AS t WHERE length(t::text) < 0", {}, "table " + t);
        } catch (const Error& e) {
            // An error that begins with this prefix passes unchanged, as wrapping it would move
            // the prefix from the start of the message.
            if (std::string(e.what()).rfind(kLostPrefix, 0) == 0) throw;
            throw Error(location_ + " cannot be read whole: " + e.what());
        }
    }
}

}  // namespace store
