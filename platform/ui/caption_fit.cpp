#include "platform/ui/caption_fit.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "platform/ui/fonts.h"

namespace ui {
namespace {

// The window's icon and its minimise, maximise and close buttons, as the
// common window managers draw them.
constexpr int kTitleBarRoom = 4 * 32;

int boldWidth(QFont font, const QString& text) {
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(text);
}

}  // namespace

int captionWidth(const QString& caption) {
    const int desktop = boldWidth(QFontDatabase::systemFont(QFontDatabase::TitleFont), caption);
    const int ours = boldWidth(sansFont(16), caption);
    return std::max(desktop, ours) + kTitleBarRoom;
}

void fitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    int width = captionWidth(box.windowTitle());
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width());
    // A row of its own across the box: the box's size follows its layout's
    // minimum width, which this makes wide enough.
    const QMargins m = grid->contentsMargins();
    grid->addItem(new QSpacerItem(width - m.left() - m.right(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace ui
