/*
 * Converts values between the store's own form and the form libpq carries, and maps field kinds to
 * server column types. On the way out, BoundParams turns a parameter list into parallel arrays of
 * texts, pointers, lengths and formats. On the way back, resultValue picks a parser by the
 * column's type Oid and expects the result in text format. Apart from the arrays a BoundParams
 * holds, no state is kept between calls.
 */
#include "platform/store/server_values.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace store::detail {

namespace {

std::string intText(std::int64_t i) { return std::to_string(i); }

// The shortest text that reads back as exactly this double.
std::string floatText(double d) {
    // to_chars would write these as "nan" and "inf"; the spellings here are the ones the server
    // itself prints.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // 64 characters are ample: the longest shortest form of a double, such as
    // -1.7976931348623157e+308, takes 24.
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

bool isIntegerType(Oid t) { return t == kInt2Oid || t == kInt4Oid || t == kInt8Oid; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the hex form two digits at a time: for \x4a6f the first pair gives 4 * 16 + 10 = 74, the
// second 6 * 16 + 15 = 111, so two bytes come out.
Blob byteaFromText(const char* p, std::size_t n) {
    Blob out;
    if (n >= 2 && p[0] == '\\' && p[1] == 'x') {
        out.reserve((n - 2) / 2);
        for (std::size_t i = 2; i + 1 < n; i += 2) {
            const int hi = hexDigit(p[i]), lo = hexDigit(p[i + 1]);
            if (hi < 0 || lo < 0) throw Error("The server sent bytes the store cannot read");
            out.push_back(static_cast<unsigned char>(hi * 16 + lo));
        }
        return out;
    }
    // The older escape form, should the server be set to it.
    std::size_t len = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(p), &len);
    if (!raw) throw Error("The server sent bytes the store cannot read");
    out.assign(raw, raw + len);
    // libpq allocated this buffer, so it goes back through PQfreemem once its bytes are copied.
    PQfreemem(raw);
    return out;
}

double parseFloat(const char* p, std::size_t n) {
    double d = 0;
    const auto res = std::from_chars(p, p + n, d);
    if (res.ec != std::errc() || res.ptr != p + n) {
        // "Infinity" and "-Infinity", which from_chars reads as "inf" and a rest.
        if (std::strncmp(p, "Infinity", n) == 0) return HUGE_VAL;
        if (std::strncmp(p, "-Infinity", n) == 0) return -HUGE_VAL;
        throw Error("The server sent a number the store cannot read: " + std::string(p, n));
    }
    return d;
}

}  // namespace

const char* serverType(Kind kind) {
    switch (kind) {
        case Kind::AutoInc:
        case Kind::Int32: return "integer";
        case Kind::Int16: return "smallint";
        case Kind::Text:
        case Kind::Memo: return "text";
        case Kind::Date: return "date";
        case Kind::Graphic: return "bytea";
        case Kind::Currency: return "double precision";
    }
    return "text";
}

// Must agree with serverType kind by kind, since one names the column's type and the other gives
// the Oid of that same type.
Oid typeOid(Kind kind) {
    switch (kind) {
        case Kind::AutoInc:
        case Kind::Int32: return kInt4Oid;
        case Kind::Int16: return kInt2Oid;
        case Kind::Text:
        case Kind::Memo: return kTextOid;
        case Kind::Date: return kDateOid;
        case Kind::Graphic: return kByteaOid;
        case Kind::Currency: return kFloat8Oid;
    }
    return kTextOid;
}

// A NULL keeps the defaults set here: a null pointer, length 0 and text format. An empty string
// differs from it by having a pointer that is not null.
BoundParams::BoundParams(const std::vector<Param>& params) {
    texts_.resize(params.size());
    values_.resize(params.size(), nullptr);
    lengths_.resize(params.size(), 0);
    formats_.resize(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Value& v = params[i].value;
        const Oid type = params[i].type;
        std::string& t = texts_[i];
        if (v.isNull()) continue;
        if (v.isBlob() || (type == kByteaOid && v.isText())) {
            // Bytes go as they are: binary format, no escaping.
            if (v.isBlob()) t.assign(v.asBlob().begin(), v.asBlob().end());
            else t = v.asText();
            // Format 1 makes libpq take the size from lengths_, so zero bytes inside the value
            // survive.
            formats_[i] = 1;
        } else if (v.isInt()) {
            t = intText(v.asInt());
        } else if (v.isFloat()) {
            const double d = v.asFloat();
            // A whole number for a column of integers reads as one.
            t = isIntegerType(type) && std::trunc(d) == d && std::fabs(d) < 9.0e18
                    ? intText(static_cast<std::int64_t>(d))
                    : floatText(d);
        } else {
            t = v.asText();
        }
        lengths_[i] = static_cast<int>(t.size());
    }
    // Pointers are taken only after all texts are filled, because assigning to a string can move
    // its characters. They point into texts_, which must stay unchanged while they are in use.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!params[i].value.isNull()) values_[i] = texts_[i].data();
}

// The whole text must be one integer within int64; a leftover character or an overflow throws.
std::int64_t resultInt(const PGresult* r, int row, int col) {
    const char* p = PQgetvalue(r, row, col);
    const std::size_t n = static_cast<std::size_t>(PQgetlength(r, row, col));
    std::int64_t i = 0;
    const auto res = std::from_chars(p, p + n, i);
    if (res.ec != std::errc() || res.ptr != p + n)
        throw Error("The server sent a number the store cannot read: " + std::string(p, n));
    return i;
}

Value resultValue(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col)) return Value();
    const char* p = PQgetvalue(r, row, col);
    const std::size_t n = static_cast<std::size_t>(PQgetlength(r, row, col));
    switch (PQftype(r, col)) {
        case kBoolOid: return Value(std::int64_t{n > 0 && p[0] == 't'});
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: return Value(resultInt(r, row, col));
        case kFloat4Oid:
        case kFloat8Oid: return Value(parseFloat(p, n));
        case kNumericOid: {
            // A sum of integers is a whole number, as the embedded store gives it.
            std::int64_t i = 0;
            // "42" is read to its end and stays an integer. "42.50" stops at the point and becomes
            // the double 42.5, as does a whole number too large for int64, which may lose digits.
            const auto res = std::from_chars(p, p + n, i);
            if (res.ec == std::errc() && res.ptr == p + n) return Value(i);
            return Value(parseFloat(p, n));
        }
        case kByteaOid: return Value(byteaFromText(p, n));
        default: return Value(std::string(p, n));
    }
}

// Goes by the column type alone, so a numeric column is named REAL even where resultValue returns
// an integer for one of its values.
std::string embeddedTypeName(Oid type) {
    switch (type) {
        case kBoolOid:
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid: return "INTEGER";
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid: return "REAL";
        case kByteaOid: return "BLOB";
        default: return "TEXT";
    }
}

}  // namespace store::detail
