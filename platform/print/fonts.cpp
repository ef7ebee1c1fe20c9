#include "platform/print/fonts.h"

#include <QStringList>

#include "platform/ui/fonts.h"

namespace print {

QFont printFont(double points, bool bold) {
    QFont f = ui::sansFont(12);
    QStringList families = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")};
    families += f.families();
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setBold(bold);
    // Printed as typed: no ligatures ("fi" stays two letters for a reader of
    // the PDF), no shaping a Chinese text does not need.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

}  // namespace print
