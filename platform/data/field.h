// A typed field of a dataset's current row. The value lives in the dataset's
// row buffer; the field reads and writes it by kind.
//
// Reading: an empty field reads as 0 (integer, currency, date) or the empty
// text, and isNull() still tells it is empty.
// Writing (only in edit or insert, and not on a read-only field unless the
// dataset itself writes it): text is cut to the field's size in whole
// characters; integers out of the kind's range, and texts that are no valid
// value of the kind, are refused with store::Error
// "Invalid value for field '<display label>'" and the row keeps its value.
// A refused number or date adds, on a second line in Chinese, why (not a
// number, out of range with the range, not a real date, too many decimals).
#pragma once

#include <cstdint>
#include <string>

#include "platform/store/decl.h"
#include "platform/store/value.h"

namespace data {

class Dataset;

class Field {
public:
    Field(Dataset& owner, int index, store::FieldDecl decl);

    const std::string& name() const { return decl_.name; }
    const std::string& label() const { return decl_.label; }
    store::Kind kind() const { return decl_.kind; }
    int size() const { return decl_.size; }
    bool readOnly() const { return decl_.readOnly; }
    const store::FieldDecl& decl() const { return decl_; }
    int index() const { return index_; }
    Dataset& dataset() const { return *owner_; }

    bool isNull() const;
    store::Value value() const;  // as held: dates as day numbers
    std::string asString() const;     // text form: integers in decimal, dates 'YYYY-MM-DD',
                                      // currency as the shortest text that reads back the same
    std::int32_t asInteger() const;   // also a date's day number
    double asFloat() const;
    int asDate() const;               // day number, 0 when empty
    store::Blob asBlob() const;

    void setValue(const store::Value& v);
    void setAsString(const std::string& s);  // the empty text empties the field
    void setAsInteger(std::int64_t v);
    void setAsFloat(double v);
    void setAsDate(int dayNumber);
    void setAsBlob(const store::Blob& b);
    void clear();

    // Converts a text to a value of this field's kind without writing it
    // (the same rules and the same error as setAsString).
    store::Value parse(const std::string& s) const;
    // Checks and normalises a value for this field (cut text, range check).
    store::Value normalise(const store::Value& v) const;

private:
    Dataset* owner_;
    int index_;
    store::FieldDecl decl_;
};

}  // namespace data
