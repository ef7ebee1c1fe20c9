/*
 * Converts values on their way into the store (encode) and out of it (decode), choosing by the
 * field's kind. A value whose form does not fit its kind passes through unchanged, so neither
 * direction fails on unexpected data.
 */
#include "platform/store/codec.h"

#include <cmath>

#include "platform/store/date.h"
#include "platform/text/text.h"

namespace store {

namespace {

bool isEmpty(const Value& v) {
    return (v.isText() && v.asText().empty()) || (v.isBlob() && v.asBlob().empty());
}

}  // namespace

Value encode(const FieldDecl& f, const Value& v) {
    if (v.isNull()) return v;
    switch (f.kind) {
        case Kind::Date:
            if (v.isInt()) return Value(dateText(static_cast<int>(v.asInt())));
            // Only an empty text becomes NULL; other text is stored without checking that it is a
            // date.
            return isEmpty(v) && v.isText() ? Value() : v;
        case Kind::Currency:
            if (v.isInt()) return Value(static_cast<double>(v.asInt()));
            return v;
        case Kind::Text:
            // A size of 0 or less means no limit, and the text is stored whole.
            if (v.isText() && f.size > 0) {
                // Cut first: a first character wider than the field leaves
                // nothing, and nothing is empty.
                Value cut(text::truncateGbk(v.asText(), static_cast<std::size_t>(f.size)));
                return isEmpty(cut) ? Value() : cut;
            }
            return v.isText() && isEmpty(v) ? Value() : v;
        case Kind::Memo:
            return v.isText() && isEmpty(v) ? Value() : v;
        case Kind::Graphic:
            return v.isBlob() && isEmpty(v) ? Value() : v;
        case Kind::AutoInc:
        case Kind::Int16:
        case Kind::Int32:
            // No range check here, not even for Int16.
            return v;
    }
    return v;
}

Value decode(Kind kind, Value v) {
    switch (kind) {
        case Kind::Date:
            if (v.isText()) {
                if (auto day = parseDate(v.asText())) return Value(*day);
            }
            return v;
        case Kind::Currency:
            if (v.isInt()) return Value(static_cast<double>(v.asInt()));
            return v;
        case Kind::AutoInc:
        case Kind::Int16:
        case Kind::Int32:
            // 3.0 becomes 3, while 3.5 stays floating. The bound lies just under 2^53, up to which
            // a double holds each integer exactly; it also keeps infinity out of the cast, and NaN
            // fails the comparison with itself.
            if (v.isFloat() && v.asFloat() == std::trunc(v.asFloat()) && std::fabs(v.asFloat()) < 9.0e15)
                return Value(static_cast<std::int64_t>(v.asFloat()));
            return v;
        case Kind::Text:
        case Kind::Memo:
        case Kind::Graphic:
            return v;
    }
    return v;
}

}  // namespace store
