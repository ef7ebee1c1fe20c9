#include "platform/ui/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/ui/application.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/dbimage.h"
#include "platform/ui/dbmemo.h"
#include "platform/ui/dbnavigator.h"
#include "platform/ui/fonts.h"
#include "platform/ui/seams.h"

namespace ui {
namespace {

// The data sources of a window's own data-aware controls, each kind in the
// order of the window's children. Windows owned by this one are children
// too, with controls of their own: their controls are not the window's.
struct ShownSources {
    std::vector<data::DataSource*> grids, memos, images, navigators;
};

void collectSources(const QWidget& parent, ShownSources& found) {
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        if (auto* grid = qobject_cast<DBGrid*>(w)) found.grids.push_back(grid->dataSource());
        else if (auto* memo = qobject_cast<DBMemo*>(w)) found.memos.push_back(memo->dataSource());
        else if (auto* image = qobject_cast<DBImage*>(w)) found.images.push_back(image->dataSource());
        else if (auto* navigator = qobject_cast<DBNavigator*>(w)) found.navigators.push_back(navigator->dataSource());
        collectSources(*w, found);
    }
}

void addDatasets(const std::vector<data::DataSource*>& sources, std::vector<data::Dataset*>& found) {
    for (const data::DataSource* source : sources) {
        data::Dataset* ds = source ? source->dataset() : nullptr;
        if (ds && std::find(found.begin(), found.end(), ds) == found.end()) found.push_back(ds);
    }
}

// The tables the window's own data-aware controls show: its grids' first,
// then its memos', images' and navigators'.
std::vector<data::Dataset*> datasetsShownBy(const Form& window) {
    ShownSources sources;
    collectSources(window, sources);
    std::vector<data::Dataset*> found;
    addDatasets(sources.grids, found);
    addDatasets(sources.memos, found);
    addDatasets(sources.images, found);
    addDatasets(sources.navigators, found);
    return found;
}

// What is typed in an open cell goes into its field before anything else
// of the closing happens: the cell editor goes with the window.
void handInCellEditors(const Form& window) {
    ShownSources sources;
    collectSources(window, sources);
    std::vector<data::Dataset*> grids;
    addDatasets(sources.grids, grids);
    for (data::Dataset* ds : grids)
        if (ds->editing()) ds->updateRecord();
}

}  // namespace

Form::Form(QWidget* owner) : QWidget(owner, Qt::Window) {
    setFont(sansFont(11));
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Form::~Form() {
    if (loop_) loop_->exit(0);
}

void Form::setDesignBounds(int left, int top, int width, int height) {
    design_ = QRect(left, top, width, height);
    designSet_ = true;
    setGeometry(design_);
}

void Form::setModalResult(int result) {
    modalResult_ = result;
    close();
}

int Form::showModal() {
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    const OutermostScope usersLoop;
    showModeless();
    QPointer<Form> self(this);
    if (seams().modalWindow) {
        seams().modalWindow(this);
        if (!self) return 0;
        if (isVisible()) close();
        setWindowModality(Qt::NonModal);
        return modalResult_;
    }
    if (!isVisible()) {  // closed while it was being shown
        setWindowModality(Qt::NonModal);
        return modalResult_;
    }
    QEventLoop loop;
    loop_ = &loop;
    loopRunning_ = true;
    // Timers and other windows' painting go on; input to other windows is
    // blocked by the application modality.
    loop.exec(QEventLoop::DialogExec);
    if (!self) return 0;
    loop_ = nullptr;
    loopRunning_ = false;
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void Form::showModeless() {
    if (shownOnce_) {
        show();  // as the user left it
    } else {
        showFirstTime();
    }
    raise();
    activateWindow();
}

void Form::showAsMainWindow() {
    showFirstTime();
    raise();
    activateWindow();
}

void Form::showFirstTime() {
    shownOnce_ = true;
    // The design bounds go first, so that they are what restoring a window
    // opened maximised gives back.
    if (designSet_) setGeometry(design_);
    if (maximisedAtStart_) {
        showMaximized();
    } else {
        show();
    }
}

bool Form::canClose() {
    for (data::Dataset* ds : datasetsShownBy(*this))
        if (ds->editing()) ds->checkBrowseMode();
    return true;
}

bool Form::event(QEvent* event) {
    // A modal window blocking this one, or letting it go: the window hears
    // it, its controls are not told. Qt would pass the news on to every
    // control of the window, each showing and closing of a modal window, and
    // none of them acts on it: input to a blocked window is stopped before
    // it reaches any control.
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) return true;
    return QWidget::event(event);
}

void Form::closeEvent(QCloseEvent* event) {
    bool ok = false;
    guard([&] {
        handInCellEditors(*this);
        ok = canClose();
    });
    if (!ok) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

void Form::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (loop_) loop_->exit(0);
}

}  // namespace ui
