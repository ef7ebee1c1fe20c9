#include "platform/ui/font_choice.h"

#include <functional>

#include "platform/ui/dbgrid.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/fontdialog.h"

namespace ui {
namespace {

void chooseAndApply(QWidget* parent, QWidget& control, const QFont& current,
                    const std::function<void(const QFont&)>& setFont) {
    if (const auto chosen = chooseFont(parent, {current, textColor(control)})) {
        setFont(chosen->font);
        setTextColor(control, chosen->color);
    }
}

}  // namespace

void chooseFontFor(QWidget* parent, DBMemo& memo) {
    chooseAndApply(parent, memo, memo.font(), [&memo](const QFont& font) { memo.setFont(font); });
}

void chooseFontFor(QWidget* parent, DBGrid& grid) {
    chooseAndApply(parent, grid, grid.cellFont(), [&grid](const QFont& font) { grid.setCellFont(font); });
}

}  // namespace ui
