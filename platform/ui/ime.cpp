#include "platform/ui/ime.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QVariant>
#include <QWidget>

namespace ui {
namespace {
constexpr const char* kModeProperty = "imeMode";
constexpr const char* kPreferredProperty = "imePreferred";

// Sits on every control whose settings keep the input method out, and on no
// other: it answers "not enabled" whatever Qt's own control would answer (a
// line edit says enabled while it is writable, whatever its attributes), and
// drops input-method text that reaches it anyway. The input method asks on
// every text or cursor change of the focused control, so being installed is
// all the gate needs to know.
class ImeGate : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::InputMethod) {
            event->accept();
            return true;
        }
        if (event->type() != QEvent::InputMethodQuery) return false;
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        const Qt::InputMethodQueries asked = query->queries();
        // Whether input-method text is taken at all (Qt asks it with the
        // hints on every text or cursor change of the focused control): the
        // control's own answers to those, without a pass of the event
        // through it. Whatever else is asked the control answers itself.
        constexpr Qt::InputMethodQueries kTakesText = Qt::ImEnabled | Qt::ImHints | Qt::ImReadOnly;
        if (asked & ~kTakesText) {
            object->event(event);
        } else {
            for (const Qt::InputMethodQuery q : {Qt::ImHints, Qt::ImReadOnly})
                if (asked & q) query->setValue(q, static_cast<QWidget*>(object)->inputMethodQuery(q));
        }
        if (asked & Qt::ImEnabled) query->setValue(Qt::ImEnabled, false);
        return true;
    }
};

ImeGate* gate() {
    static ImeGate* const instance = new ImeGate;  // lives as long as the program
    return instance;
}
}  // namespace

Ime Ime::over(const Ime& fallback) const {
    Ime r = *this;
    if (r.mode == Unchanged) r.mode = fallback.mode;
    if (r.preferred.isEmpty()) r.preferred = fallback.preferred;
    return r;
}

void applyIme(QWidget* widget, const Ime& ime) {
    if (!widget) return;
    const bool before = imeOf(widget).letsInputMethodIn();
    widget->setProperty(kModeProperty, static_cast<int>(ime.mode));
    widget->setProperty(kPreferredProperty, ime.preferred);
    // Qt cannot pick an input method by name; the preferred one stays as data.
    widget->removeEventFilter(gate());
    if (!ime.letsInputMethodIn()) widget->installEventFilter(gate());
    widget->setAttribute(Qt::WA_InputMethodEnabled, ime.letsInputMethodIn());
    // Closed also says so to whatever reads the hints (an on-screen keyboard).
    Qt::InputMethodHints hints = widget->inputMethodHints();
    hints &= ~(Qt::ImhLatinOnly | Qt::ImhPreferLatin);
    if (ime.mode == Ime::Closed) hints |= Qt::ImhLatinOnly | Qt::ImhPreferLatin;
    widget->setInputMethodHints(hints);
    // The attribute tells the input method only when it changes; the gate's
    // answer may change without it.
    if (before != ime.letsInputMethodIn() && QGuiApplication::focusObject() == widget)
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

Ime imeOf(const QWidget* widget) {
    Ime ime;
    if (!widget) return ime;
    const QVariant mode = widget->property(kModeProperty);
    if (mode.isValid()) ime.mode = static_cast<Ime::Mode>(mode.toInt());
    ime.preferred = widget->property(kPreferredProperty).toString();
    return ime;
}

QString imeName(ImeName name) {
    switch (name) {
        case ImeName::SmartAbc: return QStringLiteral("中文(简体) - 智能 ABC");
        case ImeName::SmartAbcSpaced: return QStringLiteral("中文 (简体) - 智能 ABC");
        case ImeName::Pinyin: return QStringLiteral("中文 (简体) - 微软拼音输入法 3.0");
        case ImeName::Wubi: return QStringLiteral("王码五笔型输入法86版");
    }
    return {};
}

Ime imeNamed(ImeName name, Ime::Mode mode) { return {mode, imeName(name)}; }

}  // namespace ui
