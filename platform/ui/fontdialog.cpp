#include "platform/ui/fontdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The sixteen colours of the standard palette, as the font dialog has always
// offered them.
struct NamedColor {
    const char* name;
    QRgb rgb;
};
constexpr NamedColor kStandardColors[] = {
    {"黑色", 0x000000},   {"褐红色", 0x800000}, {"绿色", 0x008000},   {"橄榄色", 0x808000},
    {"藏青色", 0x000080}, {"紫色", 0x800080},   {"深青色", 0x008080}, {"灰色", 0x808080},
    {"银色", 0xC0C0C0},   {"红色", 0xFF0000},   {"酸橙色", 0x00FF00}, {"黄色", 0xFFFF00},
    {"蓝色", 0x0000FF},   {"紫红色", 0xFF00FF}, {"水绿色", 0x00FFFF}, {"白色", 0xFFFFFF},
};

QIcon swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// The font dialog lists sizes in points; the windows give their fonts in
// pixels.
QFont inPoints(QFont font, int dpi) {
    if (font.pixelSize() > 0 && dpi > 0)
        font.setPointSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * 72.0 / dpi))));
    return font;
}

}  // namespace

FontDialog::FontDialog(const FontChoice& preset, QWidget* parent)
    : QDialog(parent),
      fontPicker_(new QFontDialog(this)),
      colorBox_(new QComboBox(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("字体"));

    // The toolkit's font dialog lives on inside this one as a plain widget.
    fontPicker_->setObjectName(QStringLiteral("fontPicker"));
    fontPicker_->setWindowFlags(Qt::Widget);
    fontPicker_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fontPicker_->setCurrentFont(inPoints(preset.font, logicalDpiY()));
    // Escape typed in its boxes ends it like any dialog; it ends this one
    // instead. Return would be lost on its hidden buttons: it confirms here.
    connect(fontPicker_, &QDialog::rejected, this, &QDialog::reject);
    fontPicker_->installEventFilter(this);

    colorBox_->setObjectName(QStringLiteral("colorBox"));
    for (const NamedColor& c : kStandardColors)
        colorBox_->addItem(swatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
    presetColor(preset.color.isValid() ? preset.color : palette().color(QPalette::Text));
    // The toolkit's sample line shows the font; it shows the colour too.
    if (auto* sample = fontPicker_->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"))) {
        const auto showColor = [this, sample] { setTextColor(*sample, colorBox_->currentData().value<QColor>()); };
        connect(colorBox_, &QComboBox::currentIndexChanged, sample, showColor);
        showColor();
    }
    auto* colorLabel = new QLabel(QStringLiteral("颜色(&C):"), this);
    colorLabel->setBuddy(colorBox_);

    buttons_->setObjectName(QStringLiteral("buttons"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colorBox_);
    colorRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fontPicker_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons_);
    fontPicker_->show();
}

bool FontDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fontPicker_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FontDialog::presetColor(const QColor& color) {
    for (int i = 0; i < colorBox_->count(); ++i) {
        if (colorBox_->itemData(i).value<QColor>().rgb() == color.rgb()) {
            colorBox_->setCurrentIndex(i);
            return;
        }
    }
    // A colour outside the standard ones stays on offer as it is.
    colorBox_->addItem(swatch(color), QStringLiteral("自定义"), color);
    colorBox_->setCurrentIndex(colorBox_->count() - 1);
}

FontChoice FontDialog::choice() const {
    return {fontPicker_->currentFont(), colorBox_->currentData().value<QColor>()};
}

std::optional<FontChoice> FontDialog::confirmedChoice() const {
    if (isVisible() || result() != QDialog::Accepted) return std::nullopt;
    return choice();
}

std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& preset) {
    if (seams().chooseFont) return seams().chooseFont(preset);
    FontDialog dialog(preset, parent);
    dialog.exec();
    return dialog.confirmedChoice();
}

QColor textColor(const QWidget& control) { return control.palette().color(QPalette::Text); }

void setTextColor(QWidget& control, const QColor& color) {
    QPalette palette = control.palette();
    palette.setColor(QPalette::Text, color);
    control.setPalette(palette);
}

}  // namespace ui
