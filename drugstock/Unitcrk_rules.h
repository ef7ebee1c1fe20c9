// The booking rules that keep each drug's figures in step with its stock
// rows: defaults of new rows, booking a stock row into its drug's figures
// once, booking only the difference when a booked row is edited, and the
// averages. They work on the program's four tables, not on the window: the
// window's table handlers call them, and tests drive them over tables of
// their own. Each rule runs inside the table operation that fired it, so a
// post and every booking it causes are stored together or not at all.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/data/table.h"

// The remark texts that double as a stock row's booking state.
inline constexpr const char* kUnbooked = "未记库存";
inline constexpr const char* kBooked = "已记库存";

class BookingRules {
public:
    enum class Side { StockIn, StockOut };

    // The drug, supplier/customer, stock-in and stock-out tables, with the
    // fields of the program's tables; a field they lack throws. The tables
    // outlive the rules.
    BookingRules(data::Table& drugs, data::Table& partners, data::Table& stockIn,
                 data::Table& stockOut);

    // A new drug row starts with zero figures.
    void fillNewDrug();
    // Before every post of a drug row: the averages from the totals.
    void reckonAverages();
    // A new stock row: codes of the current drug and partner, today, a
    // document number, quantity 1, a price (stock-in 1, stock-out the drug's
    // average stock-in price) and the unbooked remark.
    void fillNewStockIn();
    void fillNewStockOut();
    // Before every post of a stock-out row: the current customer.
    void takeCustomer();
    // A stock row entered edit: what it holds before the user changes it.
    void takeSnapshot(Side side);
    // A stock row was posted: book it (in full, or its difference from the
    // snapshot) into its drug, as its remark says.
    void book(Side side);

private:
    // A stock table's picture of the row that last entered edit: what a
    // booked row held before the user changed it. One for each table.
    struct Snapshot {
        std::int32_t quantity = 0;
        std::int64_t price = 0;  // ten-thousandths
        bool operator==(const Snapshot&) const = default;
    };
    // What a post books: in full, or the difference from `before`.
    struct Booking {
        bool full;
        Snapshot before;
        std::int32_t quantity;
        double price;
    };
    // What the rules need to know of one stock table.
    struct Stock {
        data::Table& table;
        data::Field &code, &partner, &date, &number, &quantity, &price, &remark;
        data::Field &count, &amount;  // the drug's figures this side books into
        bool outgoing;                // stock-out: the quantity leaves the stock
        Snapshot snapshot;
    };
    Stock& stock(Side side) { return side == Side::StockIn ? stockIn_ : stockOut_; }

    // Nothing when the row is outside the booking or unchanged since its edit began.
    std::optional<Booking> bookingOf(const Stock& side) const;
    // The drug row a detached row's code names becomes current; returns the
    // row to come back to afterwards (-1: none).
    int standOnDrugOf(const Stock& side);
    // The row's change added to the drug's figures as stored now.
    void bookIntoDrug(const Stock& side, const Booking& booking);
    void markBooked(Stock& side);

    data::Table& drugs_;
    data::Table& partners_;
    data::Field &drugCode_, &stockFigure_, &inCount_, &outCount_, &inAmount_, &outAmount_,
        &inAverage_, &outAverage_, &partnerCode_;
    Stock stockIn_, stockOut_;
};
