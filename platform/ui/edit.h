// A one-line edit box with the change and key-press events the windows
// handle. Writing its text raises the change event only when the text really
// differs, and the handler runs inside the write: a handler that writes the
// box again runs the change event again, nested, before the outer write
// returns. A change written by a running handler is part of it: an error in
// the change handling leaves setText to that handler, which ends there. A
// change the user types, or one written from outside any handler, is an
// event of its own whose error goes to the error box.
#pragma once

#include <QLineEdit>
#include <functional>

#include "platform/ui/ime.h"

namespace ui {

class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent = nullptr);

    // Hides QLineEdit::setText so that every write takes the same path as typing.
    void setText(const QString& text);
    QString text() const { return QLineEdit::text(); }
    // Hides QWidget::setFont: the font chosen for the box itself. The box
    // lays its text out in it, choosing only whether to shape (shapeFor);
    // without one it takes the form's font, as any control.
    void setFont(const QFont& font);

    void setIme(const Ime& ime);
    const Ime& ime() const { return ime_; }

    // The text changed (typed, pasted or written by the program).
    std::function<void()> onChange;
    // A character is about to be typed: every typed character, Enter as 13,
    // Backspace as 8, Esc as 27; called before it is applied.
    std::function<void(char16_t key)> onKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Characters committed by an input method are typed characters too.
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void textWasChanged(const QString& now);
    void shapeFor(const QString& text);
    void applyShaping(bool noShaping);
    QFont chosen_;  // set by setFont; nothing resolved: all the form's
    bool noShaping_ = false;
    QString last_;
    // Set while setText is inside Qt's write: the change is handled once
    // that returns, so that its error never unwinds through Qt.
    bool* changedByWrite_ = nullptr;
    Ime ime_;
};

}  // namespace ui
