/*
 * Runs a statement against the session's store and keeps the decoded rows in memory as one shared
 * list. Opening and refreshing both go through runStatement, which lines the result's columns up
 * with the fields and then swaps in a new list. A list is replaced, never altered, so a snapshot
 * can hold the old one by pointer.
 */
#include "platform/data/query.h"

#include "platform/data/session.h"
#include "platform/store/codec.h"
#include "platform/text/text.h"

namespace data {

namespace {

using Rows = std::vector<store::Row>;

}  // namespace

struct Query::Impl {
    std::shared_ptr<const Rows> rows = std::make_shared<const Rows>();
};

Query::Query(Session& session) : Dataset(session), impl_(std::make_unique<Impl>()) {}

// After this destructor impl_ is gone and the base class no longer reaches the overrides here, so
// the data sources are released first.
Query::~Query() { releaseSources(); }

void Query::setFieldDecls(std::vector<store::FieldDecl> decls) {
    close();
    decls_ = std::move(decls);
    fields_.clear();
    for (std::size_t i = 0; i < decls_.size(); ++i)
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), decls_[i]));
    // One null per field, so the buffer matches the fields even before the query opens.
    buffer_.assign(fields_.size(), store::Value());
}

void Query::setSql(const std::string& sql) {
    close();
    sql_ = sql;
}

void Query::setParams(std::vector<store::Value> params) {
    close();
    params_ = std::move(params);
}

void Query::runStatement() {
    store::ResultSet rs = session_->db().query(sql_, params_);
    // Local SQL may write any table: no table may take its rows as unchanged.
    session_->wroteAnything();
    // Declared fields first, in their order; every other column follows as
    // a text field named after it.
    std::vector<int> columns;
    std::vector<bool> used(rs.columns.size(), false);
    for (const auto& d : decls_) {
        const int c = rs.columnIndex(d.name);
        if (c < 0) throw store::Error("Field '" + d.name + "' not found");
        columns.push_back(c);
        used[static_cast<std::size_t>(c)] = true;
    }
    std::vector<std::string> extra;
    // With B declared and a result of A, B, C, columns becomes 1, 0, 2 and extra becomes A, C:
    // entry f is the result column that feeds field f.
    for (std::size_t c = 0; c < rs.columns.size(); ++c) {
        if (used[c]) continue;
        extra.push_back(rs.columns[c].name);
        columns.push_back(static_cast<int>(c));
    }
    // The same columns as before keep their fields (a refresh, the same statement again).
    bool same = fields_.size() == decls_.size() + extra.size();
    for (std::size_t i = 0; same && i < extra.size(); ++i) same = fields_[decls_.size() + i]->name() == extra[i];
    if (!same) {
        // Only the undeclared fields at the end are dropped, so pointers to declared ones stay
        // valid.
        fields_.resize(decls_.size());
        for (const std::string& name : extra) {
            store::FieldDecl d{name, store::Kind::Text, 255, name, true};
            fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(fields_.size()), d));
        }
    }
    Rows rows;
    rows.reserve(rs.rows.size());
    for (auto& raw : rs.rows) {
        store::Row row;
        row.reserve(columns.size());
        for (std::size_t f = 0; f < columns.size(); ++f)
            row.push_back(store::decode(fields_[f]->kind(), std::move(raw[static_cast<std::size_t>(columns[f])])));
        rows.push_back(std::move(row));
    }
    impl_->rows = std::make_shared<const Rows>(std::move(rows));
    buffer_.assign(fields_.size(), store::Value());
}

void Query::doOpen() {
    if (sql_.empty()) throw store::Error("The query has no statement");
    runStatement();
}

// An empty list rather than none, since storedCount reads through the pointer.
void Query::doClose() { impl_->rows = std::make_shared<const Rows>(); }

int Query::storedCount() const { return static_cast<int>(impl_->rows->size()); }

const store::Row& Query::storedRow(int storedIndex) { return (*impl_->rows)[static_cast<std::size_t>(storedIndex)]; }

void Query::doPost() { checkCanModify(); }

void Query::doRemove() { checkCanModify(); }

void Query::doRefresh() { runStatement(); }

// Fields remade during the operation are not undone, so the buffer is fitted to the fields there
// are now: 3 values under 5 fields gain two nulls.
std::function<void()> Query::saveOwnState() {
    return [this, rows = impl_->rows] {
        impl_->rows = rows;
        buffer_.resize(fields_.size());
    };
}

}  // namespace data
