#include "platform/print/fonts.h"

#include "platform/ui/fonts.h"

namespace print {

QFont printFont(double points, bool bold) {
    QFont f = ui::sansFont(12);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace print
