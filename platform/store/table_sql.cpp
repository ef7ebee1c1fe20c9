#include "platform/store/table_sql.h"

#include "platform/store/sql_names.h"
#include "platform/store/value.h"

namespace store::detail {

std::string keyColumn(const TableDecl& decl) {
    const int ai = decl.autoIncField();
    return ai >= 0 ? quoteIdent(decl.fields[static_cast<std::size_t>(ai)].name) : "rowid";
}

std::string columnList(const TableDecl& decl) {
    std::string out;
    for (const auto& f : decl.fields) {
        if (!out.empty()) out += ", ";
        out += quoteIdent(f.name);
    }
    return out;
}

const IndexDecl& requireIndex(const TableDecl& decl, const std::string& name) {
    const IndexDecl* idx = decl.findIndex(name);
    if (!idx) throw Error("Index '" + name + "' not found on table '" + decl.sqlName() + "'");
    if (idx->fields.empty()) throw Error("Index '" + name + "' has no fields");
    return *idx;
}

const FieldDecl& requireField(const TableDecl& decl, const std::string& name) {
    const int i = decl.fieldIndex(name);
    if (i < 0) throw Error("Field '" + name + "' not found in table '" + decl.sqlName() + "'");
    return decl.fields[static_cast<std::size_t>(i)];
}

std::string createIndexSql(const TableDecl& t, const IndexDecl& idx) {
    std::string sql = "CREATE INDEX " + quoteIdent(idx.name) + " ON " + quoteIdent(t.sqlName()) + " (";
    for (std::size_t i = 0; i < idx.fields.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteIdent(idx.fields[i]);
    }
    return sql + ")";
}

}  // namespace store::detail
