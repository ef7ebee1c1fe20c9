// The printed font: the CJK-capable sans-serif font of the windows, sized in
// points so that it prints at the same size on every printer.
#pragma once

#include <QFont>

namespace print {

QFont printFont(double points, bool bold = false);

}  // namespace print
