// The first row of a selection whose field matches a value on the server:
// exactly, or a text by its beginning, with or without letter case, as the
// embedded store finds it (texts compared byte for byte, case folded in
// ASCII only).
#include <libpq-fe.h>

#include "platform/store/codec.h"
#include "platform/store/server_statements.h"
#include "platform/store/server_table_sql.h"

namespace store {

using namespace detail;
using namespace detail::pg;

namespace {

// The smallest text above every text that begins with `prefix`: its last
// character raised by one. UTF-8's byte order is the order of the
// characters' numbers, so the bound is a valid text whose bytes order as
// the embedded store compares them. None when every character is the last
// there is.
std::optional<std::string> prefixUpperBound(const std::string& prefix) {
    std::vector<char32_t> chars;
    for (std::size_t i = 0; i < prefix.size();) {
        const auto b = static_cast<unsigned char>(prefix[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < prefix.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(prefix[i + static_cast<std::size_t>(k)]) & 0x3F);
        chars.push_back(c);
        i += static_cast<std::size_t>(n);
    }
    while (!chars.empty() && chars.back() >= 0x10FFFF) chars.pop_back();
    if (chars.empty()) return std::nullopt;
    char32_t& last = chars.back();
    last = last == 0xD7FF ? 0xE000 : last + 1;
    std::string out;
    for (char32_t c : chars) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool isTextKind(Kind k) { return k == Kind::Text || k == Kind::Memo; }

}  // namespace

std::optional<std::int64_t> ServerDatabase::locate(const TableDecl& decl, const RowSelection& sel,
                                                   const Match& match) {
    if (match.field < 0 || static_cast<std::size_t>(match.field) >= decl.fields.size())
        throw Error("No field " + std::to_string(match.field) + " in table '" + decl.sqlName() + "'");
    const FieldDecl& f = decl.fields[static_cast<std::size_t>(match.field)];
    std::vector<Param> params;
    // The selection's values come first; the match values follow them.
    std::vector<std::string> conds = selectionConditions(decl, sel, params);
    const std::string col = columnName(f);
    // A column of another kind is compared by its text form where a text
    // is matched against it, as the embedded store compares it.
    const std::string asText = isTextKind(f.kind) ? col : col + "::text";
    auto text = [&](const Value& v) { return bind(params, {v, kTextOid}) + " COLLATE \"C\""; };
    const Value value = encode(f, match.value);
    if (match.partial && match.value.isText() && match.value.asText().empty()) {
        // Every text begins with the empty text, an empty field's included:
        // the first selected row matches.
    } else if (value.isNull()) {
        conds.push_back(col + " IS NULL");
    } else if (!value.isText()) {
        conds.push_back(col + " = " + bind(params, fieldParam(f.kind, value)));
    } else if (match.partial && match.caseInsensitive) {
        const std::string v = text(value);
        conds.push_back("lower(left(" + asText + ", length(" + v + "))) = lower(" + v + ")");
    } else if (match.partial && isTextKind(f.kind)) {
        // A range of the column's byte order, which an index on it serves.
        conds.push_back(col + " >= " + text(value));
        if (auto upper = prefixUpperBound(value.asText())) conds.push_back(col + " < " + text(Value(*upper)));
    } else if (match.partial) {
        const std::string v = text(value);
        conds.push_back("left(" + asText + ", length(" + v + ")) = " + v);
    } else if (match.caseInsensitive) {
        conds.push_back("lower(" + asText + ") = lower(" + text(value) + ")");
    } else if (isTextKind(f.kind) || f.kind == Kind::Date) {
        conds.push_back(col + " = " + bind(params, fieldParam(f.kind, value)));
    } else {
        conds.push_back(asText + " = " + text(value));
    }
    PgResult r = run("SELECT " + keyColumn(decl) + fromWhere(decl, conds) + selectionOrder(decl, sel) + " LIMIT 1",
                     params, "Cannot read table '" + decl.sqlName() + "'");
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return resultInt(r.get(), 0, 0);
}

}  // namespace store
