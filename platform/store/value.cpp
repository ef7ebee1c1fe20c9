#include "platform/store/value.h"

#include <cstring>

namespace store {

bool Value::operator==(const Value& o) const {
    if (v.index() != o.v.index()) return false;
    if (isFloat()) {
        // Currency is compared as stored: bit for bit, so 0.1+0.2 is not 0.3.
        const double a = asFloat();
        const double b = o.asFloat();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    return v == o.v;
}

}  // namespace store
