// The printed font, sized in points so that it prints at the same size on
// every printer. Printed pages need a CJK font whose every character has a
// glyph of its own: the PDF writer names each embedded glyph by the first
// character that maps to it, and a font that shares the glyph of 门 or 日
// with the radicals block (as Noto Sans CJK does) would let a reader of the
// PDF find "⻔" and "⽇" instead. WenQuanYi Micro Hei keeps them apart; the
// windows' font is the fallback.
#pragma once

#include <QFont>

namespace print {

QFont printFont(double points, bool bold = false);

}  // namespace print
