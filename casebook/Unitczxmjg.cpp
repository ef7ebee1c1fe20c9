#include "casebook/Unitczxmjg.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"

namespace {

// Every title centred and taken from the query field's display label; no width.
const char* const kResultFields[] = {"Id", "Xm", "Xb", "Nl", "Gzdw", "Lxdh"};

std::vector<ui::Column> resultColumns() {
    std::vector<ui::Column> columns;
    for (const char* field : kResultFields) {
        ui::Column c;
        c.field = QString::fromUtf8(field);
        c.titleAlign = Qt::AlignHCenter;
        columns.push_back(std::move(c));
    }
    return columns;
}

}  // namespace

TFormczxmjg::TFormczxmjg(QWidget* owner, data::DataSource* czxm) : ui::Form(owner) {
    setObjectName(QStringLiteral("Formczxmjg"));
    setWindowTitle(QStringLiteral("查找姓名结果"));
    // A sizable window with the system menu and the minimise button, no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setDesignBounds(258, 224, 675, 329);

    DBGridDczxm = new ui::DBGrid(this);
    DBGridDczxm->setObjectName(QStringLiteral("DBGridDczxm"));
    DBGridDczxm->setColumns(resultColumns());
    DBGridDczxm->setDataSource(czxm);

    auto* bands = new ui::BandLayout(this);
    bands->addBand(DBGridDczxm, ui::Align::Fill);
}
