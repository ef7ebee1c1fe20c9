// Helpers of the secondary window tests: scripting a modal window, clicking
// and double-clicking controls, reading a control's font and its titles' colour.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <functional>

#include "platform/ui/dbgrid.h"
#include "platform/ui/seams.h"

namespace casebook_test {

// The next modal window of type W runs `script` while it is shown; the
// window is closed after it.
template <class W>
void onModal(std::function<void(W&)> script) {
    ui::seams().modalWindow = [script](QWidget* shown) {
        auto* form = dynamic_cast<W*>(shown);
        ASSERT_NE(form, nullptr) << "another window was shown: " << shown->objectName().toStdString();
        QApplication::processEvents();
        script(*form);
        form->close();
    };
}

// The grid column showing a field, by the field's name.
inline int columnOf(const ui::DBGrid* grid, const char* field) {
    const auto& columns = grid->columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].field == QLatin1String(field)) return static_cast<int>(i);
    ADD_FAILURE() << "no column " << field;
    return -1;
}

inline void clickCell(ui::DBGrid* grid, int row, int column) {
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    ASSERT_TRUE(cell.isValid()) << "no cell " << row << "," << column;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// A double-click inside a grid's first cell or a memo's text.
inline void doubleClick(QWidget* control) {
    if (auto* grid = qobject_cast<ui::DBGrid*>(control)) {
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        return;
    }
    auto* area = qobject_cast<QAbstractScrollArea*>(control);
    QWidget* target = area ? area->viewport() : control;
    QTest::mouseDClick(target, Qt::LeftButton, {}, QPoint(10, 10));
}

// A grid's cell font, any other control's font.
inline QFont controlFont(QWidget* control) {
    if (auto* grid = qobject_cast<ui::DBGrid*>(control)) return grid->cellFont();
    return control->font();
}

// The colour a grid's column titles are drawn in.
inline QColor titleColor(ui::DBGrid* grid) { return grid->horizontalHeader()->palette().color(QPalette::ButtonText); }

}  // namespace casebook_test
