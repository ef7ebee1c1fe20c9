#include "casebook/Unittsfzbr.h"

#include <QKeySequence>
#include <QShortcut>

#include "platform/ui/application.h"
#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/fonts.h"
#include "platform/ui/grid_columns.h"
#include "platform/ui/ime.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

// No column sets an input-method mode, only a preferred input method.
const ui::Ime kAbc = ui::imeNamed(ui::ImeName::SmartAbcSpaced);
const ui::Ime kWubi = ui::imeNamed(ui::ImeName::Wubi);

// Titles are the fields' display labels; width 0 is the default width.
const std::vector<ui::ColumnRow> kReminderColumns = {
    // field     title width read-only input method  pick list
    {"Czrq",    C,    0},
    {"Id",      C,    64},
    {"Xm",      C,    64,   false,    kAbc},
    {"Xb",      C,    64,   false,    kAbc,         {"男", "女"}},
    {"Nl",      C,    64},
    {"Lxdh",    C,    64},
    {"Fzyysj",  C,    64},
    {"Sfylxfz", L,    64,   false,    {},           {"是", "否"}},
    {"Dfhf",    L,    64,   false,    {},           {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"}},
    {"Jtcy",    L,    64,   false,    kAbc},
    {"Gzdw",    C,    64,   false,    kWubi},
    {"Txdz",    C,    64,   false,    kAbc},
    {"Dzyx",    C,    0},
};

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
    DBGridtsfzbr->setColumns(ui::columnsOf(kReminderColumns));
    DBGridtsfzbr->setDataSource(bingren);
    bands->addBand(DBGridtsfzbr, ui::Align::Fill);

    setTabOrder(DBGridtsfzbr, DBNavigatortsfzbr);

    auto* printKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    printKey->setObjectName(QStringLiteral("ShortcutPrintCallList"));
    printKey->setContext(Qt::WindowShortcut);
    connect(printKey, &QShortcut::activated, this, [this] { ui::guard([this] { PrintCallList(); }); });
}
