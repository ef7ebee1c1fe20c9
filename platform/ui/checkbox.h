// A check box whose click event runs whenever its checked state changes
// (by the user or by the program).
#pragma once

#include <QCheckBox>
#include <functional>

#include "platform/ui/accelerator.h"

namespace ui {

class CheckBox : public QCheckBox, public Accelerated {
    Q_OBJECT
public:
    explicit CheckBox(const QString& caption = {}, QWidget* parent = nullptr);

    std::function<void()> onClick;

    QChar accelerator() const override;
    void pressByAccelerator() override;
};

}  // namespace ui
