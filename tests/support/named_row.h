// A row of a declared table from values given by field name, for seeding a
// store in a test; the fields not named stay empty.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/store/database.h"
#include "platform/store/decl.h"

namespace testsupport {

// `named` is any range of (field name, value) pairs: a map or a list.
template <class Named>
store::Row rowOf(const store::TableDecl& decl, const Named& named) {
    store::Row row(decl.fields.size());
    for (const auto& [name, value] : named) {
        const int i = decl.fieldIndex(name);
        if (i < 0) throw std::logic_error("no field " + std::string(name) + " in " + decl.fileName);
        row[static_cast<std::size_t>(i)] = value;
    }
    return row;
}

}  // namespace testsupport
