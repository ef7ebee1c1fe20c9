// The font choice: a font dialog preset with a control's font. Only a
// confirmed choice is returned; a cancelled dialog gives nullopt.
#pragma once

#include <QFont>
#include <optional>

class QWidget;

namespace ui {

// Runs through seams().chooseFont when a test scripts it.
std::optional<QFont> chooseFont(QWidget* parent, const QFont& preset);

}  // namespace ui
