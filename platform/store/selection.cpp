/*
 * Turns a row selection into the part of a SELECT from FROM onwards, along with the values it
 * binds. The values are numbered in a fixed order: the range first, then the stored forms of the
 * field value, then whatever the caller's condition uses. A caller can ask for the count
 * beforehand to number its own marks, so the counting and the building must change together. The
 * numbers come from the size of the parameter list, so the count fits only a list that was empty
 * at the start.
 */
#include "platform/store/selection.h"

#include "platform/store/codec.h"
#include "platform/store/date.h"
#include "platform/store/sql_names.h"
#include "platform/store/table_sql.h"

namespace store::detail {

namespace {

// The stored values a field must hold to read back as `value`: every text
// form of a date's day, else the one stored form; none for an empty value
// (the field is empty) or a day no text can name.
std::vector<Value> storedForms(const FieldDecl& f, const Value& value) {
    std::vector<Value> out;
    const Value stored = encode(f, value);
    if (stored.isNull()) return out;
    if (f.kind == Kind::Date && value.isInt()) {
        for (std::string& t : dateTexts(static_cast<int>(value.asInt()))) out.emplace_back(std::move(t));
        return out;
    }
    out.push_back(stored);
    return out;
}

const FieldDecl& selectedField(const TableDecl& decl, const RowSelection::FieldValue& fv) {
    if (fv.field < 0 || static_cast<std::size_t>(fv.field) >= decl.fields.size())
        throw Error("No field " + std::to_string(fv.field) + " in table '" + decl.sqlName() + "'");
    return decl.fields[static_cast<std::size_t>(fv.field)];
}

}  // namespace

std::size_t selectionParamCount(const TableDecl& decl, const RowSelection& sel) {
    // A range and a date with three text forms give 4, so the caller's first mark is ?5.
    std::size_t n = sel.rangeValue && !sel.indexName.empty() ? 1 : 0;
    if (sel.equals) n += storedForms(selectedField(decl, *sel.equals), sel.equals->value).size();
    return n;
}

std::string selectionTail(const TableDecl& decl, const RowSelection& sel,
                          const std::string& extraCondition, std::vector<Value>& params,
                          OrderPlan plan) {
    std::string sql = " FROM " + quoteIdent(decl.sqlName());
    // With INDEXED BY, SQLite refuses the statement if it cannot use that index, and never quietly
    // takes another plan.
    if (plan == OrderPlan::WalkIndex && !sel.indexName.empty())
        sql += " INDEXED BY " + quoteIdent(requireIndex(decl, sel.indexName).name);
    // A unary + keeps SQLite from walking an index for the order.
    const std::string sortedBy = plan == OrderPlan::SortMatches ? "+" : "";
    std::vector<std::string> conds;
    std::string order;
    if (!sel.indexName.empty()) {
        const IndexDecl& idx = requireIndex(decl, sel.indexName);
        // Each field leaves a trailing comma, which the key column added at the end always
        // follows.
        for (const auto& name : idx.fields) order += sortedBy + quoteIdent(requireField(decl, name).name) + ", ";
        if (sel.rangeValue) {
            const FieldDecl& first = requireField(decl, idx.fields.front());
            params.push_back(encode(first, *sel.rangeValue));
            // IS also matches when the encoded value is null, where = would select no row.
            conds.push_back(quoteIdent(first.name) + " IS ?" + std::to_string(params.size()));
        }
    } else if (sel.rangeValue) {
        throw Error("A range needs an index");
    }
    if (sel.equals) {
        const FieldDecl& f = selectedField(decl, *sel.equals);
        const std::vector<Value> forms = storedForms(f, sel.equals->value);
        // No forms can mean two things, told apart by encoding again: a day that no text can name
        // matches no row, while an empty value matches the empty fields.
        if (!encode(f, sel.equals->value).isNull() && forms.empty()) {
            conds.push_back("0");
        } else if (forms.empty()) {
            conds.push_back(quoteIdent(f.name) + " IS NULL");
        } else {
            std::string in;
            for (const Value& v : forms) {
                // Pushed before it is numbered: after a range at ?1, two forms become ?2 and ?3.
                params.push_back(v);
                in += (in.empty() ? "?" : ", ?") + std::to_string(params.size());
            }
            conds.push_back(quoteIdent(f.name) + " IN (" + in + ")");
        }
    }
    if (!extraCondition.empty()) conds.push_back(extraCondition);
    for (std::size_t i = 0; i < conds.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + conds[i];
    // The key comes last to settle ties, so rows with equal index fields still have a definite
    // order; without an index it is the whole order.
    sql += " ORDER BY " + order + sortedBy + keyColumn(decl);
    return sql;
}

}  // namespace store::detail
