// The window manager cuts a caption that is wider than its window's title
// bar ("安和诊所… 2007.7"), and a message box is only as wide as its text
// and buttons. A box made wide enough keeps its caption, the program's
// title, whole.
#pragma once

class QMessageBox;
class QString;

namespace ui {

// What a title bar needs for the caption: the caption in a bold title font
// of the desktop's size (16 pixels at least), and room for the window's icon
// and its three buttons.
int captionWidth(const QString& caption);

// Makes the box at least as wide as its caption needs, up to the screen's
// width; its text and buttons may make it wider. Call it once the box has
// its text, icon and buttons (setting those rebuilds its layout).
void fitCaption(QMessageBox& box);

}  // namespace ui
