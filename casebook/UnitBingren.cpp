#include "casebook/UnitBingren.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/font_choice.h"
#include "platform/ui/fonts.h"
#include "platform/ui/grid_columns.h"
#include "platform/ui/ime.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

const ui::Ime kPinyin = ui::imeNamed(ui::ImeName::Pinyin, ui::Ime::Chinese);
const ui::Ime kAbc = ui::imeNamed(ui::ImeName::SmartAbcSpaced);

// Titles are the fields' display labels; no width is set.
const std::vector<ui::ColumnRow> kPatientColumns = {
    // field     title width read-only input method  pick list
    {"Czrq",    C},
    {"Id",      C},
    {"Xm",      C,    0,    false,    kPinyin},
    {"Xb",      C,    0,    false,    kPinyin,      {"男", "女"}},
    {"Nl",      C},
    {"Lxdh",    C},
    {"Fzyysj",  C},
    {"Sfylxfz", L,    0,    false,    {},           {"是", "否"}},
    {"Dfhf",    L,    0,    false,    {},           {"按时复诊", "改时再约", "放弃治疗", "无人应答", "电话换号"}},
    {"Jtcy",    L,    0,    false,    kPinyin},
    {"Gzdw",    C,    0,    false,    kPinyin},
    {"Txdz",    C,    0,    false,    kAbc},
    {"Dzyx",    C},
};

}  // namespace

TFormAllBingren::TFormAllBingren(QWidget* owner, data::DataSource* bingren) : ui::Form(owner) {
    setObjectName(QStringLiteral("FormAllBingren"));
    setWindowTitle(QStringLiteral("所有病人档案"));
    setDesignBounds(237, 194, 696, 480);
    setMaximisedAtStart(true);

    DBNavigator1 = new ui::DBNavigator(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(bingren);
    DBNavigator1->setVisibleButtons(ui::kAllNavButtons);
    DBNavigator1->setShowHints(false);
    DBNavigator1->setConfirmDelete(true);

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setCellFont(ui::sansFont(13));
    DBGrid1->setTitleFont(ui::sansFont(11));
    DBGrid1->setGridIme(ui::imeNamed(ui::ImeName::Wubi));
    DBGrid1->setColumns(ui::columnsOf(kPatientColumns));
    DBGrid1->setDataSource(bingren);
    DBGrid1->onDblClick = [this] { DBGrid1DblClick(); };

    auto* bands = new ui::BandLayout(this);
    bands->addBand(DBNavigator1, ui::Align::Bottom, 25);
    bands->addBand(DBGrid1, ui::Align::Fill);

    setTabOrder(DBNavigator1, DBGrid1);
}

void TFormAllBingren::DBGrid1DblClick() { ui::chooseFontFor(this, *DBGrid1); }
