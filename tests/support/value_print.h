// Stored values as people read them in failure messages ("text \"张三\""
// rather than the bytes of a variant).
#pragma once

#include <ostream>

#include "platform/store/value.h"

namespace store {
// Found by argument-dependent lookup, so it lives in the value's namespace.
inline void PrintTo(const Value& v, std::ostream* os) {
    switch (v.v.index()) {
        case 0: *os << "null"; break;
        case 1: *os << "int " << v.asInt(); break;
        case 2: *os << "float " << v.asFloat(); break;
        case 3: *os << "text \"" << v.asText() << '"'; break;
        default: *os << "blob of " << v.asBlob().size() << " bytes"; break;
    }
}
}  // namespace store
