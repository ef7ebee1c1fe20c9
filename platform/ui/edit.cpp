#include "platform/ui/edit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <utility>

#include "platform/ui/application.h"
#include "platform/ui/glyphs.h"

namespace ui {

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { textWasChanged(now); });
    shapeFor(QString());
}

void Edit::setFont(const QFont& font) {
    chosen_ = font;
    applyShaping(noShaping_);
}

// Shaping the text through the font's OpenType tables is most of what the
// box's layout of a new text costs, and codes, numbers and Chinese gain
// nothing from it (standsGlyphByGlyph). The box's font then carries
// QFont::PreferNoShaping; family, size and the rest stay the chosen font's or
// the form's. The font changes only when a text of the other kind comes
// (its layout is then done once more), never on each keystroke.
void Edit::shapeFor(const QString& text) {
    const bool glyphByGlyph = standsGlyphByGlyph(text);
    if (glyphByGlyph != noShaping_) applyShaping(glyphByGlyph);
}

void Edit::applyShaping(bool noShaping) {
    noShaping_ = noShaping;
    QFont font = chosen_;  // only what was chosen is set: the rest follows the form
    if (noShaping) {
        const bool ownStrategy = chosen_.resolveMask() & QFont::StyleStrategyResolved;
        const QFont& inherited = parentWidget() ? parentWidget()->font() : QApplication::font(this);
        const auto strategy = ownStrategy ? chosen_.styleStrategy() : inherited.styleStrategy();
        font.setStyleStrategy(QFont::StyleStrategy(strategy | QFont::PreferNoShaping));
    }
    QLineEdit::setFont(font);
}

void Edit::setText(const QString& text) {
    // QLineEdit signals only real changes, and synchronously; the handler
    // runs right after Qt's write, before this returns, and a write from
    // inside it nests.
    bool changed = false;
    bool* const outer = std::exchange(changedByWrite_, &changed);
    QLineEdit::setText(text);
    changedByWrite_ = outer;
    if (changed) runRaised(onChange);
}

void Edit::setIme(const Ime& ime) {
    ime_ = ime;
    applyIme(this, ime);
}

void Edit::textWasChanged(const QString& now) {
    if (now == last_) return;
    last_ = now;
    shapeFor(now);
    if (changedByWrite_) {
        *changedByWrite_ = true;
        return;
    }
    guard(onChange);
}

void Edit::keyPressEvent(QKeyEvent* event) {
    if (onKeyPress) {
        char16_t key = 0;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: key = 13; break;
        case Qt::Key_Backspace: key = 8; break;
        case Qt::Key_Escape: key = 27; break;
        default: {
            const QString text = event->text();
            const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!command && text.size() == 1 && text.at(0).isPrint()) key = text.at(0).unicode();
        }
        }
        if (key != 0) guard([&] { onKeyPress(key); });
    }
    QLineEdit::keyPressEvent(event);
}

void Edit::inputMethodEvent(QInputMethodEvent* event) {
    if (onKeyPress) {
        for (QChar c : event->commitString()) guard([&] { onKeyPress(c.unicode()); });
    }
    QLineEdit::inputMethodEvent(event);
}

}  // namespace ui
