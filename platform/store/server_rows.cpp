// The rows of a declared table on the server: the keys of a selection,
// reading by key, the visit of every row as stored, and inserting (keeping
// the numbers ahead of every key given), updating and deleting.
#include <libpq-fe.h>

#include <algorithm>
#include <unordered_map>

#include "platform/store/codec.h"
#include "platform/store/server_statements.h"
#include "platform/store/server_table_sql.h"

namespace store {

using namespace detail;
using namespace detail::pg;

namespace {

constexpr const char* kDeletedMessage = "Record was deleted by another user.";
// Rows read by key in one statement.
constexpr std::size_t kReadBatch = 256;

std::string readError(const TableDecl& decl) { return "Cannot read table '" + decl.sqlName() + "'"; }
std::string writeError(const TableDecl& decl) { return "Cannot write to table '" + decl.sqlName() + "'"; }

void checkWidth(const TableDecl& decl, const Row& values) {
    if (values.size() != decl.fields.size()) throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
}

const FieldDecl& fieldAt(const TableDecl& decl, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= decl.fields.size())
        throw Error("No field " + std::to_string(i) + " in table '" + decl.sqlName() + "'");
    return decl.fields[static_cast<std::size_t>(i)];
}

Row decodedRow(const TableDecl& decl, const PGresult* r, int row) {
    Row out;
    out.reserve(decl.fields.size());
    for (std::size_t c = 0; c < decl.fields.size(); ++c)
        out.push_back(decode(decl.fields[c].kind, resultValue(r, row, static_cast<int>(c + 1))));
    return out;
}

}  // namespace

std::vector<std::int64_t> ServerDatabase::keys(const TableDecl& decl, const RowSelection& sel) {
    std::vector<Param> params;
    const std::vector<std::string> conds = selectionConditions(decl, sel, params);
    PgResult r = run("SELECT " + keyColumn(decl) + fromWhere(decl, conds) + selectionOrder(decl, sel), params,
                     readError(decl));
    std::vector<std::int64_t> out;
    const int n = PQntuples(r.get());
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(resultInt(r.get(), i, 0));
    return out;
}

std::optional<Row> ServerDatabase::readRow(const TableDecl& decl, std::int64_t key) {
    PgResult r = run("SELECT " + keyColumn(decl) + ", " + columnList(decl) + " FROM " + tableName(decl) + " WHERE " +
                         keyColumn(decl) + " = $1",
                     {keyParam(key)}, readError(decl));
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return decodedRow(decl, r.get(), 0);
}

std::vector<std::pair<std::int64_t, Row>> ServerDatabase::readRows(const TableDecl& decl,
                                                                   const std::vector<std::int64_t>& keys) {
    std::vector<std::pair<std::int64_t, Row>> out;
    if (keys.empty()) return out;
    if (keys.size() == 1) {
        if (auto row = readRow(decl, keys.front())) out.emplace_back(keys.front(), std::move(*row));
        return out;
    }
    const std::string sql = "SELECT " + keyColumn(decl) + ", " + columnList(decl) + " FROM " + tableName(decl) +
                            " WHERE " + keyColumn(decl) + " = ANY($1)";
    out.reserve(keys.size());
    std::unordered_map<std::int64_t, Row> found;
    for (std::size_t start = 0; start < keys.size(); start += kReadBatch) {
        const std::size_t end = std::min(start + kReadBatch, keys.size());
        std::string array = "{";
        for (std::size_t k = start; k < end; ++k) array += (k == start ? "" : ",") + std::to_string(keys[k]);
        array += "}";
        PgResult r = run(sql, {{Value(array), kInt8ArrayOid}}, readError(decl));
        found.clear();
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            found.emplace(resultInt(r.get(), i, 0), decodedRow(decl, r.get(), i));
        for (std::size_t k = start; k < end; ++k)
            if (auto it = found.find(keys[k]); it != found.end()) out.emplace_back(keys[k], it->second);
    }
    return out;
}

Database::SelectedRows ServerDatabase::readSelected(const TableDecl& decl, const RowSelection& sel,
                                                    std::size_t firstRows) {
    std::vector<Param> params;
    const std::vector<std::string> conds = selectionConditions(decl, sel, params);
    // One row more than asked tells a longer selection.
    const std::string limit = bind(params, keyParam(static_cast<std::int64_t>(firstRows) + 1));
    PgResult r = run("SELECT " + keyColumn(decl) + ", " + columnList(decl) + fromWhere(decl, conds) +
                         selectionOrder(decl, sel) + " LIMIT " + limit,
                     params, readError(decl));
    SelectedRows out;
    const std::size_t read = static_cast<std::size_t>(PQntuples(r.get()));
    const std::size_t n = std::min(read, firstRows);
    out.keys.reserve(n);
    out.rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.keys.push_back(resultInt(r.get(), static_cast<int>(i), 0));
        out.rows.push_back(decodedRow(decl, r.get(), static_cast<int>(i)));
    }
    if (read <= firstRows) return out;
    std::vector<std::int64_t> all = keys(decl, sel);
    // Another workstation's commit between the two statements may have
    // changed which rows come first: the rows read are then not kept.
    if (all.size() < out.keys.size() || !std::equal(out.keys.begin(), out.keys.end(), all.begin())) out.rows.clear();
    out.keys = std::move(all);
    return out;
}

void ServerDatabase::visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                                     const std::function<void(const Row&)>& visit) {
    std::string cols;
    for (int i : fields) cols += (cols.empty() ? "" : ", ") + columnName(fieldAt(decl, i));
    if (cols.empty()) cols = "NULL";
    Row row(fields.size());
    runEach("SELECT " + cols + " FROM " + tableName(decl) + " ORDER BY " + keyColumn(decl), {}, readError(decl),
            [&](const PGresult* r) {
                for (std::size_t c = 0; c < fields.size(); ++c) row[c] = resultValue(r, 0, static_cast<int>(c));
                visit(row);
            });
}

void ServerDatabase::visitKeyedRows(const TableDecl& decl,
                                    const std::function<void(std::int64_t key, const Row&)>& visit) {
    const std::string key = keyColumn(decl);
    Row row(decl.fields.size());
    runEach("SELECT " + key + ", " + columnList(decl) + " FROM " + tableName(decl) + " ORDER BY " + key, {},
            readError(decl), [&](const PGresult* r) {
                for (std::size_t c = 0; c < row.size(); ++c) row[c] = resultValue(r, 0, static_cast<int>(c + 1));
                visit(resultInt(r, 0, 0), row);
            });
}

std::int64_t ServerDatabase::insert(const TableDecl& decl, const Row& values) {
    return insertRow(decl, values, false);
}

void ServerDatabase::insertKeepingNumber(const TableDecl& decl, const Row& values) { insertRow(decl, values, true); }

std::int64_t ServerDatabase::insertRow(const TableDecl& decl, const Row& values, bool keepNumber) {
    checkWidth(decl, values);
    const int autoInc = decl.autoIncField();
    std::string cols, marks;
    std::vector<Param> params;
    bool numberGiven = false;
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const auto& f = decl.fields[i];
        if (static_cast<int>(i) == autoInc) {
            // An empty number is given by the store, as SQLite gives one.
            if (!keepNumber || values[i].isNull()) continue;
            numberGiven = true;
        }
        cols += (cols.empty() ? "" : ", ") + columnName(f);
        marks += (marks.empty() ? "" : ", ") + bind(params, fieldParam(f.kind, encode(f, values[i])));
    }
    const std::string sql = "INSERT INTO " + tableName(decl) +
                            (cols.empty() ? " DEFAULT VALUES" : " (" + cols + ") VALUES (" + marks + ")") +
                            " RETURNING " + keyColumn(decl);
    Writing writing(*this);
    moveNumbersAhead();
    PgResult r = run(sql, params, writeError(decl));
    const std::int64_t key = resultInt(r.get(), 0, 0);
    if (numberGiven) keepNumbersAhead(decl, key);
    writing.done();
    return key;
}

void ServerDatabase::insertWithKey(const TableDecl& decl, std::int64_t key, const Row& stored) {
    checkWidth(decl, stored);
    const int autoInc = decl.autoIncField();
    std::string cols, marks;
    std::vector<Param> params;
    if (autoInc < 0) {
        cols = kHiddenKey;
        marks = bind(params, keyParam(key));
    }
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const auto& f = decl.fields[i];
        cols += (cols.empty() ? "" : ", ") + columnName(f);
        const Value v = static_cast<int>(i) == autoInc ? Value(key) : stored[i];
        marks += (marks.empty() ? "" : ", ") + bind(params, fieldParam(f.kind, v));
    }
    Writing writing(*this);
    run("INSERT INTO " + tableName(decl) + " (" + cols + ") VALUES (" + marks + ")", params, writeError(decl));
    keepNumbersAhead(decl, key);
    writing.done();
}

// The numbers a table gives must stay ahead of every key inserted as given.
// Noted here and moved once per transaction, before its next numbered
// insert and before it commits.
void ServerDatabase::keepNumbersAhead(const TableDecl& decl, std::int64_t key) {
    auto [it, added] = numbersAhead_.try_emplace(tableName(decl), keyName(decl), key);
    if (!added) it->second.second = std::max(it->second.second, key);
}

void ServerDatabase::moveNumbersAhead() {
    while (!numbersAhead_.empty()) {
        auto it = numbersAhead_.begin();
        const std::string table = it->first;
        const auto [column, last] = it->second;
        numbersAhead_.erase(it);
        // Never lower: the last number given stays given.
        run("SELECT setval(s, $2) FROM (SELECT pg_get_serial_sequence($1, $3)::regclass AS s) q "
            "WHERE coalesce(pg_sequence_last_value(s), 0) < $2",
            {{Value(table), kTextOid}, keyParam(last), {Value(column), kTextOid}}, "Cannot write to table " + table);
    }
}

void ServerDatabase::continueNumbersAfter(const TableDecl& decl, std::int64_t last) {
    Writing writing(*this);
    keepNumbersAhead(decl, last);
    moveNumbersAhead();
    writing.done();
}

void ServerDatabase::update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed,
                            const Row& values, const Row& originals, const std::vector<int>& alsoUnchanged) {
    checkWidth(decl, values);
    checkWidth(decl, originals);
    std::string sets, checks;
    std::vector<Param> params;
    auto check = [&](const FieldDecl& f, int i) {
        checks += " AND " + columnName(f) + " IS NOT DISTINCT FROM " +
                  bind(params, fieldParam(f.kind, encode(f, originals[static_cast<std::size_t>(i)])));
    };
    for (int i : changed) {
        const FieldDecl& f = fieldAt(decl, i);
        if (f.kind == Kind::AutoInc) continue;  // the record number never changes
        sets += (sets.empty() ? "" : ", ") + columnName(f) + " = " +
                bind(params, fieldParam(f.kind, encode(f, values[static_cast<std::size_t>(i)])));
        check(f, i);
    }
    if (sets.empty()) return;
    for (int i : alsoUnchanged) check(fieldAt(decl, i), i);
    const std::string sql = "UPDATE " + tableName(decl) + " SET " + sets + " WHERE " + keyColumn(decl) + " = " +
                            bind(params, keyParam(key)) + checks;
    Writing writing(*this);
    PgResult r = run(sql, params, writeError(decl));
    if (std::string(PQcmdTuples(r.get())) == "0") throw ConflictError(kConflictMessage);
    writing.done();
}

void ServerDatabase::remove(const TableDecl& decl, std::int64_t key) {
    Writing writing(*this);
    PgResult r = run("DELETE FROM " + tableName(decl) + " WHERE " + keyColumn(decl) + " = $1", {keyParam(key)},
                     "Cannot delete from table '" + decl.sqlName() + "'");
    if (std::string(PQcmdTuples(r.get())) == "0") throw ConflictError(kDeletedMessage);
    writing.done();
}

}  // namespace store
