#include "casebook/Unitczxmjg.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/grid_columns.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;

// Every title centred and taken from the query field's display label; no width.
const std::vector<ui::ColumnRow> kResultColumns = {
    {"Id", C}, {"Xm", C}, {"Xb", C}, {"Nl", C}, {"Gzdw", C}, {"Lxdh", C},
};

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
    DBGridDczxm->setColumns(ui::columnsOf(kResultColumns));
    DBGridDczxm->setDataSource(czxm);

    auto* bands = new ui::BandLayout(this);
    bands->addBand(DBGridDczxm, ui::Align::Fill);
}
