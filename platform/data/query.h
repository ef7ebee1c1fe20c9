// A read-only dataset holding the result of one local SQL statement with
// bound parameters. Declared fields give the result typed fields with display
// labels; columns that are not declared become text fields named as the column.
// Declared fields live as long as the query; the others follow them and are
// made anew when an open brings other columns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/store/decl.h"
#include "platform/store/value.h"

namespace data {

class Query : public Dataset {
public:
    explicit Query(Session& session);
    ~Query() override;

    bool canModify() const override { return false; }  // edit operations: store::Error

    void setFieldDecls(std::vector<store::FieldDecl> decls);
    // Replacing the statement or a parameter of an open query closes it first.
    void setSql(const std::string& sql);
    const std::string& sql() const { return sql_; }
    void setParams(std::vector<store::Value> params);

protected:
    std::function<void()> saveOwnState() override;
    void doOpen() override;
    void doClose() override;
    int storedCount() const override;
    const store::Row& storedRow(int storedIndex) override;
    void doPost() override;
    void doRemove() override;
    void doRefresh() override;

private:
    struct Impl;
    void runStatement();  // reads the result into typed rows
    std::string sql_;
    std::vector<store::Value> params_;
    std::vector<store::FieldDecl> decls_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace data
