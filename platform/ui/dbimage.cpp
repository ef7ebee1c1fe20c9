#include "platform/ui/dbimage.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QPainter>
#include <stdexcept>

#include "platform/data/field.h"
#include "platform/store/input_limit.h"
#include "platform/ui/application.h"
#include "platform/ui/picture_format.h"

namespace ui {
namespace {

picture::Bytes bmpFileOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) throw std::runtime_error("The picture cannot be stored as a bitmap");
    return picture::Bytes(bytes.begin(), bytes.end());
}

}  // namespace

DBImage::DBImage(QWidget* parent)
    : QFrame(parent), link_([this](data::Event ev, const data::Field* f) { dataEvent(ev, f); }, [this] { load(); }) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

DBImage::~DBImage() = default;

void DBImage::dataEvent(data::Event ev, const data::Field* f) {
    switch (ev) {
    case data::Event::UpdateRecord:
        // The row is about to be written: a pasted or cut picture goes into
        // the field now (a refusal ends the write).
        writePending();
        return;
    case data::Event::CheckBrowseMode: return;
    case data::Event::FieldChanged:
        if (writing_ || !f || f != field()) return;
        dropPending();
        load();
        return;
    case data::Event::StateChanged: {
        // Posting or dropping the row ends a pending picture; entering edit
        // keeps what is shown.
        const data::Field* mine = field();
        if (!mine || mine->dataset().state() == data::State::Browse) {
            dropPending();
            load();
        }
        return;
    }
    default:
        if (pending_ && field() && field()->dataset().editing()) return;  // the pasted picture stays
        dropPending();
        load();
        return;
    }
}

void DBImage::writePending() {
    if (!pending_) return;
    data::Field* f = field();
    if (!f || !f->dataset().editing()) {
        dropPending();
        return;
    }
    // When the pane holds no picture at the moment the row is written (it
    // was cut), the field is emptied.
    const picture::Bytes stored = picture_.isNull() ? picture::Bytes() : picture::store(bmpFileOf(picture_));
    writing_ = true;
    try {
        if (stored.empty()) {
            f->clear();
        } else {
            f->setAsBlob(stored);
        }
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
    pending_ = false;
    // What the field holds now is the picture shown.
    stored_ = stored;
    storedNull_ = stored.empty();
    loaded_ = true;
}

void DBImage::load() {
    const data::Field* f = field();
    picture::Bytes bytes;
    bool isNull = true;
    if (f && !f->isNull()) {
        bytes = f->asBlob();
        isNull = bytes.empty();
    }
    if (loaded_ && isNull == storedNull_ && bytes == stored_) return;
    loaded_ = true;
    stored_ = bytes;
    storedNull_ = isNull;
    picture_ = QImage();
    update();
    if (isNull) return;
    std::string problem = store::tooLarge("The picture", bytes.size());
    const picture::Bytes bmp = problem.empty() ? picture::bitmapOf(bytes) : picture::Bytes();
    if (problem.empty()) problem = picture::checkBitmap(bmp);
    // A small file may describe a huge picture (compressed rows).
    if (problem.empty()) problem = store::tooLarge("The picture", picture::decodedSize(bmp));
    if (problem.empty()) {
        if (!picture_.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP")) problem = "Bitmap image is not valid";
    }
    if (problem.empty()) return;
    picture_ = QImage();
    // Reported once the dataset's operation is over, so the box does not
    // interrupt the move that brought the row.
    QMetaObject::invokeMethod(
        this, [problem] { Application::showError(std::runtime_error(problem)); }, Qt::QueuedConnection);
}

bool DBImage::ensureEditing() {
    data::Field* f = field();
    if (!f || f->readOnly() || !link_.dataSource() || !f->dataset().canModify()) return false;
    if (f->dataset().editing()) return true;
    bool ok = false;
    guard([&] { ok = link_.dataSource()->edit(); });
    // A new row (the table had none) may have brought other fields; the
    // field object stays the same.
    f = field();
    return ok && f && f->dataset().editing();
}

bool DBImage::pasteFromClipboard() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasImage()) return false;
    // A bitmap the clipboard offers as a file is measured before it is
    // decoded; any picture also by what it would take in the row.
    for (const QString& format : {QStringLiteral("image/bmp"), QStringLiteral("image/x-bmp")}) {
        if (!mime->hasFormat(format)) continue;
        const QByteArray raw = mime->data(format);
        if (const std::string big = store::tooLarge("The pasted picture", static_cast<std::uint64_t>(raw.size()));
            !big.empty()) {
            Application::showError(std::runtime_error(big));
            return false;
        }
    }
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return false;
    if (const std::string big = store::tooLarge("The pasted picture", static_cast<std::uint64_t>(image.sizeInBytes()));
        !big.empty()) {
        Application::showError(std::runtime_error(big));
        return false;
    }
    if (!ensureEditing()) return false;
    // The picture reaches the field when the row is written; Esc or Cancel drop it.
    picture_ = image;
    pending_ = true;
    update();
    return true;
}

void DBImage::copyToClipboard() const {
    if (picture_.isNull()) return;
    QGuiApplication::clipboard()->setImage(picture_);
}

bool DBImage::cutToClipboard() {
    if (picture_.isNull()) return false;
    copyToClipboard();
    if (!ensureEditing()) return false;
    picture_ = QImage();
    pending_ = true;
    update();
    return true;
}

void DBImage::restoreStored() {
    dropPending();
    load();
}

void DBImage::dropPending() {
    if (!pending_) return;
    pending_ = false;
    loaded_ = false;  // the picture shown is not the field's: load it again
}

void DBImage::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(contentsRect(), picture_);
}

void DBImage::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_V && mods == Qt::ControlModifier) || (key == Qt::Key_Insert && mods == Qt::ShiftModifier)) {
        pasteFromClipboard();
    } else if ((key == Qt::Key_C || key == Qt::Key_Insert) && mods == Qt::ControlModifier) {
        copyToClipboard();
    } else if ((key == Qt::Key_X && mods == Qt::ControlModifier) || (key == Qt::Key_Delete && mods == Qt::ShiftModifier)) {
        cutToClipboard();
    } else if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        restoreStored();
    } else {
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DBImage::mouseDoubleClickEvent(QMouseEvent* event) {
    QFrame::mouseDoubleClickEvent(event);
    guard(onDblClick);
}

}  // namespace ui
