// Local SQL on the server: a program's statement, written in the store's
// one dialect, translated for the server and run with its parameters bound.
#include <libpq-fe.h>

#include "platform/store/server_sql.h"
#include "platform/store/server_statements.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;

namespace {

// A program's parameter: numbers and bytes as what they are, a text or an
// empty value as the statement's context reads it (a text compared with a
// date column is a date).
Param localParam(const Value& v) {
    if (v.isInt()) return {v, kInt8Oid};
    if (v.isFloat()) return {v, kFloat8Oid};
    if (v.isBlob()) return {v, kByteaOid};
    return {v, kUnknownOid};
}

bool isRead(const std::string& sql) {
    std::size_t i = 0;
    while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    return text::equalsIgnoreCase(sql.substr(i, 6), "select");
}

}  // namespace

ResultSet ServerDatabase::query(const std::string& sql, const std::vector<Value>& params) {
    const ServerSql translated = toServerSql(sql);
    if (translated.parameterCount != static_cast<int>(params.size()))
        throw Error("The statement takes " + std::to_string(translated.parameterCount) + " parameters, " +
                    std::to_string(params.size()) + " given");
    std::vector<Param> bound;
    bound.reserve(params.size());
    for (const Value& v : params) bound.push_back(localParam(v));
    PgResult r;
    lastErrorState_.clear();
    try {
        r = run(translated.text, bound, "Cannot run the statement", isRead(sql));
    } catch (const Error&) {
        constexpr const char* kIndeterminateType = "42P18";
        // A parameter whose type nothing in the statement tells (an empty
        // value alone) is taken as a text; outside a transaction, where a
        // failed statement leaves nothing behind, it is tried so once more.
        bool untyped = false;
        for (auto& p : bound)
            if (p.type == kUnknownOid) p.type = kTextOid, untyped = true;
        if (!untyped || lastErrorState_ != kIndeterminateType || depth_ > 0) throw;
        r = run(translated.text, bound, "Cannot run the statement", false);
    }
    ResultSet rs;
    const int cols = PQnfields(r.get());
    for (int c = 0; c < cols; ++c) {
        // A table's column keeps the type it was declared with.
        const bool tableColumn = PQftable(r.get(), c) != InvalidOid;
        rs.columns.push_back({PQfname(r.get(), c), tableColumn ? embeddedTypeName(PQftype(r.get(), c)) : ""});
    }
    const int rows = PQntuples(r.get());
    rs.rows.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        Row row;
        row.reserve(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c) row.push_back(resultValue(r.get(), i, c));
        rs.rows.push_back(std::move(row));
    }
    return rs;
}

}  // namespace store
