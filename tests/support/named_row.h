// Rows of a declared table by field name: a row made from named values for
// seeding a store in a test (the fields not named stay empty), and a value
// read back from a stored row by its field's name.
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

// The stored value of `field` in `row`.
inline store::Value valueOf(const store::TableDecl& decl, const store::Row& row, const std::string& field) {
    const int i = decl.fieldIndex(field);
    if (i < 0) throw std::logic_error("no field " + field + " in " + decl.fileName);
    return row.at(static_cast<std::size_t>(i));
}

}  // namespace testsupport
