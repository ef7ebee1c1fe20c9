// Keys pressed as the user presses them: into whatever has the keyboard
// focus, with the events they cause handled before the test goes on.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

namespace testsupport {

inline QWidget* focus() { return QApplication::focusWidget(); }

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(focus(), k, mods);
    QCoreApplication::processEvents();
}

}  // namespace testsupport
