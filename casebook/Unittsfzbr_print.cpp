// The reminder window's call list: the patients it lists, in its order, with
// their telephone, follow-up date, whether they were reminded and what they
// answered, and an empty box for the caller to tick by hand.
#include <QStringList>
#include <memory>
#include <vector>

#include "casebook/Unitbinglidj.h"
#include "casebook/Unittsfzbr.h"
#include "platform/data/datasource.h"
#include "platform/data/dataset.h"
#include "platform/print/document.h"
#include "platform/print/preview.h"
#include "platform/store/date.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/gridmodel.h"
#include "platform/ui/seams.h"

namespace {

// Field and column title of the list; an empty field is the box to tick.
struct CallColumn {
    const char* field;
    const char* title;  // empty: the field's display label
    int widthPercent;
    print::Align align;
    double points = 0;
};
const CallColumn kCallColumns[] = {
    {"Id", "", 9, print::Align::Right},
    {"Xm", "", 13, print::Align::Left},
    {"Lxdh", "", 20, print::Align::Left},
    {"Fzyysj", "", 15, print::Align::Center},
    {"Sfylxfz", "已提示", 9, print::Align::Center},
    {"Dfhf", "", 24, print::Align::Left},
    {"", "已联系", 10, print::Align::Center, 16},
};
const char* const kTickBox = "□";

}  // namespace

std::unique_ptr<print::Document> TFormtsfzbr::callListDocument() {
    auto doc = std::make_unique<print::Document>(casebookClinicName(), QStringLiteral("明日复诊病人"));
    const int tomorrow = ui::seams().today() + 1;
    doc->setRunningLine(QStringLiteral("复诊日期：") + QString::fromStdString(store::dateText(tomorrow)));

    data::Dataset* patients = DBGridtsfzbr->dataSource() ? DBGridtsfzbr->dataSource()->dataset() : nullptr;
    std::vector<print::Column> columns;
    std::vector<const data::Field*> fields;
    for (const CallColumn& c : kCallColumns) {
        const data::Field* f = *c.field && patients ? patients->findField(c.field) : nullptr;
        QString title = QString::fromUtf8(c.title);
        if (title.isEmpty() && f) title = QString::fromStdString(f->label());
        columns.push_back({title, c.widthPercent, c.align, c.points});
        fields.push_back(f);
    }
    std::vector<QStringList> rows;
    const int count = patients && patients->active() ? patients->rowCount() : 0;
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (const data::Field* f : fields)
            row << (f ? ui::cellText(*f, patients->valueAt(r, f->index()), false) : QString::fromUtf8(kTickBox));
        rows.push_back(row);
    }
    doc->addTable(columns, rows);
    doc->addParagraph(QStringLiteral("共 %1 位病人").arg(count));
    return doc;
}

// What was typed in the list is written first, as moving off the row would
// write it; a refused write prints nothing.
void TFormtsfzbr::PrintCallList() {
    if (data::DataSource* source = DBGridtsfzbr->dataSource())
        if (data::Dataset* patients = source->dataset()) patients->checkBrowseMode();
    const std::unique_ptr<print::Document> doc = callListDocument();
    print::preview(*doc, this);
}
