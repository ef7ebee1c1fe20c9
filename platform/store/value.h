// A stored value of one field: empty, an integer, a floating value, a text or
// bytes. Dates travel as their day number (see date.h) in `Int`.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace store {

using Blob = std::vector<unsigned char>;

struct Value {
    std::variant<std::monostate, std::int64_t, double, std::string, Blob> v;

    Value() = default;
    Value(std::int64_t i) : v(i) {}
    Value(int i) : v(std::int64_t{i}) {}
    Value(double d) : v(d) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(Blob b) : v(std::move(b)) {}

    bool isNull() const { return v.index() == 0; }
    bool isInt() const { return v.index() == 1; }
    bool isFloat() const { return v.index() == 2; }
    bool isText() const { return v.index() == 3; }
    bool isBlob() const { return v.index() == 4; }

    std::int64_t asInt() const { return std::get<1>(v); }
    double asFloat() const { return std::get<2>(v); }
    const std::string& asText() const { return std::get<3>(v); }
    const Blob& asBlob() const { return std::get<4>(v); }

    // Equality as stored: same alternative and same contents (floats bit for bit).
    bool operator==(const Value& o) const;
};

// Every failure of the store and of the layers above it: the message is the
// text the user reads.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An update or delete refused because another connection changed or removed
// the row since it was read.
class ConflictError : public Error {
public:
    using Error::Error;
};

}  // namespace store
