#include "platform/ui/accelerator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace ui {
namespace {

QChar letterOfKey(const QKeyEvent* event) {
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QChar(key);
    return {};
}

bool isAltLetter(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (mods & Qt::AltModifier) && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
           !letterOfKey(event).isNull();
}

QWidget* windowOf(QObject* receiver) {
    if (QWidget* focus = QApplication::focusWidget()) return focus->window();
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window();
    return QApplication::activeWindow();
}

class AcceleratorFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isAltLetter(key)) return false;
        QWidget* target = acceleratorTarget(windowOf(receiver), letterOfKey(key));
        if (!target) return false;
        if (type == QEvent::ShortcutOverride) {
            // Claiming the key keeps Qt's own mnemonic rule out of it; the
            // key press that follows is taken here.
            event->accept();
            return true;
        }
        dynamic_cast<Accelerated*>(target)->pressByAccelerator();
        return true;
    }
};

}  // namespace

Accelerated::Accelerated() {
    static unsigned long long next = 0;
    order_ = ++next;
}

QChar acceleratorOf(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&') continue;
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return {};
}

void installAccelerators() {
    static AcceleratorFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new AcceleratorFilter(qApp);
    qApp->installEventFilter(filter);
}

QWidget* acceleratorTarget(QWidget* window, QChar letter) {
    if (!window || letter.isNull()) return nullptr;
    const QChar wanted = letter.toUpper();
    QWidget* best = nullptr;
    unsigned long long bestOrder = 0;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible() || !w->isEnabled()) continue;
        const auto* acc = dynamic_cast<const Accelerated*>(w);
        if (!acc || acc->accelerator().toUpper() != wanted) continue;
        if (!best || acc->creationOrder() < bestOrder) {
            best = w;
            bestOrder = acc->creationOrder();
        }
    }
    return best;
}

}  // namespace ui
