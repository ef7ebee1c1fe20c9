// The first row of a selection whose field matches a value: exactly, or a
// text by its beginning, with or without letter case.
#include <array>
#include <string_view>
#include <vector>

#include "platform/store/codec.h"
#include "platform/store/sqlite_database.h"
#include "platform/store/selection.h"
#include "platform/store/sql_names.h"
#include "platform/store/statements.h"
#include "platform/store/table_sql.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;

namespace {

// The smallest text above every text that begins with `prefix`, comparing
// bytes as the store's default collation does (memcmp, shorter first):
// trailing 0xFF bytes cannot be raised and are dropped, the last other byte
// goes up by one. No such text when the prefix is empty or all 0xFF.
std::optional<std::string> prefixUpperBound(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
    if (prefix.empty()) return std::nullopt;
    prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// The first row of a beginning in the order of an index on another field
// (the stock rows of every drug in their link's order, searched by document
// number): walking that index tests the rows one by one, which is quick while
// matches are common and reads the whole table when there is none. When an
// index on the searched field can count the matches, few of them are read
// through it and sorted; many mean an early one in the walk.
constexpr int kManyMatches = 1000;

// The index declared on the searched field, when the order needs choosing:
// a selection in the order of an index on another field, over the whole table.
const IndexDecl* searchIndex(const TableDecl& decl, const RowSelection& sel, const FieldDecl& field) {
    if (sel.indexName.empty() || sel.rangeValue || sel.equals) return nullptr;
    const IndexDecl& order = requireIndex(decl, sel.indexName);
    if (text::equalsIgnoreCase(order.fields.front(), field.name)) return nullptr;
    for (const auto* list : {&decl.indexes, &decl.speedIndexes})
        for (const auto& idx : *list)
            if (!idx.fields.empty() && text::equalsIgnoreCase(idx.fields.front(), field.name)) return &idx;
    return nullptr;
}

// The text of a beginning's statement, kept by what it is made of: it is
// the same for every beginning typed into the same search, and making it
// (two orders of the same selection) cost as much as a part of running it.
// A kept text serves only a table, key, order and condition all equal to
// the ones it was made from, so it is the text that would be made now.
class BeginningTexts {
public:
    template <class Make>
    const std::string& of(const TableDecl& decl, const RowSelection& sel, const std::string& cond, Make make) {
        const std::string table = decl.sqlName();
        for (const Kept& k : kept_)
            if (madeFrom(k, table, decl, sel, cond)) return k.sql;
        Kept& k = kept_[next_];
        next_ = (next_ + 1) % kept_.size();
        k = {};
        k.sql = make();  // may throw: the slot is left empty, matching nothing
        k.table = table;
        k.autoInc = autoIncName(decl);
        k.selected = sel.indexName;
        const IndexDecl& order = requireIndex(decl, sel.indexName);
        k.index = order.name;
        for (const auto& f : order.fields) k.order.push_back(requireField(decl, f).name);
        k.cond = cond;
        return k.sql;
    }

private:
    struct Kept {
        std::string table, autoInc, selected, index, cond;
        std::vector<std::string> order;  // the order's fields as the table names them
        std::string sql;
    };
    static std::string_view autoIncName(const TableDecl& decl) {
        const int ai = decl.autoIncField();
        return ai >= 0 ? std::string_view(decl.fields[static_cast<std::size_t>(ai)].name) : std::string_view("\0", 1);
    }
    static bool madeFrom(const Kept& k, const std::string& table, const TableDecl& decl, const RowSelection& sel,
                         const std::string& cond) {
        if (k.sql.empty() || k.cond != cond || k.selected != sel.indexName || k.autoInc != autoIncName(decl) ||
            k.table != table)
            return false;
        const IndexDecl& order = requireIndex(decl, sel.indexName);
        if (k.index != order.name || k.order.size() != order.fields.size()) return false;
        for (std::size_t i = 0; i < k.order.size(); ++i)
            if (k.order[i] != requireField(decl, order.fields[i]).name) return false;
        return true;
    }
    std::array<Kept, 4> kept_;
    std::size_t next_ = 0;
};

}  // namespace

std::optional<std::int64_t> SqliteDatabase::locate(const TableDecl& decl, const RowSelection& sel,
                                             const Match& match) {
    if (match.field < 0 || static_cast<std::size_t>(match.field) >= decl.fields.size())
        throw Error("No field " + std::to_string(match.field) + " in table '" + decl.sqlName() + "'");
    const FieldDecl& f = decl.fields[static_cast<std::size_t>(match.field)];
    std::vector<Value> params;
    // The selection's values come first; the match values follow them.
    const std::size_t rangeParams = selectionParamCount(decl, sel);
    auto mark = [&](std::size_t i) { return "?" + std::to_string(rangeParams + i); };
    const std::string col = quoteIdent(f.name);
    std::vector<Value> matchParams;
    std::string cond;
    if (match.partial && match.value.isText() && match.value.asText().empty()) {
        // Every text begins with the empty text, an empty field's included:
        // the first selected row matches.
    } else if (const Value value = encode(f, match.value); value.isNull()) {
        cond = col + " IS NULL";
    } else if (!value.isText()) {
        cond = col + " = " + mark(1);
        matchParams.push_back(value);
    } else if (match.partial && match.caseInsensitive) {
        cond = "lower(substr(" + col + ", 1, length(" + mark(1) + "))) = lower(" + mark(1) + ")";
        matchParams.push_back(value);
    } else if (match.partial && std::string_view(sqlType(f.kind)) == "TEXT") {
        // A range of the column's own byte order, which an index on the
        // column serves, where comparing a cut-off beginning cannot.
        cond = col + " >= " + mark(1);
        matchParams.push_back(value);
        if (auto upper = prefixUpperBound(value.asText())) {
            cond += " AND " + col + " < " + mark(2);
            matchParams.push_back(Value(std::move(*upper)));
        }
        if (const IndexDecl* idx = searchIndex(decl, sel, f); idx && knowsIndex(idx->name))
            return firstOfBeginning(decl, sel, cond, matchParams);
    } else if (match.partial) {
        // A column of numbers compares a bound text as a number, so only the
        // beginning of its text form tells a prefix.
        cond = "substr(" + col + ", 1, length(" + mark(1) + ")) = " + mark(1);
        matchParams.push_back(value);
    } else if (match.caseInsensitive) {
        cond = "lower(" + col + ") = lower(" + mark(1) + ")";
        matchParams.push_back(value);
    } else {
        cond = col + " = " + mark(1);
        matchParams.push_back(value);
    }
    const std::string sql = "SELECT " + keyColumn(decl) + selectionTail(decl, sel, cond, params) + " LIMIT 1";
    params.insert(params.end(), matchParams.begin(), matchParams.end());
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_ROW) return sqlite3_column_int64(s.get(), 0);
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    return std::nullopt;
}

// One statement, so one read of the store: it counts the matches through the
// searched field's index (up to kManyMatches), then sorts the few or walks
// the order's index, or with none reads nothing more; SQLite runs only the
// branch of the CASE it takes. No match gives NULL (a key never is). The
// selection binds nothing here (searchIndex wants neither a range nor a
// field value), so every part numbers the match values alike.
std::optional<std::int64_t> SqliteDatabase::firstOfBeginning(const TableDecl& decl, const RowSelection& sel,
                                                             const std::string& cond,
                                                             const std::vector<Value>& matchParams) {
    thread_local BeginningTexts texts;
    const std::string& sql = texts.of(decl, sel, cond, [&] {
        std::vector<Value> none;
        const std::string key = "SELECT " + keyColumn(decl);
        const std::string many = std::to_string(kManyMatches);
        std::string made = "SELECT CASE (SELECT CASE WHEN n = 0 THEN 0 WHEN n < " + many +
                           " THEN 1 ELSE 2 END FROM (SELECT count(*) AS n FROM (SELECT 1 FROM " +
                           quoteIdent(decl.sqlName()) + " WHERE " + cond + " LIMIT " + many + "))) WHEN 1 THEN (" +
                           key + selectionTail(decl, sel, cond, none, OrderPlan::SortMatches) + " LIMIT 1) WHEN 2 THEN (" +
                           key + selectionTail(decl, sel, cond, none, OrderPlan::WalkIndex) + " LIMIT 1) END";
        if (!none.empty()) throw Error("A beginning searched in another index's order takes no selected values");
        return made;
    });
    Use s(statements_->get(sql));
    for (std::size_t i = 0; i < matchParams.size(); ++i)
        bindValue(db_, s.get(), static_cast<int>(i + 1), matchParams[i]);
    const int rc = sqlite3_step(s.get());
    if (rc != SQLITE_ROW) fail(db_, rc, "Cannot read table '" + decl.sqlName() + "'");
    if (sqlite3_column_type(s.get(), 0) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(s.get(), 0);
}

}  // namespace store
