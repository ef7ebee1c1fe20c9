#include "platform/ui/fonts.h"

#include <QStringList>

namespace ui {

QFont sansFont(int pixelHeight) {
    QFont font;
    // Noto Sans CJK carries both the Latin and the Chinese glyphs at one
    // height; the generic family stands in where it is missing.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace ui
