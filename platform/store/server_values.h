// Inside the server store only: values between the store's form and
// libpq's. Parameters go as text (numbers in a form that reads back bit for
// bit) or, for bytes, in binary; results are read by their column's type.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "platform/store/decl.h"
#include "platform/store/value.h"

namespace store::detail {

// The server's type numbers the store uses (those of pg_type).
inline constexpr Oid kUnknownOid = 0;
inline constexpr Oid kBoolOid = 16;
inline constexpr Oid kByteaOid = 17;
inline constexpr Oid kInt8Oid = 20;
inline constexpr Oid kInt2Oid = 21;
inline constexpr Oid kInt4Oid = 23;
inline constexpr Oid kTextOid = 25;
inline constexpr Oid kOidOid = 26;
inline constexpr Oid kFloat4Oid = 700;
inline constexpr Oid kFloat8Oid = 701;
inline constexpr Oid kInt8ArrayOid = 1016;
inline constexpr Oid kDateOid = 1082;
inline constexpr Oid kNumericOid = 1700;

// A parameter and the type the server is to take it as (kUnknownOid: as
// the statement's context says).
struct Param {
    Value value;
    Oid type = kUnknownOid;
};

// The column type of a kind as the server declares it, and as a parameter.
const char* serverType(Kind kind);
Oid typeOid(Kind kind);
// A parameter holding a value for a field of this kind.
inline Param fieldParam(Kind kind, Value v) { return {std::move(v), typeOid(kind)}; }
inline Param keyParam(std::int64_t key) { return {Value(key), kInt8Oid}; }

// Parameters in libpq's arrays; the texts live as long as this.
class BoundParams {
public:
    explicit BoundParams(const std::vector<Param>& params);
    int count() const { return static_cast<int>(values_.size()); }
    const char* const* values() const { return values_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
};

// The value of a result's cell in the store's form: numbers as Int or
// Float, dates as 'YYYY-MM-DD' text, bytes as Blob, NULL as empty.
Value resultValue(const PGresult* r, int row, int col);
std::int64_t resultInt(const PGresult* r, int row, int col);
// The SQL type name the embedded store would give a result column of this
// type ("INTEGER", "REAL", "TEXT", "BLOB").
std::string embeddedTypeName(Oid type);

}  // namespace store::detail
