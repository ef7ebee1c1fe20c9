#include "platform/ui/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTransform>
#include <algorithm>

#include "platform/data/field.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/gridmodel.h"

namespace ui {

// Cell editors: a line edit, or an editable drop-down for a pick-list
// column. The grid, not Qt's model cache, writes the typed text into the
// field; the delegate only builds editors and watches them. An editor never
// takes the focus from the grid (its focus proxy is the grid), which hands it
// what it needs.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const Column& c = grid_->shownColumn(index.column());
        QWidget* editor = nullptr;
        QLineEdit* line = nullptr;
        if (!c.pickList.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->addItems(c.pickList);
            line = combo->lineEdit();
            connect(combo, &QComboBox::activated, grid_, [this] { grid_->editorTyped(); });
            editor = combo;
        } else {
            line = new QLineEdit(parent);
            line->setFrame(false);
            editor = line;
        }
        if (const data::Field* f = grid_->fieldOf(index.column());
            f && f->kind() == store::Kind::Text && f->size() > 0)
            line->setMaxLength(std::max(f->size(), 1));
        connect(line, &QLineEdit::textEdited, grid_, [this] { grid_->editorTyped(); });
        // The input method follows the editor's cursor through the grid.
        DBGrid* grid = grid_;
        connect(line, &QLineEdit::cursorPositionChanged, grid, [grid] { grid->updateMicroFocus(); });
        connect(line, &QLineEdit::selectionChanged, grid, [grid] { grid->updateMicroFocus(); });
        line->installEventFilter(const_cast<GridDelegate*>(this));
        editor->setFocusProxy(grid_);
        editor->setFont(grid_->font());
        applyIme(editor, grid_->columnIme(index.column()));
        applyIme(line, grid_->columnIme(index.column()));
        grid_->editorOpened(editor, index);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // What the user typed stays until it is written or dropped.
        if (grid_->keepsTypedText(editor)) return;
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(combo->findText(text));
            combo->setEditText(text);
            combo->lineEdit()->selectAll();  // a typed key replaces the cell, as in a plain cell
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
            if (!editor->isVisible()) line->selectAll();  // just opened: a typed key replaces the cell
        }
    }

    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // A widget going away clears its focus, and through its proxy the
        // grid's: the grid keeps it.
        editor->setFocusProxy(nullptr);
        // Qt takes the delegate's filter off the editor it releases; a
        // pick-list editor's line edit carries it too. Left there, it would
        // see the line edit's last events after the grid is gone, when the
        // editor is deleted among the grid's children.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->lineEdit()->removeEventFilter(const_cast<GridDelegate*>(this));
        grid_->editorClosed(editor);
        QStyledItemDelegate::destroyEditor(editor, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            grid_->editorDoubleClicked();
            return grid_->onDblClick != nullptr;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            grid_->userActed();
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (grid_->tabKey(key)) return true;
            if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
                grid_->deleteWithConfirmation();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window (a message box, a popup) taking the focus for a
            // while is no leaving of the cell.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        }
        // The filter sits on the line edit; Qt's handling expects the editor.
        QWidget* open = grid_->cellEditor();
        QObject* editor = open ? static_cast<QObject*>(open) : object;
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    DBGrid* grid_;
};

// --- the cell editor's state (see the header) ---

void DBGrid::CellEditing::opened(QWidget* editor, const QModelIndex& cell) {
    editor_ = editor;
    cell_ = cell;
    text_ = Text::Shown;
}

void DBGrid::CellEditing::closed(const QWidget* editor) {
    if (editor != editor_) return;
    editor_ = nullptr;
    text_ = Text::Shown;
}

bool DBGrid::CellEditing::typed() {
    if (!editor_ || text_ != Text::Shown) return false;
    text_ = Text::Typed;
    return true;
}

void DBGrid::CellEditing::written() { text_ = Text::Shown; }

void DBGrid::CellEditing::refused() { refusalTold_ = true; }

void DBGrid::CellEditing::dropped() { text_ = Text::Shown; }

void DBGrid::CellEditing::closingWriteStarted() { closingWrite_ = true; }

void DBGrid::CellEditing::closingWriteEnded(bool written) {
    closingWrite_ = false;
    if (!written && holdsTypedText()) text_ = Text::Held;
}

bool DBGrid::CellEditing::holdsOpen(const QWidget* editor) {
    if (text_ != Text::Held || !editor_ || editor != editor_) return false;
    text_ = Text::Typed;
    return true;
}

void DBGrid::CellEditing::actionBegan() { refusalTold_ = false; }

bool DBGrid::CellEditing::focusNowInside(bool inside) {
    if (inside == inside_) return false;
    inside_ = inside;
    return true;
}

void DBGrid::CellEditing::handingOverStarted() { handingOver_ = true; }

void DBGrid::CellEditing::handingOverEnded() { handingOver_ = false; }

namespace {

// The grid's headers keep their size from one move to the next. Qt's header
// measures the texts of up to two hundred sections whenever a row comes or
// goes or the indicator moves, which is most of what a move costs a grid.
// The row indicator column has a fixed width and the rows a fixed height, so
// what it shows never changes its size.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }
    // A row's indicator shows something else: only its section is painted again.
    void indicatorChangedAt(int row) { updateSection(row); }
};

// The column titles: measured once, again when the titles, their font or the
// style change. Each set of titles keeps its measure until the font or the
// style changes, since a grid over a query that opens with one selection
// after another meets the same few sets again, and measuring shapes every
// title's text.
class TitleHeader : public QHeaderView {
public:
    explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    void titlesChanged() {
        hint_ = QSize();
        updateGeometry();
    }
    void titleFontChanged() {
        measured_.clear();
        widths_.clear();
        titlesChanged();
    }
    // A title's width in the grid's title font, kept likewise.
    int titleWidth(const QString& title, const QFontMetrics& titleFont) const {
        const auto known = widths_.constFind(title);
        return known != widths_.cend() ? *known : *widths_.insert(title, titleFont.horizontalAdvance(title));
    }
    QSize sizeHint() const override {
        if (!hint_.isValid()) {
            const QString titles = shownTitles();
            const auto known = measured_.constFind(titles);
            hint_ = known != measured_.cend() ? *known : *measured_.insert(titles, QHeaderView::sizeHint());
        }
        return hint_;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
            hint_ = QSize();
            measured_.clear();
            widths_.clear();
        }
        return QHeaderView::event(e);
    }

private:
    QString shownTitles() const {
        QString titles;
        if (!model()) return titles;
        for (int i = 0; i < count(); ++i) titles += model()->headerData(i, Qt::Horizontal).toString() + QChar(0);
        return titles;
    }

    mutable QSize hint_;
    mutable QHash<QString, QSize> measured_;
    mutable QHash<QString, int> widths_;
};

int defaultChars(const data::Field& f) {
    switch (f.kind()) {
    case store::Kind::Text: return std::clamp(f.size(), 1, 64);
    case store::Kind::Int16: return 6;
    case store::Kind::AutoInc:
    case store::Kind::Int32: return 11;
    case store::Kind::Date: return 10;
    case store::Kind::Currency: return 14;
    case store::Kind::Memo:
    case store::Kind::Graphic: return 9;
    }
    return 10;
}

}  // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), titleFont_(sansFont(11)), model_(std::make_unique<GridModel>()) {
    delegate_ = new GridDelegate(this);
    setItemDelegate(delegate_);
    model_->setTitleFont(titleFont_);
    setModel(model_.get());
    setFont(sansFont(11));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalHeader(new TitleHeader(this));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setFont(titleFont_);
    setVerticalHeader(new IndicatorHeader(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setHighlightSections(false);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setMinimumSectionSize(1);
    connect(model_.get(), &GridModel::indicatorChangedAt, static_cast<IndicatorHeader*>(verticalHeader()),
            &IndicatorHeader::indicatorChangedAt);
    setCellFont(sansFont(11));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* o, QWidget* n) { focusMoved(o, n); });
}

DBGrid::~DBGrid() {
    forgetRowsInView();
    subscription_.reset();
    source_ = nullptr;
    disconnect(qApp, nullptr, this, nullptr);
    // The focus goes with the grid and to no other control: one taking it
    // would run its enter handling while the window may be half destroyed.
    // What is typed in an open cell goes too; closing the window is what
    // writes it.
    if (QWidget* focus = QApplication::focusWidget(); focus && (focus == this || isAncestorOf(focus)))
        focus->clearFocus();
    dropEditorWithoutWriting();
    setModel(nullptr);
}

void DBGrid::setDataSource(data::DataSource* source) {
    if (source == source_) return;
    dropEditorWithoutWriting();
    forgetRowsInView();
    subscription_.reset();
    source_ = source;
    if (source_)
        subscription_ = source_->subscribe([this](data::Event ev, const data::Field* f) { dataEvent(ev, f); });
    model_->setDataset(source_ ? source_->dataset() : nullptr);
    resolveColumns();
}

void DBGrid::setColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    resolveColumns();
}

void DBGrid::resolveColumns() {
    // The model is rebuilt, which would close an open cell behind the grid's
    // back and hand its focus to the next control of the window; closing it
    // here gives the focus back to the grid.
    dropEditorWithoutWriting();
    buildShownColumns();
    syncCurrent();
    noteRowsInView();
}

// The columns as shown, for the model; the grid's own work, so that no move
// of the current cell in it writes a cell.
void DBGrid::buildShownColumns() {
    const CellEditing::OwnMove own(editing_);
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    model_->setDataset(ds);
    shown_ = columns_;
    if (shown_.empty() && ds) {
        for (const auto& f : ds->fields()) {
            Column c;
            c.field = QString::fromStdString(f->name());
            shown_.push_back(c);
        }
    }
    for (Column& c : shown_) {
        const data::Field* f = ds ? ds->findField(c.field.toStdString()) : nullptr;
        if (c.title.isEmpty()) c.title = f ? QString::fromStdString(f->label().empty() ? f->name() : f->label()) : c.field;
    }
    // Dropped before the model's reset, which measures the new titles.
    static_cast<TitleHeader*>(horizontalHeader())->titlesChanged();
    // The same columns as shown are no reset: the current cell and the
    // selection go as a reset would take them, so the grid starts again
    // from its first column.
    if (!model_->setColumns(shown_)) selectionModel()->clear();
    const QFontMetrics cells(font());
    const QFontMetrics titles(titleFont_);
    const auto* header = static_cast<const TitleHeader*>(horizontalHeader());
    for (int i = 0; i < static_cast<int>(shown_.size()); ++i) {
        const Column& c = shown_[static_cast<size_t>(i)];
        int w = c.width;
        if (w <= 0) {
            // Room for the field's usual width of text, and for its title.
            const data::Field* f = model_->fieldOf(i);
            const int chars = f ? defaultChars(*f) : 10;
            w = std::max(cells.horizontalAdvance(QLatin1Char('0')) * chars + 6, header->titleWidth(c.title, titles) + 8);
            // A pick-list cell also holds its drop-down button while edited.
            if (!c.pickList.isEmpty()) w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        }
        setColumnWidth(i, w);
    }
}

int DBGrid::columnCount() const { return static_cast<int>(shown_.size()); }

void DBGrid::setCellFont(const QFont& font) {
    setFont(font);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    noteRowsInView();
}

void DBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    noteRowsInView();
}

void DBGrid::noteRowsInView() {
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    const int height = verticalHeader()->defaultSectionSize();
    if (ds && height > 0) ds->setRowsInView(this, viewport()->height() / height + 1);
}

void DBGrid::forgetRowsInView() {
    // A data source that goes away forgets its dataset first.
    if (data::Dataset* ds = source_ ? source_->dataset() : nullptr) ds->setRowsInView(this, 0);
}

QFont DBGrid::cellFont() const { return font(); }

void DBGrid::setTitleFont(const QFont& font) {
    titleFont_ = font;
    horizontalHeader()->setFont(font);
    model_->setTitleFont(font);
    if (columnCount() > 0) emit model_->headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    static_cast<TitleHeader*>(horizontalHeader())->titleFontChanged();
}

QFont DBGrid::titleFont() const { return titleFont_; }

void DBGrid::setGridIme(const Ime& ime) {
    gridIme_ = ime;
    applyColumnIme();
}

Ime DBGrid::columnIme(int column) const {
    if (column < 0 || column >= columnCount()) return gridIme_;
    return shown_[static_cast<size_t>(column)].ime.over(gridIme_);
}

void DBGrid::applyColumnIme() {
    // Moving from row to row keeps the column, and with it the settings.
    // Kept rather than read back from the grid, which costs a property
    // lookup by name on every move.
    if (const Ime ime = columnIme(selectedColumn()); !(appliedIme_ == ime)) {
        applyIme(this, ime);
        appliedIme_ = ime;
    }
    // Qt's view lets input methods in wherever the cell is editable; the
    // column's settings and the cell decide here. The input method asks again
    // on each cell, since the grid stays the focus from cell to cell.
    setAttribute(Qt::WA_InputMethodEnabled, acceptsInputMethod());
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints | Qt::ImCursorRectangle);
}

bool DBGrid::acceptsInputMethod() const {
    const QModelIndex at = currentIndex();
    if (!isEnabled() || !at.isValid() || !columnIme(at.column()).letsInputMethodIn()) return false;
    return editing_.editor() || (model_->flags(at) & Qt::ItemIsEditable);
}

// The widget that takes input-method text: the open editor's line edit.
QWidget* DBGrid::inputMethodTarget() const {
    if (auto* combo = qobject_cast<QComboBox*>(editing_.editor())) return combo->lineEdit();
    return editing_.editor();
}

QVariant DBGrid::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return acceptsInputMethod();
    QWidget* target = inputMethodTarget();
    if (!target) return QTableView::inputMethodQuery(query);
    QVariant answer = target->inputMethodQuery(query);
    switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
    case Qt::ImInputItemClipRectangle:
        return answer.toRectF().translated(target->mapTo(this, QPoint(0, 0)));
    default: return answer;
    }
}

int DBGrid::selectedColumn() const {
    const QModelIndex c = currentIndex();
    return c.isValid() ? c.column() : (columnCount() > 0 ? 0 : -1);
}

data::Field* DBGrid::selectedField() const { return fieldOf(selectedColumn()); }

data::Field* DBGrid::fieldOf(int column) const { return model_->fieldOf(column); }

QWidget* DBGrid::cellEditor() const { return editing_.editor(); }

// --- following the dataset ---

void DBGrid::dataEvent(data::Event ev, const data::Field*) {
    if (source_ && source_->destroying()) {
        // The data source goes before the grid (its window's members go
        // before the window's controls): the grid shows nothing from now on.
        source_ = nullptr;
        editing_.dropped();
        resolveColumns();
        return;
    }
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    switch (ev) {
    case data::Event::UpdateRecord:
        // The dataset is about to write the row: what is typed in the open
        // cell goes in first; a refused value ends the write.
        writeEditor(true);
        return;
    case data::Event::CheckBrowseMode: return;
    case data::Event::ActiveChanged:
        if (model_->dataset() != ds) {
            resolveColumns();
            return;
        }
        [[fallthrough]];
    case data::Event::DataSetChanged:
        if (model_->dataset() != ds) {
            dropEditorWithoutWriting();
            resolveColumns();
            return;
        }
        {
            const CellEditing::OwnMove own(editing_);
            model_->bindFields();
            model_->refreshRows();
        }
        break;
    case data::Event::StateChanged:
        if (ds && !ds->editing()) dropEditorWithoutWriting();  // posted or dropped
        {
            const CellEditing::OwnMove own(editing_);
            model_->refreshRows();
        }
        break;
    case data::Event::RecordMoved:
        model_->indicatorChanged();
        break;
    case data::Event::FieldChanged:
        if (ds) model_->rowChanged(ds->currentRow());
        return;
    }
    syncCurrent();
}

void DBGrid::syncCurrent() {
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (!ds || !ds->active() || columnCount() == 0) return;
    const int row = std::max(0, ds->currentRow());
    if (row >= model_->rowCount()) return;
    const QModelIndex cur = currentIndex();
    const int col = cur.isValid() ? cur.column() : 0;
    const QModelIndex target = model_->index(row, col);
    if (cur == target) return;
    {
        const CellEditing::OwnMove own(editing_);
        if (editing_.editor() && editing_.cell().row() != row) dropEditorWithoutWriting();
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
    }
    scrollTo(target);
}

void DBGrid::dropEditorWithoutWriting() {
    QWidget* editor = editing_.editor();
    if (!editor) return;
    editing_.dropped();
    QAbstractItemView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// --- the user moving ---

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (editing_.movingItself()) {
        if (editing_.editor() && editing_.cell() != current) dropEditorWithoutWriting();
        QTableView::currentChanged(current, previous);
        applyColumnIme();
        return;
    }
    // Leaving a cell writes its text; a refused text keeps the cell.
    if (editing_.holdsTypedText() && !writeEditor(false)) {
        {
            const CellEditing::OwnMove own(editing_);
            selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
        }
        if (QWidget* editor = editing_.editor()) editor->setFocus();
        return;
    }
    QTableView::currentChanged(current, previous);
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (current.isValid() && ds && ds->active() && current.row() != ds->currentRow() &&
        current.row() < ds->rowCount()) {
        // Leaving the row posts or drops it (the dataset's rule); a refused
        // post keeps the grid on the row.
        guard([&] { ds->moveTo(current.row()); });
        syncCurrent();
    }
    applyColumnIme();
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (editing_.editor() && editing_.cell() == index) return true;
    // A move of the current cell opens no editor here (the grid has neither
    // that trigger nor persistent editors), and Qt would still make up the
    // cell's whole style option for the delegate first, on every move.
    if (trigger == CurrentChanged && !event && !(editTriggers() & CurrentChanged)) return false;
    const QWidget* before = editing_.editor();
    const bool result = QTableView::edit(index, trigger, event);
    if (QWidget* editor = editing_.editor(); editor && editor != before && hasFocus()) {
        // The editor shows its cursor as if it had the focus the grid keeps.
        QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor, &in);
        // That focus event also moved the input method's idea of where the
        // focus object lies onto the editor; the focus object is the grid.
        placeInputItem();
    }
    return result;
}

void DBGrid::placeInputItem() {
    if (QGuiApplication::focusObject() != this) return;
    QTransform toWindow;
    const QPoint at = mapTo(window(), QPoint(0, 0));
    toWindow.translate(at.x(), at.y());
    QInputMethod* im = QGuiApplication::inputMethod();
    im->setInputItemTransform(toWindow);
    im->setInputItemRectangle(rect());
    im->update(Qt::ImCursorRectangle | Qt::ImInputItemClipRectangle);
}

void DBGrid::editorTyped() {
    editing_.actionBegan();
    // Typed before edit(): its events must not overwrite the text.
    if (!editing_.typed()) return;
    bool editing = false;
    guard([&] { editing = source_ && source_->edit(); });
    if (!editing || !editing_.editor()) {
        editing_.dropped();
        if (QWidget* editor = editing_.editor()) delegate_->setEditorData(editor, editing_.cell());
        beep();
    }
}

bool DBGrid::writeEditor(bool throwOnError) {
    if (!editing_.holdsTypedText()) return true;
    data::Field* f = fieldOf(editing_.cell().column());
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (!f || !ds || !ds->editing()) {
        editing_.dropped();  // no row in edit to write into
        return true;
    }
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editing_.editor())) {
        text = combo->currentText();
    } else if (auto* line = qobject_cast<QLineEdit*>(editing_.editor())) {
        text = line->text();
    }
    try {
        f->setAsString(text.toStdString());
        editing_.written();
        return true;
    } catch (const std::exception& e) {
        if (throwOnError) throw;
        // One action may try the write twice (the focus leaving the cell,
        // then the move): the user reads the refusal once.
        if (!editing_.refusalTold()) Application::showError(e);
        editing_.refused();
        return false;
    }
}

void DBGrid::commitData(QWidget* editor) {
    // Qt writes the editor as the cell is left, then closes it.
    if (editor != editing_.editor() || editing_.closingWrite()) return;
    editing_.closingWriteStarted();
    editing_.closingWriteEnded(writeEditor(false));
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editing_.holdsOpen(editor)) {
        // The field refused the text: the cell stays open with it.
        editor->setFocus();
        return;
    }
    if (hint == QAbstractItemDelegate::RevertModelCache && editor == editing_.editor()) editing_.dropped();  // Esc
    QTableView::closeEditor(editor, hint);
}

void DBGrid::editorDoubleClicked() {
    if (onDblClick) {
        guard(onDblClick);
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(editing_.editor());
    if (!combo || combo->count() == 0) return;
    // The next value of the pick list after the one shown (the first when
    // the text is none of them).
    const int at = combo->findText(combo->currentText());
    const QString next = combo->itemText((at + 1) % combo->count());
    editorTyped();
    if (!editing_.holdsTypedText()) return;
    combo->setEditText(next);
}

void DBGrid::deleteWithConfirmation() {
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (!ds || !ds->active() || !ds->canModify() || ds->isEmpty()) return;
    if (confirm(QStringLiteral("Delete record?")) != Answer::Ok) return;
    dropEditorWithoutWriting();
    guard([&] { ds->remove(); });
}

// --- keys and mouse ---

bool DBGrid::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!editing_.handingOver() && tabKey(static_cast<QKeyEvent*>(event))) return true;
        [[fallthrough]];
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        if (QWidget* editor = editing_.editor(); editor && !editing_.handingOver()) {
            // The editor's keys, as if it had the focus: what it leaves
            // comes back up to the grid, which then handles it itself.
            QPointer<DBGrid> self(this);
            editing_.handingOverStarted();
            QCoreApplication::sendEvent(editor, event);
            if (!self) return true;
            editing_.handingOverEnded();
            if (event->type() != QEvent::ShortcutOverride) event->accept();
            return true;
        }
        break;
    case QEvent::LocaleChange: forgetCurrencyTexts(); break;
    default: break;
    }
    return QTableView::event(event);
}

bool DBGrid::tabKey(const QKeyEvent* key) {
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) return false;
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    if (!(key->modifiers() & Qt::ControlModifier) && !atEnd(forward)) return false;  // on to the next cell
    // Out of the grid: leaving it writes the open cell (a refused text keeps
    // the focus here). With nowhere to go the grid stays where it is, rather
    // than wrapping round to the other end of the table.
    if (QWidget* to = neighbourInTabOrder(forward)) to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DBGrid::atEnd(bool forward) const {
    const QModelIndex at = currentIndex();
    if (!at.isValid()) return true;
    if (forward) return at.row() >= model_->rowCount() - 1 && at.column() >= model_->columnCount() - 1;
    return at.row() <= 0 && at.column() <= 0;
}

QWidget* DBGrid::neighbourInTabOrder(bool forward) const {
    // The window's focus chain from the grid, past the grid's own parts (its
    // cell editor sits right after it).
    for (QWidget* w = forward ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || w->window() != window()) continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) return w;
    }
    return nullptr;
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    editing_.actionBegan();
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool active = ds && ds->active();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            deleteWithConfirmation();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (mods == Qt::NoModifier && active && ds->canModify()) {
            guard([&] { ds->insert(); });
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter opens the cell's editor; inside the editor it writes the cell.
        if (mods == Qt::NoModifier && currentIndex().isValid()) {
            QTableView::edit(currentIndex());
            return;
        }
        break;
    case Qt::Key_Escape:
        if (mods == Qt::NoModifier && active && ds->editing()) {
            guard([&] { ds->cancel(); });
            return;
        }
        break;
    case Qt::Key_Down:
        if (mods == Qt::NoModifier && active && ds->canModify() &&
            ds->currentRow() >= ds->rowCount() - 1) {
            // Down past the last row starts a new one, unless the last row
            // is a new row nobody has written into yet.
            if (!(ds->state() == data::State::Insert && !ds->modified())) guard([&] { ds->append(); });
            return;
        }
        break;
    case Qt::Key_Up:
        if (mods == Qt::NoModifier && active && ds->state() == data::State::Insert && !ds->modified()) {
            guard([&] { ds->cancel(); });
            return;
        }
        break;
    default: break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    editing_.actionBegan();
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool wasSelected = at.isValid() && at == currentIndex();
    QTableView::mousePressEvent(event);
    pressed_ = at;
    pressMoved_ = at.isValid() && !wasSelected && currentIndex() == at;
    // A click on the selected cell of the current row opens its editor.
    if (wasSelected && !editing_.editor() && (model_->flags(at) & Qt::ItemIsEditable))
        QTableView::edit(at);
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool report = pressMoved_ && at.isValid() && at == pressed_ && at == currentIndex();
    pressed_ = {};
    pressMoved_ = false;
    if (report && onCellClick) {
        const Column column = shown_[static_cast<size_t>(at.column())];
        guard([&] { onCellClick(column); });
    }
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    if (onDblClick) {
        guard(onDblClick);
        return;
    }
    // The window delivers the second press of a double-click as the
    // double-click alone. A grid that does nothing on double-clicks takes it
    // as the press it is, so that clicking the cell just selected a second
    // time opens its editor however quickly the user clicks.
    QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers(), event->pointingDevice());
    press.setTimestamp(event->timestamp());
    mousePressEvent(&press);
}

void DBGrid::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed in an input method opens the cell like a typed key and
    // goes on in its editor, the composition with it: the grid keeps the
    // focus, so the input method's composing goes on undisturbed.
    const bool text = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    const QModelIndex at = currentIndex();
    if (!editing_.editor() && text && acceptsInputMethod()) QTableView::edit(at);
    if (QWidget* target = inputMethodTarget()) {
        QApplication::sendEvent(target, event);
        return;
    }
    event->ignore();
}

// --- focus ---

void DBGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    applyColumnIme();
    if (QWidget* editor = editing_.editor()) QCoreApplication::sendEvent(editor, event);
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // The editor's own handling: leaving for another control writes and
    // closes the cell, a message box or a popup taking the focus does not.
    if (QWidget* editor = editing_.editor()) QCoreApplication::sendEvent(editor, event);
}

void DBGrid::focusMoved(QWidget*, QWidget* now) {
    // Only moves inside the window count: a message box or another window
    // taking the focus for a while is no leaving. The focus is read as it
    // is now, since a handler may already have moved it again.
    if (!now || now->window() != window()) return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != window()) return;
    const bool in = focus == this || isAncestorOf(focus);
    if (!editing_.focusNowInside(in)) return;
    if (in) {
        guard(onEnter);
        return;
    }
    if (editing_.holdsTypedText() && !writeEditor(false)) {
        // A refused cell keeps the focus in the grid; taking it back counts
        // as entering again, so whatever followed the other control comes back.
        if (QWidget* editor = editing_.editor()) {
            editor->setFocus(Qt::OtherFocusReason);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    if (ds && ds->state() == data::State::Insert && !ds->modified()) guard([&] { ds->cancel(); });
}

}  // namespace ui
