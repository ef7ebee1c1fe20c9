#include "platform/ui/bitbtn.h"

#include "platform/ui/application.h"

namespace ui {

BitBtn::BitBtn(const QString& caption, QWidget* parent) : QPushButton(parent) {
    installAccelerators();
    setCaption(caption);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { guard(onClick); });
}

void BitBtn::setCaption(const QString& caption) {
    caption_ = caption;
    setText(caption);  // Qt shows the marked letter underlined
}

QChar BitBtn::accelerator() const { return acceleratorOf(caption_); }

void BitBtn::pressByAccelerator() { click(); }

}  // namespace ui
