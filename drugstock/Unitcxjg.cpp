#include "drugstock/Unitcxjg.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ui/dbgrid.h"
#include "platform/ui/fonts.h"
#include "platform/ui/ime.h"

TFormcxjg::TFormcxjg(QWidget* owner, data::DataSource* results) : ui::Form(owner), results_(results) {
    setObjectName(QStringLiteral("Formcxjg"));
    setWindowTitle(QStringLiteral("查询结果"));
    setFont(ui::sansFont(11));
    setDesignBounds(294, 270, 542, 292);

    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    DBGridcxjg = new ui::DBGrid(this);
    DBGridcxjg->setObjectName(QStringLiteral("DBGridcxjg"));
    DBGridcxjg->setTitleFont(ui::sansFont(11));
    DBGridcxjg->setGridIme(ui::imeNamed(ui::ImeName::Wubi));
    fill->addWidget(DBGridcxjg);
}

TFormcxjg::~TFormcxjg() {
    // The grid lets go of the main window's data source before it goes.
    delete DBGridcxjg;
}

void TFormcxjg::showResults() {
    // Wherever the user left the window and its columns last time.
    setGeometry(designBounds());
    // No columns of its own: every column of the result under its heading,
    // built again for this result (the grid kept following the query while
    // hidden, so its rows are already this result's).
    if (DBGridcxjg->dataSource() == results_)
        DBGridcxjg->setColumns({});
    else
        DBGridcxjg->setDataSource(results_);
    showModal();
}

void TFormcxjg::closeEvent(QCloseEvent* event) {
    ui::Form::closeEvent(event);
    if (!event->isAccepted()) return;
    // Kept for the next search: hidden instead of closed, since a closed
    // window loses its native window, which the next showing would make
    // again and lay out from the start. Its headers' hiding would each lay
    // out the grid for a window that is going out of sight; the showing lays
    // it out.
    event->ignore();
    const QSignalBlocker titles(DBGridcxjg->horizontalHeader());
    const QSignalBlocker rows(DBGridcxjg->verticalHeader());
    hide();
}
