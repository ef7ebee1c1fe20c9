// A check box whose click event runs whenever its checked state changes
// (by the user or by the program). A change the program writes from inside a
// running handler is part of that handler: an error of the click event
// leaves setChecked to that handler, which ends there. A click of the user,
// or a write from outside any handler, is an event of its own whose error
// goes to the error box.
#pragma once

#include <QCheckBox>
#include <functional>

#include "platform/ui/accelerator.h"

namespace ui {

class CheckBox : public QCheckBox, public Accelerated {
    Q_OBJECT
public:
    explicit CheckBox(const QString& caption = {}, QWidget* parent = nullptr);

    // Hides QAbstractButton::setChecked so that the program's writes raise
    // the click event as a part of the handler that writes.
    void setChecked(bool checked);

    std::function<void()> onClick;

    QChar accelerator() const override;
    void pressByAccelerator() override;

private:
    void stateWasChanged();
    // Set while setChecked is inside Qt's write: the click event is handled
    // once that returns, so that its error never unwinds through Qt.
    bool* changedByWrite_ = nullptr;
};

}  // namespace ui
