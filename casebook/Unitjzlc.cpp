#include "casebook/Unitjzlc.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/font_choice.h"
#include "platform/ui/grid_columns.h"
#include "platform/ui/ime.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

const ui::Ime kWubi = ui::imeNamed(ui::ImeName::Wubi);
const ui::Ime kPinyin = ui::imeNamed(ui::ImeName::Pinyin, ui::Ime::Chinese);

// Titles are the fields' display labels; no width, pick list or read-only column.
const std::vector<ui::ColumnRow> kPatientColumns = {
    {"Id",     C},
    {"Xm",     C},
    {"Xb",     C},
    {"Nl",     C},
    {"Lxdh",   L},
    {"Czrq",   C},
    {"Fzyysj", C},
    {"Gzdw",   C},
};

const std::vector<ui::ColumnRow> kVisitColumns = {
    // field    title width read-only input method
    {"Id",     C},
    {"Brid",   C},
    {"Lzrq",   C},
    {"Zhsu",   C,    0,    false,    kPinyin},
    {"Fzyysj", C},
    {"Jzys",   C},
    {"Jtcy",   L,    0,    false,    kPinyin},
};

// Visits are browsed and edited here, never started or deleted from the
// navigator (Ctrl+Delete in the grid still deletes after the confirmation).
constexpr unsigned kVisitButtons = 1u << ui::NavFirst | 1u << ui::NavPrior | 1u << ui::NavNext |
                                   1u << ui::NavLast | 1u << ui::NavEdit | 1u << ui::NavPost |
                                   1u << ui::NavCancel | 1u << ui::NavRefresh;

}  // namespace

TFormjzlc::TFormjzlc(QWidget* owner, data::DataSource* bingren, data::DataSource* bingli)
    : ui::Form(owner) {
    setObjectName(QStringLiteral("Formjzlc"));
    setWindowTitle(QStringLiteral("就诊历程"));
    setDesignBounds(243, 158, 696, 480);
    setMaximisedAtStart(true);

    auto* bands = new ui::BandLayout(this);

    DBGridBingren = new ui::DBGrid(this);
    DBGridBingren->setObjectName(QStringLiteral("DBGridBingren"));
    DBGridBingren->setGridIme(kWubi);
    DBGridBingren->setColumns(ui::columnsOf(kPatientColumns));
    DBGridBingren->setDataSource(bingren);
    bands->addBand(DBGridBingren, ui::Align::Top, 97);

    Splitter1 = bands->addSplitter(ui::Align::Top, 3);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    DBNavigatorBingLi = new ui::DBNavigator(this);
    DBNavigatorBingLi->setObjectName(QStringLiteral("DBNavigatorBingLi"));
    DBNavigatorBingLi->setDataSource(bingli);
    DBNavigatorBingLi->setVisibleButtons(kVisitButtons);
    DBNavigatorBingLi->setShowHints(false);
    bands->addBand(DBNavigatorBingLi, ui::Align::Bottom, 25);

    DBGridBingLi = new ui::DBGrid(this);
    DBGridBingLi->setObjectName(QStringLiteral("DBGridBingLi"));
    DBGridBingLi->setGridIme(kWubi);
    DBGridBingLi->setColumns(ui::columnsOf(kVisitColumns));
    DBGridBingLi->setDataSource(bingli);
    DBGridBingLi->onDblClick = [this] { DBGridBingLiDblClick(); };
    bands->addBand(DBGridBingLi, ui::Align::Fill);

    setTabOrder(DBNavigatorBingLi, DBGridBingren);
    setTabOrder(DBGridBingren, DBGridBingLi);
}

void TFormjzlc::DBGridBingLiDblClick() { ui::chooseFontFor(this, *DBGridBingLi); }
