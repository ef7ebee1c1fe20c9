// Starts like a real program of the package, with the error box scripted to
// print what it would show: "build-fails" throws while the main window is
// being built; "event-errors" lets a Qt event and a timer throw and then
// closes the main window.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace {

class ProbeForm : public ui::Form {
protected:
    void showEvent(QShowEvent* e) override {
        std::printf("SHOWN\n");
        std::fflush(stdout);
        ui::Form::showEvent(e);
    }
};

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("thrown by an event");
        return QObject::event(e);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv);
    ui::Application::setTitle(QStringLiteral("探针程序"));
    const char* mode = argc > 1 ? argv[1] : "";
    int messages = 0;
    ProbeForm* mainWindow = nullptr;
    ui::seams().message = [&](const QString& caption, const QString& text) {
        std::printf("MESSAGE %s|%s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        if (++messages == 2 && mainWindow) QMetaObject::invokeMethod(mainWindow, "close", Qt::QueuedConnection);
    };
    if (std::strcmp(mode, "build-fails") == 0) {
        return app.run([](ui::Application& a) {
            a.createForm<ProbeForm>();
            throw std::runtime_error("Table does not exist: bingren");
        });
    }
    Thrower thrower;
    return app.run([&](ui::Application& a) {
        mainWindow = &a.createForm<ProbeForm>();
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTimer::singleShot(0, [] { throw std::runtime_error("thrown by a timer"); });
    });
}
