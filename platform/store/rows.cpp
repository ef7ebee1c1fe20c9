// The rows of a declared table: the keys of a selection, reading by key, the
// visit of every row as stored, and inserting, updating and deleting.
#include <algorithm>
#include <unordered_map>

#include "platform/store/codec.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/selection.h"
#include "platform/store/sql_names.h"
#include "platform/store/statements.h"
#include "platform/store/table_sql.h"

namespace store {

using namespace detail;

namespace {

constexpr const char* kDeletedMessage = "Record was deleted by another user.";
// The sizes of the statements that read rows by key (IN lists), kept
// prepared; a batch takes the smallest that holds it, at most the last.
constexpr std::size_t kReadBatches[] = {4, 16, 64};

// Keys put in ascending order. Row keys are unique and mostly lie close
// together, so a list spread over less than four times its length is sorted
// by marking each in a bit set and reading the set back; one already in
// order is left alone.
void sortKeys(std::vector<std::int64_t>& keys) {
    if (std::is_sorted(keys.begin(), keys.end())) return;
    const auto [least, most] = std::minmax_element(keys.begin(), keys.end());
    const std::int64_t from = *least;
    // Subtracted as unsigned numbers, since the distance between a very low and a very high key
    // can exceed the signed range.
    const std::uint64_t span = static_cast<std::uint64_t>(*most) - static_cast<std::uint64_t>(from);
    // With 100 keys, a span of 399 gives 99 and goes to the bit set, which then takes 7 words; a
    // span of 400 gives 100 and is sorted the ordinary way.
    if (span / 4 >= keys.size()) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::vector<std::uint64_t> marks(static_cast<std::size_t>(span / 64 + 1));
    for (const std::int64_t k : keys) {
        // With a smallest key of 1000, key 1130 lies at 130: word 2, bit 2. Reading back gives
        // 1000 + 2 * 64 + 2 = 1130.
        const std::uint64_t at = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(from);
        marks[static_cast<std::size_t>(at / 64)] |= std::uint64_t{1} << (at % 64);
    }
    // The list is overwritten in place and keeps its length, which is right only because no key
    // occurs twice: two equal keys would share one bit.
    std::size_t n = 0;
    // Each turn takes the lowest set bit and then clears it, so keys come out ascending. The test
    // for zero must come first, as __builtin_ctzll is undefined for 0.
    for (std::size_t w = 0; w < marks.size(); ++w)
        for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
            keys[n++] = static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + w * 64 +
                                                  static_cast<std::uint64_t>(__builtin_ctzll(bits)));
}

}  // namespace

std::vector<std::int64_t> SqliteDatabase::keys(const TableDecl& decl, const RowSelection& sel) {
    std::vector<Value> params;
    // Every row in key order: without an ORDER BY SQLite reads the keys from
    // the smallest index, which every row has an entry in, instead of
    // walking the rows themselves (a table of long rows is many times larger),
    // and they are sorted here.
    const bool wholeByKey = sel.indexName.empty() && !sel.rangeValue && !sel.equals;
    // selectionTail adds the values to bind to params while it writes the SQL, so params is
    // complete only after this line. The whole-table statement binds nothing.
    const std::string sql = wholeByKey ? "SELECT " + keyColumn(decl) + " FROM " + quoteIdent(decl.sqlName())
                                       : "SELECT " + keyColumn(decl) + selectionTail(decl, sel, "", params);
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    std::vector<std::int64_t> out;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    // Other selections arrive in the order they asked for, which sorting by key would destroy.
    if (wholeByKey) sortKeys(out);
    return out;
}

// Gives nothing when no row has the key; the single key takes the short path in readRows.
std::optional<Row> SqliteDatabase::readRow(const TableDecl& decl, std::int64_t key) {
    auto rows = readRows(decl, {key});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front().second);
}

// Rows come back in the order of the keys asked for, not in the store's order. A key without a row
// is left out, so the result can be shorter than the list and must be matched by the key in each
// pair.
std::vector<std::pair<std::int64_t, Row>> SqliteDatabase::readRows(const TableDecl& decl,
                                                             const std::vector<std::int64_t>& keys) {
    std::vector<std::pair<std::int64_t, Row>> out;
    if (keys.empty()) return out;
    const std::string key = keyColumn(decl);
    const std::string head = "SELECT " + key + ", " + columnList(decl) + " FROM " + quoteIdent(decl.sqlName());
    const std::size_t nFields = decl.fields.size();
    out.reserve(keys.size());

    // Column 0 of the statement is the key, so field c is read from column c + 1.
    auto readRowFrom = [&](sqlite3_stmt* s) {
        Row row;
        row.reserve(nFields);
        for (std::size_t c = 0; c < nFields; ++c)
            row.push_back(decode(decl.fields[c].kind, columnValue(s, static_cast<int>(c + 1))));
        return row;
    };

    if (keys.size() == 1) {
        Use s(statements_->get(head + " WHERE " + key + " = ?1"));
        sqlite3_bind_int64(s.get(), 1, keys.front());
        const int rc = sqlite3_step(s.get());
        if (rc == SQLITE_ROW) out.emplace_back(keys.front(), readRowFrom(s.get()));
        else if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
        return out;
    }

    // SQLite may return the rows of an IN list in any order, so each batch is gathered by key
    // first and then put in the caller's order.
    std::unordered_map<std::int64_t, Row> found;
    for (std::size_t start = 0; start < keys.size();) {
        // The smallest statement that takes the rest, else the largest; a
        // statement's places left over repeat the batch's last key.
        const std::size_t left = keys.size() - start;
        // The size grows only while it is too small for what is left. For 70 keys the first batch
        // takes 64; the 6 left over go into the statement of 16, whose last 10 places repeat the
        // final key.
        std::size_t size = kReadBatches[0];
        for (std::size_t b : kReadBatches)
            if (size < left) size = b;
        const std::size_t end = start + std::min(size, left);
        std::string inList;
        for (std::size_t i = 0; i < size; ++i) inList += i ? ",?" : "?";
        Use s(statements_->get(head + " WHERE " + key + " IN (" + inList + ")"));
        // Every place is bound, because an unbound one would keep an earlier value or be NULL. A
        // key repeated in an IN list does not return its row twice.
        for (std::size_t i = 0; i < size; ++i)
            sqlite3_bind_int64(s.get(), static_cast<int>(i + 1), keys[std::min(start + i, end - 1)]);
        found.clear();
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
            found.emplace(sqlite3_column_int64(s.get(), 0), readRowFrom(s.get()));
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
        // Only the real keys are walked, not the repeats. The row is copied out of the map, not
        // moved, as the caller may have listed a key twice.
        for (std::size_t k = start; k < end; ++k) {
            if (auto it = found.find(keys[k]); it != found.end()) out.emplace_back(keys[k], it->second);
        }
        start = end;
    }
    return out;
}

// The keys of a selection after the first ones, read already. In a range
// of an index of that one field the rows stand in key order, and the walk
// goes on from the last key read; else every key is read again.
void SqliteDatabase::keysAfter(const TableDecl& decl, const RowSelection& sel, std::vector<std::int64_t>& read) {
    // With no key read yet there is no place to go on from, so an empty list also leads to the
    // full read.
    const bool byKey = !read.empty() && sel.rangeValue && requireIndex(decl, sel.indexName).fields.size() == 1;
    if (!byKey) {
        // Replaces the first keys as well; they come again at the front, since the selection and
        // its order are the same.
        read = keys(decl, sel);
        return;
    }
    const std::string key = keyColumn(decl);
    std::vector<Value> params;
    // The selection's own values take the first numbers. When it binds one value, this condition
    // reads "> ?2", and the last key must be added to params after selectionTail has added that
    // value.
    const std::string after = key + " > ?" + std::to_string(selectionParamCount(decl, sel) + 1);
    Use s(statements_->get("SELECT " + key + selectionTail(decl, sel, after, params)));
    params.emplace_back(read.back());
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) read.push_back(sqlite3_column_int64(s.get(), 0));
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
}

// Returns the first rows decoded, together with the keys of the whole selection; keys and rows
// agree position by position as far as the rows go.
Database::SelectedRows SqliteDatabase::readSelected(const TableDecl& decl, const RowSelection& sel,
                                                    std::size_t firstRows) {
    SelectedRows out;
    std::vector<Value> params;
    const std::string tail = selectionTail(decl, sel, "", params);
    // The limit is bound and not written into the text, so one prepared statement serves every
    // number of rows.
    Use s(statements_->get("SELECT " + keyColumn(decl) + ", " + columnList(decl) + tail + " LIMIT ?" +
                           std::to_string(params.size() + 1)));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    sqlite3_bind_int64(s.get(), static_cast<int>(params.size() + 1), static_cast<std::int64_t>(firstRows));
    const std::size_t nFields = decl.fields.size();
    int rc = SQLITE_DONE;
    // The count is tested before the step. Once enough rows are read the statement is not stepped
    // again, because a step that reached its end would close the read that keysAfter relies on.
    while (out.rows.size() < firstRows && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        out.keys.push_back(sqlite3_column_int64(s.get(), 0));
        Row row;
        row.reserve(nFields);
        for (std::size_t c = 0; c < nFields; ++c)
            row.push_back(decode(decl.fields[c].kind, columnValue(s.get(), static_cast<int>(c + 1))));
        out.rows.push_back(std::move(row));
    }
    // SQLITE_ROW is no error here: it is what remains when the loop stopped at the count.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    // As many rows as asked: there may be more. The statement has not
    // stepped to its end, and with it the read transaction it began is
    // still open: the keys after them are read from the same moment.
    if (out.rows.size() == firstRows) keysAfter(decl, sel, out.keys);
    return out;
}

// Visits in key order and passes values without decoding them. Position c of the row belongs to
// fields[c], not to field c of the table, and the list must name at least one field.
void SqliteDatabase::visitStoredRows(const TableDecl& decl, const std::vector<int>& fields,
                               const std::function<void(const Row&)>& visit) {
    std::string cols;
    for (int i : fields) {
        if (i < 0 || static_cast<std::size_t>(i) >= decl.fields.size())
            throw Error("No field " + std::to_string(i) + " in table '" + decl.sqlName() + "'");
        cols += (cols.empty() ? "" : ", ") + quoteIdent(decl.fields[static_cast<std::size_t>(i)].name);
    }
    Use s(statements_->get("SELECT " + cols + " FROM " + quoteIdent(decl.sqlName()) + " ORDER BY " + keyColumn(decl)));
    // One row is reused for the whole visit, so a visitor must copy what it wants to keep.
    Row row(fields.size());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (std::size_t c = 0; c < fields.size(); ++c) row[c] = columnValue(s.get(), static_cast<int>(c));
        visit(row);
    }
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
}

// Gives every field in declared order, undecoded, which is the form insertWithKey takes.
void SqliteDatabase::visitKeyedRows(const TableDecl& decl,
                                    const std::function<void(std::int64_t key, const Row&)>& visit) {
    const std::string key = keyColumn(decl);
    Use s(statements_->get("SELECT " + key + ", " + columnList(decl) + " FROM " + quoteIdent(decl.sqlName()) +
                           " ORDER BY " + key));
    Row row(decl.fields.size());
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (std::size_t c = 0; c < row.size(); ++c) row[c] = columnValue(s.get(), static_cast<int>(c + 1));
        visit(sqlite3_column_int64(s.get(), 0), row);
    }
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
}

// The values are bound as they are, without encoding, so they must already be in stored form.
void SqliteDatabase::insertWithKey(const TableDecl& decl, std::int64_t key, const Row& stored) {
    if (stored.size() != decl.fields.size())
        throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
    const int autoInc = decl.autoIncField();
    std::string cols, marks;
    // Without a record number field the key goes into SQLite's rowid and takes ?1, which moves the
    // fields to ?2 onwards; with one, the fields start at ?1.
    if (autoInc < 0) cols = "rowid", marks = "?1";
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quoteIdent(decl.fields[i].name);
        marks += "?" + std::to_string(i + (autoInc < 0 ? 2 : 1));
    }
    Use s(statements_->get("INSERT INTO " + quoteIdent(decl.sqlName()) + " (" + cols + ") VALUES (" + marks + ")"));
    int param = 1;
    if (autoInc < 0) sqlite3_bind_int64(s.get(), param++, key);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // The key given replaces whatever the row holds in its record number field.
        const bool isKey = static_cast<int>(i) == autoInc;
        bindValue(db_, s.get(), param++, isKey ? Value(key) : stored[i]);
    }
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
}

std::int64_t SqliteDatabase::insert(const TableDecl& decl, const Row& values) { return insertRow(decl, values, false); }

void SqliteDatabase::insertKeepingNumber(const TableDecl& decl, const Row& values) { insertRow(decl, values, true); }

// sqlite_sequence is SQLite's own table of the last number given out per table. After this call
// the next automatic number is above `last`; tables without a record number field are left alone.
void SqliteDatabase::continueNumbersAfter(const TableDecl& decl, std::int64_t last) {
    if (decl.autoIncField() < 0) return;
    const Value table(decl.sqlName());
    {
        // The maximum keeps the counter from going back: with 120 recorded, a `last` of 100 leaves
        // 120, so used numbers are not given out again.
        Use s(statements_->get("UPDATE sqlite_sequence SET seq = max(seq, ?1) WHERE name = ?2"));
        bindValue(db_, s.get(), 1, Value(last));
        bindValue(db_, s.get(), 2, table);
        const int rc = sqlite3_step(s.get());
        if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
        // A matched row counts as changed even when its value stays the same, so zero means that
        // the table has no entry yet. Only then is one inserted, as SQLite would accept a second
        // entry of the same name.
        if (sqlite3_changes(db_) != 0) return;
    }
    Use s(statements_->get("INSERT INTO sqlite_sequence(name, seq) VALUES (?2, ?1)"));
    bindValue(db_, s.get(), 1, Value(last));
    bindValue(db_, s.get(), 2, table);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
}

std::int64_t SqliteDatabase::lastNumber(const TableDecl& decl) {
    // The counter can be above the highest row, when the last rows were deleted: 120 recorded and
    // 118 present gives 120. Each part needs its ifnull, because SQLite's max of two values is
    // NULL when either is.
    const std::string sql =
        decl.autoIncField() < 0
            ? "SELECT max(rowid) FROM " + quoteIdent(decl.sqlName())
            : "SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0), ifnull(max(" +
                  keyColumn(decl) + "), 0)) FROM " + quoteIdent(decl.sqlName());
    Use s(statements_->get(sql));
    if (decl.autoIncField() >= 0) bindValue(db_, s.get(), 1, Value(decl.sqlName()));
    const int rc = sqlite3_step(s.get());
    // An aggregate gives one row even for an empty table, so any other answer is an error. A NULL
    // maximum is read as 0.
    if (rc != SQLITE_ROW) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    return sqlite3_column_int64(s.get(), 0);
}

std::int64_t SqliteDatabase::insertRow(const TableDecl& decl, const Row& values, bool keepNumber) {
    if (values.size() != decl.fields.size())
        throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
    std::string cols, marks;
    std::vector<Value> params;
    for (std::size_t i = 0; i < decl.fields.size(); ++i) {
        const auto& f = decl.fields[i];
        // A field left out of the statement gets its number from SQLite; insertKeepingNumber
        // passes true to store the caller's number instead.
        if (f.kind == Kind::AutoInc && !keepNumber) continue;
        if (!cols.empty()) cols += ", ", marks += ", ";
        cols += quoteIdent(f.name);
        params.push_back(encode(f, values[i]));
        // Numbered by the values gathered so far and not by field position, so a skipped field
        // leaves no gap.
        marks += "?" + std::to_string(params.size());
    }
    // A table whose only field is the record number has no columns to name, and SQL does not allow
    // an empty column list.
    const std::string sql = cols.empty()
                                ? "INSERT INTO " + quoteIdent(decl.sqlName()) + " DEFAULT VALUES"
                                : "INSERT INTO " + quoteIdent(decl.sqlName()) + " (" + cols + ") VALUES (" +
                                      marks + ")";
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
    // For a table with a record number field this rowid is the number itself.
    return sqlite3_last_insert_rowid(db_);
}

// Writes only the changed fields, and only if they and those in alsoUnchanged still hold their
// original values. Test and write are one statement, so no other connection can change the row
// between them.
void SqliteDatabase::update(const TableDecl& decl, std::int64_t key, const std::vector<int>& changed,
                      const Row& values, const Row& originals, const std::vector<int>& alsoUnchanged) {
    if (values.size() != decl.fields.size() || originals.size() != decl.fields.size())
        throw Error("Wrong number of values for table '" + decl.sqlName() + "'");
    std::string sets, checks;
    std::vector<Value> params;
    auto fieldAt = [&](int i) -> const FieldDecl& {
        if (i < 0 || static_cast<std::size_t>(i) >= decl.fields.size())
            throw Error("No field " + std::to_string(i) + " in table '" + decl.sqlName() + "'");
        return decl.fields[static_cast<std::size_t>(i)];
    };
    auto check = [&](const FieldDecl& f, int i) {
        params.push_back(encode(f, originals[static_cast<std::size_t>(i)]));
        // IS also matches NULL with NULL; with = a field that was empty when read would look
        // changed by someone else.
        checks += " AND " + quoteIdent(f.name) + " IS ?" + std::to_string(params.size());
    };
    for (int i : changed) {
        const FieldDecl& f = fieldAt(i);
        if (f.kind == Kind::AutoInc) continue;  // the record number never changes
        params.push_back(encode(f, values[static_cast<std::size_t>(i)]));
        sets += (sets.empty() ? "" : ", ") + quoteIdent(f.name) + " = ?" + std::to_string(params.size());
        // One changed field gives "SET a = ?1 WHERE key = ?3 AND a IS ?2": new value, original,
        // then the row key added last.
        check(f, i);
    }
    // With nothing to write, the row is not looked at either, so no conflict is reported.
    if (sets.empty()) return;
    for (int i : alsoUnchanged) check(fieldAt(i), i);
    params.emplace_back(key);
    const std::string sql = "UPDATE " + quoteIdent(decl.sqlName()) + " SET " + sets + " WHERE " +
                            keyColumn(decl) + " = ?" + std::to_string(params.size()) + checks;
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot write to table '" + decl.sqlName() + "'");
    // No row matched: it was deleted, or a checked field differs. The count cannot tell which, so
    // one message covers both.
    if (sqlite3_changes(db_) == 0) throw ConflictError(kConflictMessage);
}

// Looks at the key alone, so a row that another user has changed since it was read is still
// deleted.
void SqliteDatabase::remove(const TableDecl& decl, std::int64_t key) {
    Use s(statements_->get("DELETE FROM " + quoteIdent(decl.sqlName()) + " WHERE " + keyColumn(decl) + " = ?1"));
    sqlite3_bind_int64(s.get(), 1, key);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot delete from table '" + decl.sqlName() + "'");
    // Zero rows can only mean that the row was already gone.
    if (sqlite3_changes(db_) == 0) throw ConflictError(kDeletedMessage);
}

}  // namespace store
