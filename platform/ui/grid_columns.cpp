#include "platform/ui/grid_columns.h"

namespace ui {

std::vector<Column> columnsOf(const std::vector<ColumnRow>& rows, Qt::Alignment cellAlign) {
    std::vector<Column> columns;
    columns.reserve(rows.size());
    for (const ColumnRow& row : rows) {
        Column c;
        c.field = QString::fromUtf8(row.field);
        c.titleAlign = row.titleAlign;
        c.width = row.width;
        c.readOnly = row.readOnly;
        c.ime = row.ime;
        c.pickList = row.pickList;
        c.align = cellAlign;
        columns.push_back(std::move(c));
    }
    return columns;
}

}  // namespace ui
