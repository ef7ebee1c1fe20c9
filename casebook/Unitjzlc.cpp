#include "casebook/Unitjzlc.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/font_choice.h"
#include "platform/ui/ime.h"

namespace {

constexpr Qt::Alignment C = Qt::AlignHCenter;
constexpr Qt::Alignment L = Qt::AlignLeft;

const ui::Ime kWubi = ui::imeNamed(ui::ImeName::Wubi);
const ui::Ime kPinyin = ui::imeNamed(ui::ImeName::Pinyin, ui::Ime::Chinese);

ui::Column column(const char* field, Qt::Alignment titleAlign, ui::Ime ime = {}) {
    ui::Column c;
    c.field = QString::fromUtf8(field);
    c.titleAlign = titleAlign;
    c.ime = std::move(ime);
    return c;
}

// Titles are the fields' display labels; no width, pick list or read-only column.
std::vector<ui::Column> patientColumns() {
    return {
        column("Id",     C),
        column("Xm",     C),
        column("Xb",     C),
        column("Nl",     C),
        column("Lxdh",   L),
        column("Czrq",   C),
        column("Fzyysj", C),
        column("Gzdw",   C),
    };
}

std::vector<ui::Column> visitColumns() {
    return {
        //     field    title  input method
        column("Id",     C),
        column("Brid",   C),
        column("Lzrq",   C),
        column("Zhsu",   C,    kPinyin),
        column("Fzyysj", C),
        column("Jzys",   C),
        column("Jtcy",   L,    kPinyin),
    };
}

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
    DBGridBingren->setColumns(patientColumns());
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
    DBGridBingLi->setColumns(visitColumns());
    DBGridBingLi->setDataSource(bingli);
    DBGridBingLi->onDblClick = [this] { DBGridBingLiDblClick(); };
    bands->addBand(DBGridBingLi, ui::Align::Fill);

    setTabOrder(DBNavigatorBingLi, DBGridBingren);
    setTabOrder(DBGridBingren, DBGridBingLi);
}

void TFormjzlc::DBGridBingLiDblClick() { ui::chooseFontFor(this, *DBGridBingLi); }
