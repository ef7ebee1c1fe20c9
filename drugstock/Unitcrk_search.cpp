// The search: the code/name box locates as it is typed in, and the four
// locate buttons search their table for rows containing the text and let the
// user pick one.
#include <utility>
#include <vector>

#include "drugstock/Unitcrk.h"
#include "drugstock/Unitcxjg.h"
#include "platform/store/sql_names.h"
#include "platform/text/text.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/edit.h"

// The locate selections: three columns of the table under their result
// headings, and the column the text is looked for in. The search text
// travels only as the bound parameter.
struct ResultColumn {
    const char* field;
    const char* heading;
};
struct SearchSelection {
    ResultColumn columns[3];
    const char* codeColumn;
    const char* nameColumn;  // nullptr: the code column whatever the text
};

namespace {

// Codes and numbers sort below this text; names (Chinese ones included) do not.
constexpr const char* kNameThreshold = "zzzzzzzz";

bool isCode(const std::string& s) { return text::compareOrdinal(s, kNameThreshold) < 0; }

const SearchSelection kDrugSearch = {
    {{"Bianma", "编码"}, {"Pingming", "品名"}, {"Guige", "规格"}}, "Bianma", "Pingming"};
const SearchSelection kPartnerSearch = {
    {{"Gysbianma", "供应商编码"}, {"Gysmc", "供应商名称"}, {"Lxr", "联系人"}},
    "Gysbianma", "Gysmc"};
const SearchSelection kStockInSearch = {
    {{"Rkdbianhao", "入库编号"}, {"Bianma", "材料编码"}, {"Rkriqi", "入库日期"}},
    "Rkdbianhao", nullptr};
const SearchSelection kStockOutSearch = {
    {{"Ckdbianhao", "出库编号"}, {"Bianma", "材料编码"}, {"Ckriqi", "出库日期"}},
    "Ckdbianhao", nullptr};

}  // namespace

// The box's text trimmed and written back; what the box holds afterwards. A
// text that differs raises the change handling inside the write, and a
// locate there that cannot post the pending row ends the caller as well. A
// text with nothing to trim is left as it is, with its cursor and undo.
std::string TFormcrk::trimBox() {
    const std::string typed = EditBM->text().toStdString();
    const std::string trimmed = text::trim(typed);
    if (trimmed == typed) return typed;
    EditBM->setText(QString::fromStdString(trimmed));
    return EditBM->text().toStdString();
}

void TFormcrk::EditBMChange(QWidget*) {
    const std::string key = trimBox();
    if (!isCode(key)) return;
    data::Table* table;
    const char* field;
    const data::DataSource* source = DBNavigator1->dataSource();
    if (source == &DataSourcekucun) {
        table = Tablekucun.get();
        field = "Bianma";
    } else if (source == &DataSourcegongyingshang) {
        table = Tablegongyingshang.get();
        field = "Gysbianma";
    } else if (source == &DataSourceruku) {
        table = Tableruku.get();
        field = "Rkdbianhao";
    } else {
        table = Tablechuku.get();
        field = "Ckdbianhao";
    }
    table->locateText(field, key, {.partialKey = true, .caseInsensitive = false});
}

namespace {

std::string selectionSql(const data::Table& table, const SearchSelection& s, const char* column) {
    using store::quoteIdent;
    std::string sql = "SELECT ";
    for (const ResultColumn& c : s.columns) {
        if (&c != s.columns) sql += ", ";
        sql += quoteIdent(c.field) + " AS " + quoteIdent(c.heading);
    }
    // "Contains": the % around the text are put in by the statement. SQLite
    // prepares a statement whose LIKE pattern is a bare parameter again for
    // every new value (a pattern could let it use an index, one that begins
    // with % never does); this one stays prepared.
    return sql + " FROM " + quoteIdent(table.decl().sqlName()) + " WHERE " + quoteIdent(column) +
           " LIKE ('%' || ?1 || '%')";
}

// The result's fields: each column keeps the kind and size of its table
// field (a date shows as a date, a column is as wide as its field), named
// and titled by its heading.
std::vector<store::FieldDecl> resultFields(const data::Table& table, const SearchSelection& s) {
    std::vector<store::FieldDecl> fields;
    for (const ResultColumn& c : s.columns) {
        store::FieldDecl d = table.decl().fields.at(static_cast<std::size_t>(table.decl().fieldIndex(c.field)));
        d.name = d.label = c.heading;
        d.readOnly = true;
        fields.push_back(std::move(d));
    }
    return fields;
}

}  // namespace

void TFormcrk::search(data::DataSource* source, data::Table& table, const SearchSelection& s) {
    DBNavigator1->setDataSource(source);
    const std::string text = trimBox();
    QueryDingWei->close();
    const char* column = s.nameColumn && !isCode(text) ? s.nameColumn : s.codeColumn;
    QueryDingWei->setSql(selectionSql(table, s, column));
    QueryDingWei->setFieldDecls(resultFields(table, s));
    QueryDingWei->setParams({store::Value(text)});
    QueryDingWei->open();
    if (QueryDingWei->isEmpty()) return;

    if (!Formcxjg) Formcxjg = new TFormcxjg(this, &DataSourceDingWei);
    Formcxjg->showResults();
    EditBM->setText(QString::fromStdString(QueryDingWei->fields().front()->asString()));
}

void TFormcrk::BitBtnDWKCClick(QWidget*) { search(&DataSourcekucun, *Tablekucun, kDrugSearch); }
void TFormcrk::BitBtnDWGYSClick(QWidget*) {
    search(&DataSourcegongyingshang, *Tablegongyingshang, kPartnerSearch);
}
void TFormcrk::BitBtnDwrkClick(QWidget*) { search(&DataSourceruku, *Tableruku, kStockInSearch); }
void TFormcrk::BitBtnDwckClick(QWidget*) { search(&DataSourcechuku, *Tablechuku, kStockOutSearch); }
