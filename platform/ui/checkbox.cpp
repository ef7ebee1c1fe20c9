#include "platform/ui/checkbox.h"

#include <utility>

#include "platform/ui/application.h"

namespace ui {

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    installAccelerators();
    connect(this, &QCheckBox::toggled, this, [this](bool) { stateWasChanged(); });
}

void CheckBox::setChecked(bool checked) {
    // Qt signals only a real change, synchronously, inside its write.
    bool changed = false;
    bool* const outer = std::exchange(changedByWrite_, &changed);
    QCheckBox::setChecked(checked);
    changedByWrite_ = outer;
    if (changed) runRaised(onClick);
}

void CheckBox::stateWasChanged() {
    if (changedByWrite_) {
        *changedByWrite_ = true;
        return;
    }
    guard(onClick);
}

QChar CheckBox::accelerator() const { return acceleratorOf(text()); }

void CheckBox::pressByAccelerator() { click(); }

}  // namespace ui
