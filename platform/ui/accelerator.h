// Alt+letter accelerators marked with "&" in captions. The window offers the
// key to its controls in the order they were created (depth first) and the
// first visible, enabled control carrying the letter is pressed; the focus
// does not move. Qt's own rule (cycling the focus through controls that share
// a letter) is replaced by this one.
#pragma once

#include <QChar>
#include <cstdint>
#include <QString>

class QWidget;

namespace ui {

// The letter marked by "&" in a caption ("&T提示复诊" -> 'T'; "&&" is a
// literal ampersand), or a null QChar when there is none.
QChar acceleratorOf(const QString& caption);

// A control that can be pressed by its accelerator. Controls are numbered
// as they are created, so moving one in its parent's stacking order does
// not change which one takes a letter.
class Accelerated {
public:
    Accelerated();
    virtual ~Accelerated() = default;
    virtual QChar accelerator() const = 0;
    virtual void pressByAccelerator() = 0;
    unsigned long long creationOrder() const { return order_; }

private:
    unsigned long long order_;
};

// Installs the application-wide handling (once; controls call it).
void installAccelerators();

// The control of `window` that Alt+letter presses, or nullptr.
QWidget* acceleratorTarget(QWidget* window, QChar letter);

}  // namespace ui
