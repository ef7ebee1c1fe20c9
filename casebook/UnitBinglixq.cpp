/*
 * Builds the window showing one visit's note, with a memo above a navigator bar. Both hang on the
 * data source the caller passes in, so the bar's buttons act on the very record whose text the
 * memo shows.
 */
#include "casebook/UnitBinglixq.h"

#include "platform/ui/bandlayout.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/font_choice.h"
#include "platform/ui/ime.h"

namespace {

// The note is edited here, never started or deleted.
constexpr unsigned kNoteButtons =
    1u << ui::NavEdit | 1u << ui::NavPost | 1u << ui::NavCancel | 1u << ui::NavRefresh;

}  // namespace

TFormblxq::TFormblxq(QWidget* owner, data::DataSource* bingli) : ui::Form(owner) {
    setObjectName(QStringLiteral("Formblxq"));
    setWindowTitle(QStringLiteral("病历详情"));
    setDesignBounds(324, 108, 696, 480);

    auto* bands = new ui::BandLayout(this);

    DBNavigatorblxq = new ui::DBNavigator(this);
    DBNavigatorblxq->setObjectName(QStringLiteral("DBNavigatorblxq"));
    DBNavigatorblxq->setDataSource(bingli);
    DBNavigatorblxq->setVisibleButtons(kNoteButtons);
    DBNavigatorblxq->setShowHints(false);
    // Keeps 25 units at the bottom; the memo added later fills what is left.
    bands->addBand(DBNavigatorblxq, ui::Align::Bottom, 25);

    DBMemo1 = new ui::DBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setFont(font());
    DBMemo1->setScrollBars(ui::DBMemo::NoScrollBars);
    DBMemo1->setWordWrap(true);
    DBMemo1->setIme(ui::imeNamed(ui::ImeName::Pinyin, ui::Ime::Chinese));
    DBMemo1->setDataSource(bingli);
    DBMemo1->setDataField(QStringLiteral("Xbs"));
    DBMemo1->onDblClick = [this] { DBMemo1DblClick(); };
    bands->addBand(DBMemo1, ui::Align::Fill);

    // Qt's default order follows creation, which would put the navigator first.
    setTabOrder(DBMemo1, DBNavigatorblxq);
}

// Lets the user pick the memo's font.
void TFormblxq::DBMemo1DblClick() { ui::chooseFontFor(this, *DBMemo1); }
