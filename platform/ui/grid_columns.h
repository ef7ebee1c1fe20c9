// A grid's columns written as a table in the window unit, one row per field
// in the order shown. What a row leaves out keeps its default: the title and
// width come from the field, the input method from the grid.
#pragma once

#include <QStringList>
#include <vector>

#include "platform/ui/dbgrid.h"
#include "platform/ui/ime.h"

namespace ui {

struct ColumnRow {
    const char* field;  // the field's name
    Qt::Alignment titleAlign = Qt::AlignLeft;
    int width = 0;  // pixels; 0: the default for the field
    bool readOnly = false;
    Ime ime = {};
    QStringList pickList = {};
};

// The grid's columns from the rows; `cellAlign` aligns every column's cells
// (empty: numbers right, the rest left).
std::vector<Column> columnsOf(const std::vector<ColumnRow>& rows, Qt::Alignment cellAlign = {});

}  // namespace ui
