// The points where tests take the place of the user and the clock: every
// modal interaction (message box, confirmation, font dialog, modal window),
// "today", the short date format of the regional settings and the random
// seed. Without a script the real dialogs run and the real clock is read:
// today, shortDate and randomSeed always hold a function (the real one by
// default), the modal members are empty unless a test sets them.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

enum class Answer { Ok, Cancel };

// What the font dialog offers: the font with its effects (underline,
// strikeout) and the colour of the text.
struct FontChoice {
    QFont font;
    QColor color;
    bool operator==(const FontChoice&) const = default;
};

struct Seams {
    // Today's local date as a day number (store/date.h).
    std::function<int()> today;
    // The short date format of the regional settings applied to a day
    // (drugstock's document numbers).
    std::function<QString(int dayNumber)> shortDate;
    // A fresh seed for the pseudo-random generator (the high-resolution counter).
    std::function<std::uint64_t()> randomSeed;

    // Modal interactions. When set, they are called instead of showing the
    // dialog; `caption`/`text` are what the user would read.
    std::function<void(const QString& caption, const QString& text)> message;
    std::function<Answer(const QString& caption, const QString& text)> confirm;
    std::function<std::optional<FontChoice>(const FontChoice& preset)> chooseFont;
    // A modal window about to run its loop: the script may act on it (pick a
    // row, edit) and must close it; when unset the window runs for the user.
    std::function<void(QWidget* window)> modalWindow;
};

// The one set of seams of the program (tests replace members and restore them).
Seams& seams();
// Resets every seam to the real clock and real dialogs.
void resetSeams();

}  // namespace ui
