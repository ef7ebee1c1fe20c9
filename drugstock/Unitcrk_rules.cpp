// The booking rules: defaults of new rows, booking a stock row into its
// drug's figures once, booking only the difference when a booked row is
// edited, and the averages. Each rule runs inside the table operation that
// fired it, so a post and every booking it causes are stored together or not
// at all.
#include <random>

#include "drugstock/Unitcrk.h"
#include "drugstock/Unitcrk_booking.h"
#include "platform/store/value.h"
#include "platform/ui/seams.h"

namespace {

// Reading a field of a table without a row gives the empty value.
std::string textOf(const data::Table& table, const data::Field* field) {
    return table.isEmpty() ? std::string() : field->asString();
}
double floatOf(const data::Table& table, const data::Field* field) {
    return table.isEmpty() ? 0.0 : field->asFloat();
}

std::string documentNumber(const char* prefix, int today) {
    return booking::documentNumber(prefix, ui::seams().shortDate(today).toStdString(),
                                   ui::seams().randomSeed());
}

}  // namespace

TFormcrk::StockSide TFormcrk::rukuSide() const {
    return {Tableruku.get(), TablerukuBianma, TablerukuRkshuliang, TablerukuRkdanjia, TablerukuRkbz,
            const_cast<Snapshot*>(&rukuSnapshot), TablekucunRukuzs, TablekucunRukuzje, false};
}

TFormcrk::StockSide TFormcrk::chukuSide() const {
    return {Tablechuku.get(), TablechukuBianma, TablechukuCkshuliang, TablechukuCkdanjia,
            TablechukuCkbz, const_cast<Snapshot*>(&chukuSnapshot), TablekucunChukuzs,
            TablekucunChukuzje, true};
}

void TFormcrk::TablekucunAfterInsert(data::Dataset&) {
    TablekucunKucun->setAsInteger(0);
    TablekucunRukuzs->setAsInteger(0);
    TablekucunRukuzje->setAsFloat(0);
    TablekucunChukuzs->setAsInteger(0);
    TablekucunChukuzje->setAsFloat(0);
}

void TFormcrk::TablekucunBeforePost(data::Dataset&) {
    // The averages are reckoned from the totals as stored now (another copy
    // may have booked since this row was read), apart from totals this edit
    // changed.
    Tablekucun->takeStoredValues();
    if (TablekucunRukuzs->asInteger() > 0)
        TablekucunPjrkj->setAsFloat(
            booking::average(TablekucunRukuzje->asFloat(), TablekucunRukuzs->asInteger()));
    if (TablekucunChukuzs->asInteger() > 0)
        TablekucunPjckj->setAsFloat(
            booking::average(TablekucunChukuzje->asFloat(), TablekucunChukuzs->asInteger()));
}

void TFormcrk::TablerukuAfterInsert(data::Dataset&) {
    // A new row has not entered edit: its booking must not be reckoned
    // against the values of whichever row did last.
    rukuSnapshot = {};
    const int today = ui::seams().today();
    TablerukuBianma->setAsString(textOf(*Tablekucun, TablekucunBianma));
    TablerukuGysbianma->setAsString(textOf(*Tablegongyingshang, TablegongyingshangGysbianma));
    TablerukuRkriqi->setAsDate(today);
    TablerukuRkdbianhao->setAsString(documentNumber("R", today));
    TablerukuRkshuliang->setAsInteger(1);
    TablerukuRkdanjia->setAsFloat(1);
    TablerukuRkbz->setAsString(kUnbooked);
}

void TFormcrk::TablechukuAfterInsert(data::Dataset&) {
    chukuSnapshot = {};
    const int today = ui::seams().today();
    TablechukuBianma->setAsString(textOf(*Tablekucun, TablekucunBianma));
    TablechukuCkriqi->setAsDate(today);
    TablechukuCkdbianhao->setAsString(documentNumber("C", today));
    TablechukuKehubianma->setAsString(textOf(*Tablegongyingshang, TablegongyingshangGysbianma));
    TablechukuCkshuliang->setAsInteger(1);
    TablechukuCkdanjia->setAsFloat(floatOf(*Tablekucun, TablekucunPjrkj));
    TablechukuCkbz->setAsString(kUnbooked);
}

void TFormcrk::TablechukuBeforePost(data::Dataset&) {
    TablechukuKehubianma->setAsString(textOf(*Tablegongyingshang, TablegongyingshangGysbianma));
}

void TFormcrk::takeSnapshot(const StockSide& side) {
    *side.snapshot = {side.quantity->asInteger(),
                      booking::tenThousandths(side.price->asFloat(), side.price->label())};
}

void TFormcrk::TablerukuBeforeEdit(data::Dataset&) { takeSnapshot(rukuSide()); }
void TFormcrk::TablechukuBeforeEdit(data::Dataset&) { takeSnapshot(chukuSide()); }

void TFormcrk::TablerukuAfterPost(data::Dataset&) { book(rukuSide()); }
void TFormcrk::TablechukuAfterPost(data::Dataset&) { book(chukuSide()); }

void TFormcrk::book(const StockSide& side) {
    const std::string remark = side.remark->asString();
    const bool full = remark == kUnbooked;
    if (!full && remark != kBooked) return;

    const Snapshot before = full ? Snapshot{} : *side.snapshot;
    const std::int32_t quantity = side.quantity->asInteger();
    const double price = side.price->asFloat();
    if (!full && Snapshot{quantity, booking::tenThousandths(price, side.price->label())} == before)
        return;

    // A linked row belongs to the current drug. A row of a detached table may
    // belong to any drug: book it into the drug that carries its code and
    // come back to the drug the user had current afterwards. Moving the drug
    // table leaves a detached table where it is.
    int comeBack = -1;
    if (!side.table->masterSource() && !Tablekucun->isEmpty()) {
        const std::string code = side.code->asString();
        if (TablekucunBianma->asString() != code) {
            const int here = Tablekucun->currentRow();
            if (!Tablekucun->locateText("Bianma", code))
                throw store::Error("没有药品编码为“" + code + "”的药品，不能记账。");
            comeBack = here;
        }
    }

    // When anything below fails the whole post is undone by the session, and
    // so must be the snapshot the marking step takes.
    const Snapshot saved = *side.snapshot;
    try {
        // The booking changes the figures as they are stored now; a pending
        // edit of the drug row keeps what the user changed.
        Tablekucun->edit();
        Tablekucun->takeStoredValues();
        const std::int64_t stock = TablekucunKucun->asInteger();
        const std::int64_t count = side.count->asInteger();
        const double amount = side.amount->asFloat();
        if (side.outgoing)
            TablekucunKucun->setAsInteger(
                booking::figure32(stock, before.quantity, quantity, TablekucunKucun->label()));
        else
            TablekucunKucun->setAsInteger(
                booking::figure32(stock, quantity, before.quantity, TablekucunKucun->label()));
        side.count->setAsInteger(
            booking::figure32(count, quantity, before.quantity, side.count->label()));
        side.amount->setAsFloat(full ? booking::addAmount(amount, quantity, price)
                                     : booking::differenceAmount(amount, quantity, price,
                                                                 before.quantity, before.price));
        Tablekucun->post();

        if (full) {
            // The marking step: the edit takes this row's own snapshot, so
            // the nested post of the mark books nothing.
            side.table->edit();
            side.remark->setAsString(kBooked);
            side.table->post();
        }
    } catch (...) {
        *side.snapshot = saved;
        throw;
    }

    if (comeBack >= 0) Tablekucun->moveTo(comeBack);
}
