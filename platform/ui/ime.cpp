#include "platform/ui/ime.h"

#include <QVariant>
#include <QWidget>

namespace ui {
namespace {
constexpr const char* kModeProperty = "imeMode";
constexpr const char* kPreferredProperty = "imePreferred";
}  // namespace

Ime Ime::over(const Ime& fallback) const {
    Ime r = *this;
    if (r.mode == Unchanged) r.mode = fallback.mode;
    if (r.preferred.isEmpty()) r.preferred = fallback.preferred;
    return r;
}

void applyIme(QWidget* widget, const Ime& ime) {
    if (!widget) return;
    widget->setProperty(kModeProperty, static_cast<int>(ime.mode));
    widget->setProperty(kPreferredProperty, ime.preferred);
    // Qt cannot pick an input method by name; the preferred one stays as data.
    // What it can do: switch the input method off, and ask for Latin input.
    widget->setAttribute(Qt::WA_InputMethodEnabled, ime.mode != Ime::Disabled);
    Qt::InputMethodHints hints = widget->inputMethodHints();
    hints &= ~(Qt::ImhLatinOnly | Qt::ImhPreferLatin);
    if (ime.mode == Ime::Closed) hints |= Qt::ImhLatinOnly | Qt::ImhPreferLatin;
    widget->setInputMethodHints(hints);
}

Ime imeOf(const QWidget* widget) {
    Ime ime;
    if (!widget) return ime;
    const QVariant mode = widget->property(kModeProperty);
    if (mode.isValid()) ime.mode = static_cast<Ime::Mode>(mode.toInt());
    ime.preferred = widget->property(kPreferredProperty).toString();
    return ime;
}

}  // namespace ui
