// The booking rules over the program's tables; the arithmetic they use is in
// Unitcrk_booking.
#include "drugstock/Unitcrk_rules.h"

#include "drugstock/Unitcrk_booking.h"
#include "platform/store/value.h"
#include "platform/ui/seams.h"

namespace {

// Reading a field of a table without a row gives the empty value.
std::string textOf(const data::Table& table, const data::Field& field) {
    return table.isEmpty() ? std::string() : field.asString();
}
double floatOf(const data::Table& table, const data::Field& field) {
    return table.isEmpty() ? 0.0 : field.asFloat();
}

std::string documentNumber(const char* prefix, int today) {
    return booking::documentNumber(prefix, ui::seams().shortDate(today).toStdString(),
                                   ui::seams().randomSeed());
}

}  // namespace

BookingRules::BookingRules(data::Table& drugs, data::Table& partners, data::Table& stockIn,
                           data::Table& stockOut)
    : drugs_(drugs),
      partners_(partners),
      drugCode_(drugs.fieldByName("Bianma")),
      stockFigure_(drugs.fieldByName("Kucun")),
      inCount_(drugs.fieldByName("Rukuzs")),
      outCount_(drugs.fieldByName("Chukuzs")),
      inAmount_(drugs.fieldByName("Rukuzje")),
      outAmount_(drugs.fieldByName("Chukuzje")),
      inAverage_(drugs.fieldByName("Pjrkj")),
      outAverage_(drugs.fieldByName("Pjckj")),
      partnerCode_(partners.fieldByName("Gysbianma")),
      stockIn_{stockIn,
               stockIn.fieldByName("Bianma"),
               stockIn.fieldByName("Gysbianma"),
               stockIn.fieldByName("Rkriqi"),
               stockIn.fieldByName("Rkdbianhao"),
               stockIn.fieldByName("Rkshuliang"),
               stockIn.fieldByName("Rkdanjia"),
               stockIn.fieldByName("Rkbz"),
               inCount_,
               inAmount_,
               false,
               {}},
      stockOut_{stockOut,
                stockOut.fieldByName("Bianma"),
                stockOut.fieldByName("Kehubianma"),
                stockOut.fieldByName("Ckriqi"),
                stockOut.fieldByName("Ckdbianhao"),
                stockOut.fieldByName("Ckshuliang"),
                stockOut.fieldByName("Ckdanjia"),
                stockOut.fieldByName("Ckbz"),
                outCount_,
                outAmount_,
                true,
                {}} {}

void BookingRules::fillNewDrug() {
    stockFigure_.setAsInteger(0);
    inCount_.setAsInteger(0);
    inAmount_.setAsFloat(0);
    outCount_.setAsInteger(0);
    outAmount_.setAsFloat(0);
}

void BookingRules::reckonAverages() {
    // The averages are reckoned from the totals as stored now (another copy
    // may have booked since this row was read), apart from totals this edit
    // changed.
    drugs_.takeStoredValues();
    if (inCount_.asInteger() > 0)
        inAverage_.setAsFloat(booking::average(inAmount_.asFloat(), inCount_.asInteger()));
    if (outCount_.asInteger() > 0)
        outAverage_.setAsFloat(booking::average(outAmount_.asFloat(), outCount_.asInteger()));
}

void BookingRules::fillNewStockIn() {
    Stock& s = stockIn_;
    // A new row has not entered edit: its booking must not be reckoned
    // against the values of whichever row did last.
    s.snapshot = {};
    const int today = ui::seams().today();
    s.code.setAsString(textOf(drugs_, drugCode_));
    s.partner.setAsString(textOf(partners_, partnerCode_));
    s.date.setAsDate(today);
    s.number.setAsString(documentNumber("R", today));
    s.quantity.setAsInteger(1);
    s.price.setAsFloat(1);
    s.remark.setAsString(kUnbooked);
}

void BookingRules::fillNewStockOut() {
    Stock& s = stockOut_;
    s.snapshot = {};
    const int today = ui::seams().today();
    s.code.setAsString(textOf(drugs_, drugCode_));
    s.date.setAsDate(today);
    s.number.setAsString(documentNumber("C", today));
    s.partner.setAsString(textOf(partners_, partnerCode_));
    s.quantity.setAsInteger(1);
    s.price.setAsFloat(floatOf(drugs_, inAverage_));
    s.remark.setAsString(kUnbooked);
}

void BookingRules::takeCustomer() { stockOut_.partner.setAsString(textOf(partners_, partnerCode_)); }

void BookingRules::takeSnapshot(Side side) {
    Stock& s = stock(side);
    s.snapshot = {s.quantity.asInteger(), booking::tenThousandths(s.price.asFloat(), s.price.label())};
}

void BookingRules::book(Side side) {
    Stock& s = stock(side);
    const std::optional<Booking> booking = bookingOf(s);
    if (!booking) return;
    const int comeBack = standOnDrugOf(s);
    // When anything below fails the whole post is undone by the session, and
    // so must be the snapshot the marking step takes.
    const Snapshot saved = s.snapshot;
    try {
        bookIntoDrug(s, *booking);
        if (booking->full) markBooked(s);
    } catch (...) {
        s.snapshot = saved;
        throw;
    }
    if (comeBack >= 0) drugs_.moveTo(comeBack);
}

std::optional<BookingRules::Booking> BookingRules::bookingOf(const Stock& s) const {
    const std::string remark = s.remark.asString();
    const bool full = remark == kUnbooked;
    if (!full && remark != kBooked) return std::nullopt;
    const Booking b{full, full ? Snapshot{} : s.snapshot, s.quantity.asInteger(), s.price.asFloat()};
    if (!full && Snapshot{b.quantity, booking::tenThousandths(b.price, s.price.label())} == b.before)
        return std::nullopt;
    return b;
}

int BookingRules::standOnDrugOf(const Stock& s) {
    // A linked row belongs to the current drug. A row of a detached table may
    // belong to any drug: book it into the drug that carries its code and
    // come back to the drug the user had current afterwards. Moving the drug
    // table leaves a detached table where it is.
    if (s.table.masterSource() || drugs_.isEmpty()) return -1;
    const std::string code = s.code.asString();
    if (drugCode_.asString() == code) return -1;
    const int here = drugs_.currentRow();
    if (!drugs_.locateText("Bianma", code))
        throw store::Error("没有药品编码为“" + code + "”的药品，不能记账。");
    return here;
}

void BookingRules::bookIntoDrug(const Stock& s, const Booking& b) {
    // The booking changes the figures as they are stored now; a pending edit
    // of the drug row keeps what the user changed.
    drugs_.edit();
    drugs_.takeStoredValues();
    const std::int64_t stock = stockFigure_.asInteger();
    const std::int64_t count = s.count.asInteger();
    const double amount = s.amount.asFloat();
    const std::string& stockLabel = stockFigure_.label();
    if (s.outgoing)
        stockFigure_.setAsInteger(booking::figure32(stock, b.before.quantity, b.quantity, stockLabel));
    else
        stockFigure_.setAsInteger(booking::figure32(stock, b.quantity, b.before.quantity, stockLabel));
    s.count.setAsInteger(booking::figure32(count, b.quantity, b.before.quantity, s.count.label()));
    s.amount.setAsFloat(b.full ? booking::addAmount(amount, b.quantity, b.price)
                               : booking::differenceAmount(amount, b.quantity, b.price,
                                                           b.before.quantity, b.before.price));
    drugs_.post();
}

void BookingRules::markBooked(Stock& s) {
    // The edit takes this row's own snapshot, so the nested post of the mark
    // books nothing.
    s.table.edit();
    s.remark.setAsString(kBooked);
    s.table.post();
}
