// Local SQL: one statement of a program's own, with bound parameters.
#include "platform/store/sqlite_database.h"
#include "platform/store/statements.h"
#include "platform/text/text.h"

namespace store {

using namespace detail;

// Letter case is ignored; of two columns with the same name the first is found.
int ResultSet::columnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (text::equalsIgnoreCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

ResultSet SqliteDatabase::query(const std::string& sql, const std::vector<Value>& params) {
    Use s(statements_->get(sql));
    // SQLite gives the highest parameter number, not the number of marks: a statement that uses ?1
    // twice takes one value.
    const int expected = sqlite3_bind_parameter_count(s.get());
    if (static_cast<int>(params.size()) != expected)
        throw Error("The statement takes " + std::to_string(expected) + " parameters, " +
                    std::to_string(params.size()) + " given");
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(db_, s.get(), static_cast<int>(i + 1), params[i]);
    // Done before the first step, so that no index remembered from before the statement outlives a
    // change it makes.
    if (!sqlite3_stmt_readonly(s.get())) forgetIndexes();  // it may add or drop one
    ResultSet rs;
    // The columns are described before any row is read, so a result without rows still has them.
    const int n = sqlite3_column_count(s.get());
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(s.get(), c);
        // Null for a column that is an expression, such as count(*); its type becomes the empty
        // text.
        const char* type = sqlite3_column_decltype(s.get(), c);
        rs.columns.push_back({name ? name : "", type ? type : ""});
    }
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        row.reserve(static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) row.push_back(columnValue(s.get(), c));
        rs.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(db_, rc, "Cannot run the statement");
    return rs;
}

}  // namespace store
