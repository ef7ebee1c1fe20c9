#include "platform/ui/fontdialog.h"

#include <QFontDialog>

#include "platform/ui/seams.h"

namespace ui {

std::optional<QFont> chooseFont(QWidget* parent, const QFont& preset) {
    if (seams().chooseFont) return seams().chooseFont(preset);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, preset, parent);
    if (!ok) return std::nullopt;
    return chosen;
}

}  // namespace ui
