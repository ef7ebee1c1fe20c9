#include "casebook/Unittsfzbr.h"

#include <QKeySequence>
#include <QShortcut>

#include "platform/ui/application.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/fonts.h"
#include "platform/ui/ime.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

const QString kAbc = ui::imeName(ui::ImeName::SmartAbcSpaced);
const QString kWubi = ui::imeName(ui::ImeName::Wubi);

// No column sets an input-method mode, only a preferred input method.
ui::Column column(const char* field, Qt::Alignment titleAlign, int width, const QString& ime = {},
                  QStringList pickList = {}) {
    ui::Column c;
    c.field = QString::fromUtf8(field);
    c.titleAlign = titleAlign;
    c.width = width;
    c.ime.preferred = ime;
    c.pickList = std::move(pickList);
    return c;
}

// Titles are the fields' display labels; width 0 is the default width.
std::vector<ui::Column> reminderColumns() {
    return {
        //     field      title width input method  pick list
        column("Czrq",    C,    0),
        column("Id",      C,    64),
        column("Xm",      C,    64,   kAbc),
        column("Xb",      C,    64,   kAbc,         {"男", "女"}),
        column("Nl",      C,    64),
        column("Lxdh",    C,    64),
        column("Fzyysj",  C,    64),
        column("Sfylxfz", L,    64,   {},           {"是", "否"}),
        column("Dfhf",    L,    64,   {},           {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"}),
        column("Jtcy",    L,    64,   kAbc),
        column("Gzdw",    C,    64,   kWubi),
        column("Txdz",    C,    64,   kAbc),
        column("Dzyx",    C,    0),
    };
}

// Reminded patients are recorded here, never deleted.
constexpr unsigned kReminderButtons = ui::kAllNavButtons & ~(1u << ui::NavDelete);

}  // namespace

TFormtsfzbr::TFormtsfzbr(QWidget* owner, data::DataSource* bingren) : ui::Form(owner) {
    setObjectName(QStringLiteral("Formtsfzbr"));
    setWindowTitle(QStringLiteral("提示复诊病人"));
    setDesignBounds(378, 108, 696, 480);
    setMaximisedAtStart(true);

    auto* bands = new ui::BandLayout(this);

    DBNavigatortsfzbr = new ui::DBNavigator(this);
    DBNavigatortsfzbr->setObjectName(QStringLiteral("DBNavigatortsfzbr"));
    DBNavigatortsfzbr->setDataSource(bingren);
    DBNavigatortsfzbr->setVisibleButtons(kReminderButtons);
    DBNavigatortsfzbr->setShowHints(false);
    bands->addBand(DBNavigatortsfzbr, ui::Align::Bottom, 25);

    DBGridtsfzbr = new ui::DBGrid(this);
    DBGridtsfzbr->setObjectName(QStringLiteral("DBGridtsfzbr"));
    DBGridtsfzbr->setCellFont(ui::sansFont(13));
    DBGridtsfzbr->setTitleFont(ui::sansFont(11));
    DBGridtsfzbr->setColumns(reminderColumns());
    DBGridtsfzbr->setDataSource(bingren);
    bands->addBand(DBGridtsfzbr, ui::Align::Fill);

    setTabOrder(DBGridtsfzbr, DBNavigatortsfzbr);

    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    printKey->setObjectName(QStringLiteral("ShortcutPrintCallList"));
    printKey->setContext(Qt::WindowShortcut);
    connect(printKey, &QShortcut::activated, this, [this] { ui::guard([this] { PrintCallList(); }); });
}
