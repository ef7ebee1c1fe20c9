// What the main window prints: the stock list of every drug in code order
// (Ctrl+P and the print button) and the stock-in and stock-out ledger
// (Ctrl+Shift+P) of the current drug, or of every drug while a show-all box
// is checked. Pending rows are written first, as any action that leaves them
// does; a refused write prints nothing.
#include <QStringList>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drugstock/Unitcrk.h"
#include "platform/data/query.h"
#include "platform/print/document.h"
#include "platform/print/preview.h"
#include "platform/ui/application.h"
#include "platform/ui/checkbox.h"

namespace {

const char* const kNoDrug = "没有当前药品，无法打印。";

// The clinic's name is the beginning of the program's title, up to and with
// the word for clinic.
QString clinicName() {
    const QString title = ui::Application::title();
    const qsizetype at = title.indexOf(QStringLiteral("诊所"));
    return at >= 0 ? title.left(at + 2) : title;
}

// Amounts with two decimals; unit prices with up to four, as the bookings
// reckon them.
QString amountText(double v) { return QString::number(v, 'f', 2); }
QString priceText(double v) {
    QString s = QString::number(v, 'f', 4);
    while (s.endsWith(u'0') && s.indexOf(u'.') < s.size() - 3) s.chop(1);
    return s;
}

std::vector<store::FieldDecl> declsOf(const store::TableDecl& table, std::initializer_list<const char*> names) {
    std::vector<store::FieldDecl> decls;
    for (const char* name : names) decls.push_back(table.fields.at(static_cast<std::size_t>(table.fieldIndex(name))));
    return decls;
}

QString textOf(const data::Field& f) { return QString::fromStdString(f.asString()); }

struct DrugLine {
    QString name;
    std::int32_t stock = 0;
};

}  // namespace

void TFormcrk::finishPendingRows() {
    // Stock rows first: their bookings go into the drug row, finished last.
    for (data::Table* t : {Tableruku.get(), Tablechuku.get(), Tablegongyingshang.get(), Tablekucun.get()})
        t->checkBrowseMode();
}

std::unique_ptr<print::Document> TFormcrk::stockListDocument() {
    print::PageSetup page;
    page.orientation = print::Orientation::Landscape;
    auto doc = std::make_unique<print::Document>(clinicName(), QStringLiteral("药品库存清单"), page);

    const store::TableDecl& drugs = Tablekucun->decl();
    data::Query list(*session);
    list.setFieldDecls(declsOf(drugs, {"Bianma", "Pingming", "Guige", "Changjia", "Pihao", "Kucun", "Pjrkj", "Pjckj"}));
    list.setSql("SELECT Bianma, Pingming, Guige, Changjia, Pihao, Kucun, Pjrkj, Pjckj FROM " + drugs.sqlName() +
                " ORDER BY Bianma");
    list.open();

    const std::vector<print::Column> columns = {
        {QString::fromStdString(TablekucunBianma->label()), 10, print::Align::Left},
        {QString::fromStdString(TablekucunPingming->label()), 17, print::Align::Left},
        {QString::fromStdString(TablekucunGuige->label()), 13, print::Align::Left},
        {QString::fromStdString(TablekucunChangjia->label()), 15, print::Align::Left},
        {QString::fromStdString(TablekucunPihao->label()), 9, print::Align::Left},
        {QString::fromStdString(TablekucunKucun->label()), 7, print::Align::Right},
        {QString::fromStdString(TablekucunPjrkj->label()), 9, print::Align::Right},
        {QString::fromStdString(TablekucunPjckj->label()), 9, print::Align::Right},
        {QStringLiteral("库存金额"), 11, print::Align::Right},
    };
    std::vector<QStringList> rows;
    double total = 0;
    for (list.first(); !list.eof(); list.next()) {
        const std::int32_t stock = list.fieldByName("Kucun").asInteger();
        const double averageIn = list.fieldByName("Pjrkj").asFloat();
        // The stock valued at what it cost on average.
        const double value = stock * averageIn;
        total += value;
        rows.push_back({textOf(list.fieldByName("Bianma")), textOf(list.fieldByName("Pingming")),
                        textOf(list.fieldByName("Guige")), textOf(list.fieldByName("Changjia")),
                        textOf(list.fieldByName("Pihao")), QString::number(stock), priceText(averageIn),
                        priceText(list.fieldByName("Pjckj").asFloat()), amountText(value)});
    }
    const int count = static_cast<int>(rows.size());
    doc->addTable(columns, rows,
                  {QStringLiteral("合计"), QStringLiteral("共 %1 种药品").arg(count), {}, {}, {}, {}, {}, {},
                   amountText(total)});
    return doc;
}

std::unique_ptr<print::Document> TFormcrk::ledgerDocument(bool allDrugs) {
    print::PageSetup page;
    page.orientation = print::Orientation::Landscape;
    auto doc = std::make_unique<print::Document>(clinicName(), QStringLiteral("药品入库出库明细"), page);

    // Names and booked stock of the drugs, by code.
    std::map<std::string, DrugLine> drugLines;
    {
        data::Query names(*session);
        names.setFieldDecls(declsOf(Tablekucun->decl(), {"Bianma", "Pingming", "Kucun"}));
        names.setSql("SELECT Bianma, Pingming, Kucun FROM " + Tablekucun->decl().sqlName());
        names.open();
        for (names.first(); !names.eof(); names.next())
            drugLines.emplace(names.fieldByName("Bianma").asString(),
                              DrugLine{textOf(names.fieldByName("Pingming")), names.fieldByName("Kucun").asInteger()});
    }

    const std::string code = TablekucunBianma->asString();
    const std::string where = allDrugs ? std::string() : " WHERE IFNULL(Bianma, '') = ?";
    data::Query ledger(*session);
    ledger.setFieldDecls({
        {"Side", store::Kind::Int32, 0, "Side"},
        {"Danhao", store::Kind::Text, 11, "单号"},
        {"Bianma", store::Kind::Text, 10, "药品编码"},
        {"Riqi", store::Kind::Date, 0, "日期"},
        {"Shuliang", store::Kind::Int32, 0, "数量"},
        {"Danjia", store::Kind::Currency, 0, "单价"},
        {"Beizhu", store::Kind::Text, 20, "备注"},
    });
    // Both tables in one list: by drug, then by date, receipts of a day
    // before issues, each table in the order its rows were written.
    ledger.setSql("SELECT 0 AS Side, Rkdbianhao AS Danhao, IFNULL(Bianma, '') AS Bianma, Rkriqi AS Riqi, "
                  "Rkshuliang AS Shuliang, Rkdanjia AS Danjia, Rkbz AS Beizhu, rowid AS Xuhao FROM " +
                  Tableruku->decl().sqlName() + where +
                  " UNION ALL SELECT 1, Ckdbianhao, IFNULL(Bianma, ''), Ckriqi, Ckshuliang, Ckdanjia, Ckbz, rowid FROM " +
                  Tablechuku->decl().sqlName() + where + " ORDER BY Bianma, Riqi, Side, Xuhao");
    if (!allDrugs) ledger.setParams({store::Value(code), store::Value(code)});
    ledger.open();

    const std::vector<print::Column> columns = {
        {QStringLiteral("单号"), 14, print::Align::Left},   {QStringLiteral("类别"), 7, print::Align::Center},
        {QStringLiteral("日期"), 12, print::Align::Center}, {QStringLiteral("数量"), 9, print::Align::Right},
        {QStringLiteral("单价"), 11, print::Align::Right},  {QStringLiteral("金额"), 12, print::Align::Right},
        {QStringLiteral("备注"), 24, print::Align::Left},   {QStringLiteral("结存"), 11, print::Align::Right},
    };
    auto drugCaption = [&](const std::string& c) {
        const auto it = drugLines.find(c);
        QString caption = QStringLiteral("药品编码：%1").arg(QString::fromStdString(c));
        if (it != drugLines.end()) caption += QStringLiteral("    药品名称：%1").arg(it->second.name);
        return caption;
    };
    auto closeDrug = [&](const std::string& c, std::vector<QStringList>& rows) {
        doc->addSection(drugCaption(c));
        doc->addTable(columns, rows);
        const auto it = drugLines.find(c);
        if (it != drugLines.end()) doc->addParagraph(QStringLiteral("账面库存：%1").arg(it->second.stock));
        rows.clear();
    };

    doc->setRunningLine(allDrugs ? QStringLiteral("全部药品") : drugCaption(code));
    std::vector<QStringList> rows;
    std::string current;
    bool any = false;
    std::int64_t balance = 0;
    for (ledger.first(); !ledger.eof(); ledger.next()) {
        const std::string drug = ledger.fieldByName("Bianma").asString();
        if (any && drug != current) {
            closeDrug(current, rows);
            balance = 0;
        }
        current = drug;
        any = true;
        const bool in = ledger.fieldByName("Side").asInteger() == 0;
        const std::int32_t quantity = ledger.fieldByName("Shuliang").asInteger();
        const double price = ledger.fieldByName("Danjia").asFloat();
        // The running stock: what came in less what went out, row by row.
        balance += in ? quantity : -static_cast<std::int64_t>(quantity);
        rows.push_back({textOf(ledger.fieldByName("Danhao")), in ? QStringLiteral("入库") : QStringLiteral("出库"),
                        textOf(ledger.fieldByName("Riqi")), QString::number(quantity), priceText(price),
                        amountText(quantity * price), textOf(ledger.fieldByName("Beizhu")),
                        QString::number(balance)});
    }
    if (any) {
        closeDrug(current, rows);
    } else {
        if (!allDrugs) doc->addSection(drugCaption(code));
        doc->addParagraph(QStringLiteral("没有入库或出库记录。"));
    }
    return doc;
}

void TFormcrk::PrintStockList() {
    finishPendingRows();
    const std::unique_ptr<print::Document> doc = stockListDocument();
    print::preview(*doc, this);
}

void TFormcrk::PrintLedger() {
    finishPendingRows();
    const bool allDrugs = CheckBoxQXRKXX->isChecked() || CheckBoxQXCKXX->isChecked();
    if (!allDrugs && (!Tablekucun->active() || Tablekucun->isEmpty())) {
        ui::messageBox(QString::fromUtf8(kNoDrug));
        return;
    }
    const std::unique_ptr<print::Document> doc = ledgerDocument(allDrugs);
    print::preview(*doc, this);
}
