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
    // Whether an input method may compose text in the control. Closed and
    // Disabled keep it out altogether: the desktop's input methods do not
    // honour a request for Latin input, so leaving the control to them would
    // compose Chinese where letters and digits are wanted.
    bool letsInputMethodIn() const { return mode != Closed && mode != Disabled; }
    // This setting with what it leaves unset taken from `fallback` (a grid
    // column over its grid).
    Ime over(const Ime& fallback) const;
    bool operator==(const Ime&) const = default;
};

// Applies the settings to a control: Closed and Disabled keep every input
// method out of it (it neither answers that it takes input-method text nor
// takes any), Chinese and Unchanged let it in. The settings are also kept
// on the widget (imeOf).
void applyIme(QWidget* widget, const Ime& ime);
// The settings last applied to a widget (default when none).
Ime imeOf(const QWidget* widget);

// The input methods the windows name, as the desktop lists them. Smart ABC
// is listed under two spellings; each window keeps the one it was laid out
// with, since the name is matched as written.
enum class ImeName {
    SmartAbc,        // "中文(简体) - 智能 ABC"
    SmartAbcSpaced,  // "中文 (简体) - 智能 ABC"
    Pinyin,          // "中文 (简体) - 微软拼音输入法 3.0"
    Wubi,            // "王码五笔型输入法86版"
};
QString imeName(ImeName name);
// The setting `mode` with `name` preferred.
Ime imeNamed(ImeName name, Ime::Mode mode = Ime::Unchanged);

}  // namespace ui
