// The data-aware grid: one row per row of its data source's dataset, one
// column per Column below, the dataset's current row as the grid's current
// row. Cells are edited in place; typing puts the table into edit (auto
// edit of the data source), leaving a cell writes its text into the field,
// leaving the row posts a changed row (the dataset's rule). Only the rows in
// view are read, so a table of a million rows scrolls without being read.
//
// Keys: arrows, Page Up/Down, Ctrl+Home/End move; Down on the last row
// appends a row; Insert inserts one; Enter or F2 opens the cell's editor
// (Enter in it writes the cell); Esc drops the cell's text, or the row's
// changes when no cell is open; Ctrl+Delete deletes the current row after
// "Delete record?" (OK or Cancel). A new row left without any change is
// dropped when the grid loses the focus. A text the field refuses is
// reported once per action and stays in its cell, which keeps the focus
// and the grid's row until the text is mended or dropped with Esc. An open
// but empty table shows one blank row to type into.
//
// Tab and Shift+Tab move between the cells (on to the next row, back to the
// row before); past the last cell of the last row, or before the first one,
// they leave the grid like Ctrl+Tab and Ctrl+Shift+Tab, which go to the
// next / previous control of the window's tab order from any cell.
//
// The grid keeps the keyboard focus while a cell's editor is open and hands
// the editor its keys, focus changes and input-method text, as a combo box
// does for its line edit. So an input method composes on the grid from the
// first key of a cell, however the cell was reached: the composition that
// opens the editor goes on in it instead of being cut by a focus change. The
// current column's input-method settings decide whether the grid takes
// input-method text at all.
#pragma once

#include <QFont>
#include <QStringList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/data/datasource.h"
#include "platform/ui/ime.h"

namespace data {
class Field;
}

namespace ui {

struct Column {
    QString field;                          // field name (letter case ignored)
    QString title;                          // empty: the field's display label
    Qt::Alignment titleAlign = Qt::AlignLeft;
    int width = 0;                          // pixels; 0: a default from the field's size
    bool readOnly = false;
    QStringList pickList;                   // values offered in the cell's drop-down; other text accepted
    Ime ime;                                // what it leaves unset comes from the grid
    Qt::Alignment align = {};               // cell text; empty: numbers right, the rest left
};

class GridModel;
class GridDelegate;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return source_; }

    // Columns in order. Without columns set, every field of the dataset is
    // shown with its defaults.
    void setColumns(std::vector<Column> columns);
    const std::vector<Column>& columns() const { return columns_; }
    // The column as shown (title and width resolved).
    int columnCount() const;

    void setCellFont(const QFont& font);
    QFont cellFont() const;
    void setTitleFont(const QFont& font);
    QFont titleFont() const;

    // The grid's input-method settings (columns that set nothing take them).
    void setGridIme(const Ime& ime);
    const Ime& gridIme() const { return gridIme_; }
    // The settings in force for a column.
    Ime columnIme(int column) const;

    // The selected column (-1 when there is none) and its field.
    int selectedColumn() const;
    data::Field* selectedField() const;
    data::Field* fieldOf(int column) const;
    // The open cell editor, or nullptr.
    QWidget* cellEditor() const;

    // What the open editor answers, in the grid's coordinates; without an
    // editor, what the current cell would take.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // Events of the program (run through ui::guard).
    // Cell click: the mouse was released over a data cell after the grid had
    // made that cell's row current and its column selected. A click on the
    // cell that already was the selected cell of the current row opens the
    // editor instead and is not reported, nor is a click inside the open
    // editor; reaching a cell by keyboard is no click.
    std::function<void(const Column&)> onCellClick;
    // Double-click on the grid. While set, a double-click inside an open
    // editor counts as one on the grid; while unset, a double-click inside
    // the editor of a pick-list cell steps to the next value of the list,
    // and a double-click elsewhere is two clicks (the second on the cell the
    // first selected opens its editor).
    std::function<void()> onDblClick;
    // The focus entered the grid from another control of its window.
    std::function<void()> onEnter;

    // Opens the editor of a cell (QAbstractItemView's slot stays visible).
    using QTableView::edit;

    // Typing into a cell that cannot be edited does not jump to a row that
    // starts with the letters: the row moves only by the user's moves.
    void keyboardSearch(const QString&) override {}

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class GridDelegate;
    void dataEvent(data::Event ev, const data::Field* field);
    void focusMoved(QWidget* old, QWidget* now);
    void syncCurrent();
    bool writeEditor(bool throwOnError);
    void editorTyped();
    void editorDoubleClicked();
    void deleteWithConfirmation();
    void dropEditorWithoutWriting();
    void applyColumnIme();
    bool acceptsInputMethod() const;
    QWidget* inputMethodTarget() const;
    void placeInputItem();
    bool tabKey(const QKeyEvent* key);
    bool atEnd(bool forward) const;
    QWidget* neighbourInTabOrder(bool forward) const;
    void resolveColumns();

    data::DataSource* source_ = nullptr;
    data::DataSource::Subscription subscription_;
    std::vector<Column> columns_;
    std::vector<Column> shown_;  // resolved
    Ime gridIme_;
    QFont titleFont_;
    std::unique_ptr<GridModel> model_;
    GridDelegate* delegate_ = nullptr;

    QPointer<QWidget> editor_;
    QPersistentModelIndex editorIndex_;
    bool editorDirty_ = false;
    bool commitFailed_ = false;
    bool committing_ = false;
    bool refusalShown_ = false;
    int syncing_ = 0;
    bool inside_ = false;
    bool forwarding_ = false;  // handing an event to the open editor
    // Cell-click tracking: where the left button went down and whether the
    // grid had moved there by that press.
    QModelIndex pressed_;
    bool pressMoved_ = false;
};

}  // namespace ui
