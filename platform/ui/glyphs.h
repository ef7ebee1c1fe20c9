// Which texts can be laid out without OpenType shaping.
#pragma once

#include <QStringView>

namespace ui {

// Whether each character of `text` stands for one glyph of its own, so that
// laying it out glyph by glyph shows what OpenType shaping would: Chinese,
// kana, Latin, Greek, Cyrillic, digits and punctuation, without combining
// marks, joiners or controls. Scripts whose letters join, stack or reorder
// (Uyghur's Arabic letters, Tibetan, Mongolian, Thai, ...) need the shaping.
bool standsGlyphByGlyph(QStringView text);

}  // namespace ui
