// The setting a start-up probe gives a program's start-up before running it:
// a platform that needs no screen, and the boxes it shows written to stdout,
// one line each ("message", caption, text), instead of waiting for a click;
// and the line it prints for the main window once that is up.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/seams.h"
#include "tests/support/shown_caption.h"

namespace testsupport {

// Before the application is made; a platform the caller chose is kept.
inline void useOffscreenPlatform() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Each line is flushed as it is written, so that a program that then dies
// has still reported every box it showed. A line break in a text is written
// as the two characters \n, a tab as \t, keeping one box to one line of
// tab-separated parts.
inline void printBoxes() {
    ui::seams().message = [](const QString& caption, const QString& text) {
        const QString oneLine =
            QString(text).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
        std::printf("message\t%s\t%s\n", caption.toUtf8().constData(), oneLine.toUtf8().constData());
        std::fflush(stdout);
    };
}

// The main window's line: "window", the caption the desktop shows, "maximised"
// or "normal", the control with the focus, then what the program adds.
inline void printShownWindow(QWidget& window, const QStringList& more = {}) {
    // The offscreen platform has no window manager to activate the window.
    QApplication::setActiveWindow(&window);
    const QWidget* focus = QApplication::focusWidget();
    QStringList parts{QStringLiteral("window"), shownCaption(window),
                      window.isMaximized() ? QStringLiteral("maximised") : QStringLiteral("normal"),
                      focus ? focus->objectName() : QString()};
    parts += more;
    std::printf("%s\n", parts.join(u'\t').toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace testsupport
