#include "platform/ui/dbmemo.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

#include "platform/data/field.h"
#include "platform/data/session.h"
#include "platform/ui/application.h"
#include "platform/ui/glyphs.h"

namespace ui {
namespace {

// Keys that change the text (typing, deleting, pasting, cutting, undoing).
bool changesText(const QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
        e->matches(QKeySequence::Redo) || e->matches(QKeySequence::DeleteEndOfWord) ||
        e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfLine))
        return true;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: return true;
    default: break;
    }
    const QString t = e->text();
    const bool command = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    return !command && !t.isEmpty() && t.at(0).isPrint();
}

}  // namespace

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent),
      link_([this](data::Event ev, const data::Field* f) { dataEvent(ev, f); }, [this] { load(); }) {
    setTabChangesFocus(true);
    setWordWrap(true);
    setScrollBars(Both);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { userChanged(); });
}

DBMemo::~DBMemo() = default;

void DBMemo::setScrollBars(ScrollBars bars) {
    setHorizontalScrollBarPolicy(bars == Horizontal || bars == Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(bars == Vertical || bars == Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void DBMemo::setWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }

void DBMemo::setIme(const Ime& ime) {
    ime_ = ime;
    applyIme(this, ime);
}

void DBMemo::dataEvent(data::Event ev, const data::Field* f) {
    const data::Field* mine = nullptr;
    switch (ev) {
    case data::Event::FieldChanged:
        if (writing_ || !f) return;
        mine = field();
        if (f != mine) return;
        break;
    case data::Event::UpdateRecord:
    case data::Event::CheckBrowseMode: return;  // the field already holds what was typed
    default: mine = field(); break;
    }
    if (!mine || mine->dataset().state() != data::State::Insert || !mine->dataset().session().inOperation()) {
        loadFrom(mine);
        return;
    }
    // A new row is started empty and then filled by its rules, all in one
    // operation: the pane shows the row once, as the operation leaves it
    // (emptying a pane costs as much as showing a text).
    if (loadWaits_) return;
    loadWaits_ = true;
    mine->dataset().session().afterOperation([memo = QPointer<DBMemo>(this)] {
        if (!memo) return;
        memo->loadWaits_ = false;
        memo->load();
    });
}

void DBMemo::load() { loadFrom(field()); }

void DBMemo::loadFrom(const data::Field* f) {
    const QString text = f ? QString::fromStdString(f->asString()) : QString();
    if (text == toPlainText()) return;
    ++loading_;
    showText(text);
    --loading_;
}

// Another row's text replaces the document's in one edit, which lays it out
// once (the text edit's own setPlainText lays it out twice, a cost a move
// pays for every pane). Nothing of the row before can be undone; the cursor
// and the view stand at the start of the text.
void DBMemo::showText(const QString& text) {
    shapeFor(text);
    QTextDocument* doc = document();
    // A cursor standing at the start of the old text stays there when the
    // new text goes in after the old and the old then goes: the text edit
    // has no cursor move to show (placing and showing the cursor again costs
    // a move as much as laying out a pane's text). Not so for an empty old
    // text, nor in a memo that scrolls sideways.
    const QTextCursor shown = textCursor();
    const int oldEnd = doc->characterCount() - 1;
    const bool staysAtStart = shown.position() == 0 && !shown.hasSelection() && oldEnd > 0 && lineWrapMode() != NoWrap;
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);  // also forgets the steps taken so far
    QTextCursor edit(doc);
    edit.beginEditBlock();
    if (staysAtStart) {
        edit.setPosition(oldEnd);  // (a move would lay the old text out first)
        edit.insertText(text);
        edit.setPosition(0);
        edit.setPosition(oldEnd, QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    } else {
        edit.select(QTextCursor::Document);
        edit.insertText(text);
    }
    // The shaped text is kept with its lines, so that placing the cursor
    // does not shape it a second time; the edit block keeps anything from
    // being laid out before the lines are told so.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) b.layout()->setCacheEnabled(true);
    edit.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
    if (!staysAtStart) {
        moveCursor(QTextCursor::Start);
        return;
    }
    // What the cursor's move did besides: the first lines laid out now, the
    // view at the top, the input method told of the new text around it. A
    // memo not shown (itself or its window hidden) is laid out when it is
    // shown, at the width it is shown with; nothing of it is drawn before.
    if (isVisible()) doc->documentLayout()->blockBoundingRect(doc->firstBlock());
    verticalScrollBar()->setValue(0);
    if (hasFocus()) updateMicroFocus();
}

// Shaping the text through the font's OpenType tables is a large part of
// what laying a note out costs, and Chinese gains nothing from it: the text
// is laid out glyph by glyph whenever each character stands for one glyph
// (Latin then goes without its kerning and the font's Latin-only digit
// forms, which a memo's doses and figures can do without). The font stays
// the one chosen; only the document's copy of it carries the choice.
void DBMemo::shapeFor(const QString& text) {
    const bool glyphByGlyph = standsGlyphByGlyph(text);
    QFont font = this->font();
    const auto strategy = font.styleStrategy();
    font.setStyleStrategy(glyphByGlyph ? QFont::StyleStrategy(strategy | QFont::PreferNoShaping)
                                       : QFont::StyleStrategy(strategy & ~QFont::PreferNoShaping));
    if (document()->defaultFont() != font) document()->setDefaultFont(font);
}

void DBMemo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);  // gives the document the widget's font
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        shapeFor(toPlainText());
}

bool DBMemo::ensureEditing() {
    data::Field* f = field();
    if (!f || f->readOnly() || isReadOnly() || !f->dataset().canModify()) return false;
    if (f->dataset().editing()) return true;
    bool ok = false;
    guard([&] { ok = link_.dataSource()->edit(); });
    return ok && f->dataset().editing();
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (changesText(event) && !(event->key() == Qt::Key_Tab) && !ensureEditing()) {
        beep();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !ensureEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void DBMemo::insertFromMimeData(const QMimeData* source) {
    if (!ensureEditing()) return;
    QPlainTextEdit::insertFromMimeData(source);
}

void DBMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    guard(onDblClick);
}

void DBMemo::userChanged() {
    if (loading_) return;
    data::Field* f = field();
    // A change that reached the text another way (a menu command) still
    // needs the row in edit; when it cannot be, the stored text comes back.
    if (!f || !ensureEditing()) {
        load();
        return;
    }
    const QString text = toPlainText();
    // Typed letters of a script that needs shaping are shaped as they come.
    if (document()->defaultFont().styleStrategy() & QFont::PreferNoShaping) shapeFor(text);
    writing_ = true;
    try {
        f->setAsString(text.toStdString());
    } catch (const std::exception& e) {
        writing_ = false;
        Application::showError(e);
        load();
        return;
    }
    writing_ = false;
    // A text field keeps only what fits: show what it holds.
    if (QString::fromStdString(f->asString()) != text) {
        load();
        moveCursor(QTextCursor::End);
    }
}

}  // namespace ui
