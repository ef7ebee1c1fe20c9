/*
 * Converts between the values held in a dataset's row buffer and the types callers read and write.
 * Readers fetch the buffered value at each call, so a field caches nothing. Writers all end in
 * setValue, which checks the edit state and the read-only flag inside a session operation and
 * stores what normalise returns. parse and normalise call each other: text for a non-text kind
 * goes to parse, and whole numbers come back to normalise as integers, which ends the exchange.
 */
#include "platform/data/field.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/data/dataset.h"
#include "platform/data/session.h"
#include "platform/store/codec.h"
#include "platform/store/date.h"
#include "platform/text/text.h"

namespace data {

namespace {

bool isIntegerKind(store::Kind k) {
    return k == store::Kind::AutoInc || k == store::Kind::Int16 || k == store::Kind::Int32;
}

bool isTextKind(store::Kind k) { return k == store::Kind::Text || k == store::Kind::Memo; }

// The shortest form of a double takes at most 24 characters, so the buffer always suffices and
// r.ec needs no check.
std::string floatText(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// from_chars takes no leading plus sign, so it is removed first. The whole text must be used up:
// "12" gives 12, while "12a", "12.0" and a number beyond 64 bits give nothing. Blanks count as
// leftovers, so callers trim beforehand.
std::optional<std::int64_t> parseInteger(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

std::optional<double> parseFloat(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan"; the finite check keeps them from passing as numbers.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Messages name a field the way the user sees it: by its display label.
const std::string& shownName(const store::FieldDecl& d) { return d.label.empty() ? d.name : d.label; }

const int kFirstDay = store::dayNumber(1, 1, 1);
const int kLastDay = store::dayNumber(9999, 12, 31);

// The refusal of a value: the message every program shows, then on a line
// of its own, for the staff, why and what to type instead.
store::Error refusal(const store::FieldDecl& d, const std::string& why = {}) {
    std::string message = "Invalid value for field '" + shownName(d) + "'";
    if (!why.empty()) message += "\n" + why;
    return store::Error(message);
}

const char* const kNotAWholeNumber = "不是数字：这里只能填整数。";
const char* const kTooManyDecimals = "小数位太多：这里只能填整数。";
const char* const kNotANumber = "不是数字：这里只能填数字，例如 12.5。";
const char* const kNotADate = "不是有效的日期：请按 年-月-日 填写，例如 2007-07-20。";
const char* const kDateOutOfRange = "超出范围：只能填 0001-01-01 到 9999-12-31 之间的日期。";

std::int64_t lowest(store::Kind k) { return k == store::Kind::Int16 ? -32768 : std::numeric_limits<std::int32_t>::min(); }
std::int64_t highest(store::Kind k) { return k == store::Kind::Int16 ? 32767 : std::numeric_limits<std::int32_t>::max(); }

std::string outOfRange(store::Kind k) {
    return "超出范围：只能填 " + std::to_string(lowest(k)) + " 到 " + std::to_string(highest(k)) + " 之间的整数。";
}

// Why a text is no whole number of the kind: a fraction, a number beyond
// the range, or no number at all.
std::string whyNoWholeNumber(store::Kind k, const std::string& t) {
    // Called once parseInteger has failed. The range is tested before the decimal point, so for an
    // Int16 field "40000.5" is reported as out of range and "12.5" as having decimals. Twenty
    // nines overflow 64 bits but still parse as a double, and get the range message.
    if (const auto d = parseFloat(t)) {
        if (*d < static_cast<double>(lowest(k)) || *d > static_cast<double>(highest(k))) return outOfRange(k);
        if (t.find('.') != std::string::npos) return kTooManyDecimals;
    }
    return kNotAWholeNumber;
}

}  // namespace

// The index is the field's position in the owner's row buffer. The owner is kept as a plain
// pointer, so a field must not outlive its dataset.
Field::Field(Dataset& owner, int index, store::FieldDecl decl)
    : owner_(&owner), index_(index), decl_(std::move(decl)) {}

bool Field::isNull() const { return owner_->bufferValue(index_).isNull(); }

store::Value Field::value() const { return owner_->bufferValue(index_); }

std::string Field::asString() const {
    const store::Value& v = owner_->bufferValue(index_);
    if (v.isNull()) return {};
    if (v.isInt()) {
        if (kind() == store::Kind::Date) return store::dateText(static_cast<int>(v.asInt()));
        return std::to_string(v.asInt());
    }
    if (v.isFloat()) return floatText(v.asFloat());
    if (v.isText()) return v.asText();
    const store::Blob& b = v.asBlob();
    return std::string(b.begin(), b.end());
}

std::int32_t Field::asInteger() const {
    const store::Value& v = owner_->bufferValue(index_);
    if (v.isNull()) return 0;
    if (v.isInt()) return static_cast<std::int32_t>(v.asInt());
    if (v.isFloat()) {
        // Halves round to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5
        // gives 4. The range is checked on the rounded value, because converting a double beyond
        // the target type is undefined.
        const double r = std::nearbyint(v.asFloat());
        if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
            throw refusal(decl_);
        return static_cast<std::int32_t>(r);
    }
    if (v.isText()) {
        // Text gets no rounding: a currency value of 12.5 reads as 12, but the text "12.5" is
        // refused.
        auto n = parseInteger(text::trim(v.asText()));
        if (n && *n >= std::numeric_limits<std::int32_t>::min() && *n <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(*n);
    }
    throw refusal(decl_);
}

double Field::asFloat() const {
    const store::Value& v = owner_->bufferValue(index_);
    if (v.isNull()) return 0;
    if (v.isInt()) return static_cast<double>(v.asInt());
    if (v.isFloat()) return v.asFloat();
    if (v.isText()) {
        if (auto d = parseFloat(text::trim(v.asText()))) return *d;
    }
    throw refusal(decl_);
}

int Field::asDate() const {
    const store::Value& v = owner_->bufferValue(index_);
    if (v.isNull()) return 0;
    if (v.isInt()) return static_cast<int>(v.asInt());
    if (v.isText()) {
        if (auto d = store::parseDate(text::trim(v.asText()))) return *d;
    }
    throw refusal(decl_);
}

// Unlike the other typed readers this one does not refuse: a number or an empty field gives an
// empty blob.
store::Blob Field::asBlob() const {
    const store::Value& v = owner_->bufferValue(index_);
    if (v.isBlob()) return v.asBlob();
    if (v.isText()) return store::Blob(v.asText().begin(), v.asText().end());
    return {};
}

void Field::setValue(const store::Value& v) {
    owner_->session().run([&] {
        if (!owner_->editing()) throw store::Error("Dataset not in edit or insert mode");
        if (readOnly())
            throw store::Error("Field '" + shownName(decl_) + "' cannot be modified");
        // normalise finishes before setBufferValue is entered, so a refused value never reaches
        // the buffer. If the exception ends the outermost operation, the session restores every
        // dataset touched in it.
        owner_->setBufferValue(index_, normalise(v));
    });
}

void Field::setAsString(const std::string& s) {
    // Telling the user the row is not being edited says more than a parse error.
    if (!owner_->editing()) throw store::Error("Dataset not in edit or insert mode");
    // parse works before setValue starts its operation, so outside a larger one a refused text
    // causes no restoring and no repaint events.
    setValue(parse(s));
}

void Field::setAsInteger(std::int64_t v) { setValue(store::Value(v)); }

void Field::setAsFloat(double v) { setValue(store::Value(v)); }

void Field::setAsDate(int dayNumber) {
    // normalise would turn an integer into decimal digits for a text field, so the day number is
    // written out as a date first.
    if (isTextKind(kind()))
        setValue(store::Value(store::dateText(dayNumber)));
    else
        setValue(store::Value(dayNumber));
}

void Field::setAsBlob(const store::Blob& b) { setValue(store::Value(b)); }

void Field::clear() { setValue(store::Value()); }

store::Value Field::parse(const std::string& s) const {
    // Text is handed on untrimmed. For integer, date and currency fields blanks at the ends are
    // dropped first, and a text of blanks alone gives null.
    if (isTextKind(kind())) return normalise(store::Value(s));
    if (kind() == store::Kind::Graphic) {
        if (s.empty()) return {};
        return store::Value(store::Blob(s.begin(), s.end()));
    }
    const std::string t = text::trim(s);
    if (t.empty()) return {};
    if (isIntegerKind(kind())) {
        auto n = parseInteger(t);
        if (!n) throw refusal(decl_, whyNoWholeNumber(kind(), t));
        return normalise(store::Value(*n));
    }
    if (kind() == store::Kind::Date) {
        auto d = store::parseDate(t);
        if (!d) throw refusal(decl_, kNotADate);
        return store::Value(*d);
    }
    auto d = parseFloat(t);
    if (!d) throw refusal(decl_, kNotANumber);
    return store::Value(*d);
}

store::Value Field::normalise(const store::Value& v) const {
    if (v.isNull()) return {};
    switch (kind()) {
        case store::Kind::Text:
        case store::Kind::Memo: {
            std::string s;
            if (v.isText())
                s = v.asText();
            else if (v.isInt())
                s = std::to_string(v.asInt());
            else if (v.isFloat())
                s = floatText(v.asFloat());
            else
                throw refusal(decl_);
            // Cut to the field's size and empty made NULL as the store keeps it.
            return store::encode(decl_, store::Value(std::move(s)));
        }
        case store::Kind::AutoInc:
        case store::Kind::Int16:
        case store::Kind::Int32: {
            std::int64_t n;
            if (v.isInt()) {
                n = v.asInt();
            } else if (v.isFloat()) {
                const double d = v.asFloat();
                // Infinity equals its own trunc and would pass the decimals test below, so it is
                // stopped here.
                if (!std::isfinite(d)) throw refusal(decl_, kNotAWholeNumber);
                if (d != std::trunc(d)) throw refusal(decl_, kTooManyDecimals);
                // This bound only keeps the cast to 64 bits well defined. The kind's own range is
                // checked after the branches: 70000.0 for Int16 gets through here and is refused
                // there.
                if (std::fabs(d) > 9.0e15) throw refusal(decl_, outOfRange(kind()));
                n = static_cast<std::int64_t>(d);
            } else if (v.isText()) {
                return parse(v.asText());
            } else {
                throw refusal(decl_);
            }
            if (n < lowest(kind()) || n > highest(kind())) throw refusal(decl_, outOfRange(kind()));
            return store::Value(n);
        }
        case store::Kind::Date: {
            if (v.isText()) return parse(v.asText());
            std::int64_t n;
            // A float counts as a date until just before the day after the last: kLastDay + 0.75
            // floors to kLastDay, while kLastDay + 1.0 is refused. NaN fails both comparisons and
            // ends in the range refusal too.
            if (v.isInt()) {
                n = v.asInt();
            } else if (v.isFloat() && v.asFloat() >= kFirstDay && v.asFloat() < kLastDay + 1.0) {
                n = static_cast<std::int64_t>(std::floor(v.asFloat()));  // a time of day is dropped
            } else if (v.isFloat()) {
                throw refusal(decl_, kDateOutOfRange);
            } else {
                throw refusal(decl_);
            }
            if (n < kFirstDay || n > kLastDay) throw refusal(decl_, kDateOutOfRange);
            return store::Value(n);
        }
        case store::Kind::Currency: {
            if (v.isFloat()) {
                if (!std::isfinite(v.asFloat())) throw refusal(decl_, kNotANumber);
                return v;
            }
            if (v.isInt()) return store::Value(static_cast<double>(v.asInt()));
            if (v.isText()) return parse(v.asText());
            throw refusal(decl_);
        }
        case store::Kind::Graphic: {
            if (v.isBlob()) return v;
            if (v.isText()) return parse(v.asText());
            throw refusal(decl_);
        }
    }
    // Each case returns or throws, so only a kind the switch does not list gets here.
    throw refusal(decl_);
}

}  // namespace data
