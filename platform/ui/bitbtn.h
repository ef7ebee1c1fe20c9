// A push button with an optional picture and a caption whose "&" marks its
// Alt accelerator (see accelerator.h).
#pragma once

#include <QPushButton>
#include <functional>

#include "platform/ui/accelerator.h"

namespace ui {

class BitBtn : public QPushButton, public Accelerated {
    Q_OBJECT
public:
    explicit BitBtn(const QString& caption = {}, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }

    // Clicked by mouse, Space, Alt+letter or click().
    std::function<void()> onClick;

    QChar accelerator() const override;
    void pressByAccelerator() override;

private:
    QString caption_;
};

}  // namespace ui
