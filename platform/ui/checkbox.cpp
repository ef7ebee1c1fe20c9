#include "platform/ui/checkbox.h"

#include "platform/ui/application.h"

namespace ui {

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    installAccelerators();
    connect(this, &QCheckBox::toggled, this, [this](bool) { guard(onClick); });
}

QChar CheckBox::accelerator() const { return acceleratorOf(text()); }

void CheckBox::pressByAccelerator() { click(); }

}  // namespace ui
