// A stand-in for the desktop's pinyin input method, driven the way the real
// one drives a program: every event goes to the application's focus object;
// keys are composed only where the focus object says it takes input-method
// text, and reach it as plain key presses elsewhere; and when the focus
// object changes while a text is being composed, what was composed so far
// is committed to the object that had the focus, as typed letters.
#pragma once

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace testsupport {

class PinyinInput {
public:
    PinyinInput() {
        QObject::connect(qGuiApp, &QGuiApplication::focusObjectChanged, &context_, [this](QObject*) {
            if (composing_.isEmpty() || !target_) return;
            QInputMethodEvent commit;
            commit.setCommitString(composing_);
            composing_.clear();
            QCoreApplication::sendEvent(target_, &commit);
        });
    }

    static bool accepted(QObject* object) {
        if (!object) return false;
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(object, &query);
        return query.value(Qt::ImEnabled).toBool();
    }
    static bool focusAccepts() { return accepted(QGuiApplication::focusObject()); }

    // Types `letters` and then chooses `chosen` with the space bar. Where the
    // focus takes no input-method text, the letters and the space are keys.
    void type(const QString& letters, const QString& chosen) {
        for (QChar c : letters) {
            QObject* focus = QGuiApplication::focusObject();
            if (!accepted(focus)) {
                keyClick(c);
                continue;
            }
            target_ = focus;
            composing_ += c;
            QInputMethodEvent preedit(composing_, {});
            QCoreApplication::sendEvent(focus, &preedit);
        }
        if (composing_.isEmpty()) {
            keyClick(QLatin1Char(' '));
            return;
        }
        composing_.clear();
        QInputMethodEvent commit;
        commit.setCommitString(chosen);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    }

private:
    static void keyClick(QChar c) {
        if (auto* w = qobject_cast<QWidget*>(QGuiApplication::focusObject())) QTest::keyClicks(w, QString(c));
    }

    QObject context_;
    QPointer<QObject> target_;
    QString composing_;
};

}  // namespace testsupport
