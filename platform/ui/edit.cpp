#include "platform/ui/edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <utility>

#include "platform/ui/application.h"

namespace ui {

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { textWasChanged(now); });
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
