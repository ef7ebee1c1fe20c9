// The caption a desktop shows in a window's title bar. Qt's desktop
// platforms append " — " and the application's display name to a window's
// title unless the title already ends with it; a display name nobody set is
// the application's name, which they leave out.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace testsupport {

inline QString shownCaption(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    const QString title = handle ? handle->title() : window.windowTitle();
    const QString display = QGuiApplication::applicationDisplayName();
    if (display == QCoreApplication::applicationName() || title.endsWith(display)) return title;
    return title + QStringLiteral(" \u2014 ") + display;
}

}  // namespace testsupport
