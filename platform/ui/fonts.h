// Fonts. The windows were designed for "MS Sans Serif"; every text here may
// be Chinese, so a CJK-capable sans-serif font of the same pixel height
// stands for it.
#pragma once

#include <QFont>

namespace ui {

// The sans-serif font standing for "MS Sans Serif" at `pixelHeight` pixels.
QFont sansFont(int pixelHeight);

}  // namespace ui
