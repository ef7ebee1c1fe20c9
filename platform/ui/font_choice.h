// The font choice a control offers on a double-click: the font dialog preset
// with the control's font and text colour; a confirmed choice becomes both,
// a cancelled one changes nothing.
#pragma once

class QWidget;

namespace ui {

class DBGrid;
class DBMemo;

// `parent` is the window the dialog belongs to.
void chooseFontFor(QWidget* parent, DBMemo& memo);
// A grid's cells take the font; its titles keep theirs.
void chooseFontFor(QWidget* parent, DBGrid& grid);

}  // namespace ui
