// Input-method settings of a control or a grid column, kept as data: the
// preferred input method by the name the desktop lists it under, and a mode.
#pragma once

#include <QString>

class QWidget;

namespace ui {

struct Ime {
    enum Mode {
        Unchanged,  // leave the input method as it is
        Closed,     // switched off: keys give letters and digits
        Chinese,    // switched on in Chinese mode
        Disabled,   // no input method can be used in the control
    };
    Mode mode = Unchanged;
    QString preferred;  // empty: no preference

    bool isDefault() const { return mode == Unchanged && preferred.isEmpty(); }
    // This setting with what it leaves unset taken from `fallback` (a grid
    // column over its grid).
    Ime over(const Ime& fallback) const;
    bool operator==(const Ime&) const = default;
};

// Applies the settings to a control: Disabled turns the input method off for
// it; Closed asks for Latin input only; Chinese and Unchanged leave the input
// method usable. The settings are also kept on the widget (imeOf).
void applyIme(QWidget* widget, const Ime& ime);
// The settings last applied to a widget (default when none).
Ime imeOf(const QWidget* widget);

}  // namespace ui
