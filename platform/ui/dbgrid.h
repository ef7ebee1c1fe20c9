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
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tells the dataset how many rows the grid shows at a time, and that it
    // shows none any more.
    void noteRowsInView();
    void forgetRowsInView();
    // The cell editor's state, owned by the grid and changed only through
    // the transitions named below; the delegate asks the grid for them.
    //
    // At most one cell editor is open. Its text is in one of three phases:
    //   shown     the field's text, as the editor opened with it or as it
    //             was last written or dropped; the dataset's events may put
    //             the field's text in again.
    //   typed     the user changed it: it stays as typed until it is
    //             written or dropped, whatever the dataset's events do.
    //   held      the field refused the text Qt wrote before closing the
    //             editor (Tab, Enter, the focus going): that close is not
    //             done, and the cell stays open with the text (typed).
    // Transitions:
    //   opened    the delegate built an editor for a cell: shown.
    //   typed     the user changed the text (typing, a pick-list choice, a
    //             double-click stepping through the list). The first change
    //             puts the dataset into edit; a dataset that will not edit
    //             gets the field's text back (dropped) and a beep.
    //   written   the text is in the field: shown.
    //   refused   the field refused the text: it stays typed, the cell
    //             keeps the focus and the grid's row. The user reads the
    //             refusal once per action (a key, a click or typing begins
    //             a new one), though one action may try the write twice
    //             (the focus leaving the cell, then the move).
    //   dropped   the typed text is given up: Esc, the row posted or dropped
    //             elsewhere, the grid's own move to another cell, columns or
    //             data source changing, no row in edit to write into: shown.
    //   closed    the editor went away.
    //
    // Around the editor the state also knows whether the grid is moving its
    // current cell itself (following the dataset, or going back to a cell
    // whose text was refused; such a move writes nothing and drops an
    // editor on another cell), whether the focus is inside the grid
    // (leaving it writes the cell, entering it runs onEnter), and whether a
    // key event is being handed to the editor (what the editor leaves comes
    // back up to the grid, which must not hand it over again).
    //
    // The update-record round trip: a dataset about to write its row (a
    // post, a move to another row, closing the window) sends UpdateRecord
    // to its data sources before anything else of the write; the grid then
    // writes a typed cell into its field, so that the row holds what the
    // user sees. A refused text throws out of the event: the write ends
    // before it began, the row stays in edit and the cell stays open and
    // typed (the state does not change), and the error reaches the user
    // through the handler that asked for the write. The user's own leaving of a cell (another cell or row,
    // another control) writes the cell first, before the dataset is asked
    // to move: a refusal there is told once and keeps the cell, the row and
    // the focus.
    class CellEditing {
    public:
        void opened(QWidget* editor, const QModelIndex& cell);
        void closed(const QWidget* editor);  // only the open editor counts
        bool typed();  // true for the first change since shown
        void written();
        void refused();
        void dropped();
        // Qt writing the editor before it closes it (commitData).
        void closingWriteStarted();
        void closingWriteEnded(bool written);  // refused: held
        // Qt's close after a refused write: true when it is not to be done
        // (the text is typed again).
        bool holdsOpen(const QWidget* editor);
        // A key or a click of the user: a refusal is told again.
        void actionBegan();
        // Records where the focus is: true when it crossed the grid's edge.
        bool focusNowInside(bool inside);
        void handingOverStarted();
        void handingOverEnded();

        QWidget* editor() const { return editor_; }
        const QPersistentModelIndex& cell() const { return cell_; }
        bool holdsTypedText() const { return editor_ && text_ != Text::Shown; }
        bool closingWrite() const { return closingWrite_; }
        bool refusalTold() const { return refusalTold_; }
        bool movingItself() const { return ownMoves_ > 0; }
        bool handingOver() const { return handingOver_; }

        // The grid moving its current cell itself, for a scope.
        class OwnMove {
        public:
            explicit OwnMove(CellEditing& state) : state_(state) { ++state_.ownMoves_; }
            ~OwnMove() { --state_.ownMoves_; }
            OwnMove(const OwnMove&) = delete;
            OwnMove& operator=(const OwnMove&) = delete;

        private:
            CellEditing& state_;
        };

    private:
        enum class Text { Shown, Typed, Held };
        QPointer<QWidget> editor_;
        QPersistentModelIndex cell_;
        Text text_ = Text::Shown;
        bool closingWrite_ = false;
        bool refusalTold_ = false;
        int ownMoves_ = 0;
        bool inside_ = false;
        bool handingOver_ = false;
    };

    // For the delegate.
    friend class GridDelegate;
    const Column& shownColumn(int column) const { return shown_[static_cast<size_t>(column)]; }
    void editorOpened(QWidget* editor, const QModelIndex& cell) { editing_.opened(editor, cell); }
    void editorClosed(const QWidget* editor) { editing_.closed(editor); }
    bool keepsTypedText(const QWidget* editor) const {
        return editing_.holdsTypedText() && editor == editing_.editor();
    }
    void userActed() { editing_.actionBegan(); }
    void editorTyped();
    void editorDoubleClicked();

    void dataEvent(data::Event ev, const data::Field* field);
    void focusMoved(QWidget* old, QWidget* now);
    void syncCurrent();
    bool writeEditor(bool throwOnError);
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
    void buildShownColumns();

    data::DataSource* source_ = nullptr;
    data::DataSource::Subscription subscription_;
    std::vector<Column> columns_;
    std::vector<Column> shown_;  // resolved
    Ime gridIme_;
    Ime appliedIme_;  // the settings last applied to the grid itself (applyColumnIme)
    QFont titleFont_;
    std::unique_ptr<GridModel> model_;
    GridDelegate* delegate_ = nullptr;

    CellEditing editing_;
    // Cell-click tracking: where the left button went down and whether the
    // grid had moved there by that press.
    QModelIndex pressed_;
    bool pressMoved_ = false;
};

}  // namespace ui
