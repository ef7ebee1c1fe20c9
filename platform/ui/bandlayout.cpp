#include "platform/ui/bandlayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace ui {
namespace {

bool vertical(Align a) { return a == Align::Top || a == Align::Bottom; }

}  // namespace

// --- Splitter ---

Splitter::Splitter(Align align, QWidget* parent) : QWidget(parent), align_(align) {
    setCursor(vertical(align) ? Qt::SplitVCursor : Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

QWidget* Splitter::resizedBand() const { return layout_ ? layout_->bandResizedBy(this) : nullptr; }

void Splitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !layout_) return;
    QWidget* band = resizedBand();
    if (!band) return;
    dragging_ = true;
    const QPoint g = event->globalPosition().toPoint();
    pressPos_ = vertical(align_) ? g.y() : g.x();
    startSize_ = layout_->bandSize(band);
}

void Splitter::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const QPoint g = event->globalPosition().toPoint();
    layout_->dragSplitter(this, startSize_, (vertical(align_) ? g.y() : g.x()) - pressPos_);
}

void Splitter::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && event->button() == Qt::LeftButton) {
        mouseMoveEvent(event);
        dragging_ = false;
    }
}

void Splitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
}

// --- BandLayout ---

BandLayout::BandLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

BandLayout::~BandLayout() {
    for (Band& b : bands_) delete b.item;
}

void BandLayout::addBand(QWidget* widget, Align align, int size) {
    addChildWidget(widget);
    bands_.push_back({new QWidgetItem(widget), align, std::max(0, size)});
    invalidate();
}

Splitter* BandLayout::addSplitter(Align align, int thickness) {
    auto* s = new Splitter(align);
    s->layout_ = this;
    addBand(s, align, thickness);
    return s;
}

void BandLayout::addItem(QLayoutItem* item) { bands_.push_back({item, Align::Fill, 0}); }

int BandLayout::count() const { return static_cast<int>(bands_.size()); }

QLayoutItem* BandLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? bands_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* BandLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = bands_[static_cast<size_t>(index)].item;
    bands_.erase(bands_.begin() + index);
    return item;
}

int BandLayout::indexOf(const QWidget* widget) const {
    for (size_t i = 0; i < bands_.size(); ++i)
        if (bands_[i].item->widget() == widget) return static_cast<int>(i);
    return -1;
}

int BandLayout::bandSize(const QWidget* widget) const {
    const int i = indexOf(widget);
    return i < 0 ? 0 : bands_[static_cast<size_t>(i)].size;
}

void BandLayout::setBandSize(const QWidget* widget, int size) {
    const int i = indexOf(widget);
    if (i < 0) return;
    bands_[static_cast<size_t>(i)].size = std::max(0, size);
    invalidate();
    if (parentWidget()) setGeometry(parentWidget()->contentsRect());
}

QWidget* BandLayout::bandResizedBy(const Splitter* splitter) const {
    const int at = indexOf(splitter);
    if (at < 0) return nullptr;
    const Align a = splitter->align();
    // Top and left splitters resize the band of their alignment just before
    // them; bottom and right splitters the one just after them.
    if (a == Align::Top || a == Align::Left) {
        for (int i = at - 1; i >= 0; --i)
            if (bands_[static_cast<size_t>(i)].align == a) return bands_[static_cast<size_t>(i)].item->widget();
    } else if (a == Align::Bottom || a == Align::Right) {
        for (int i = at + 1; i < count(); ++i)
            if (bands_[static_cast<size_t>(i)].align == a) return bands_[static_cast<size_t>(i)].item->widget();
    }
    return nullptr;
}

int BandLayout::fillRoom(int exceptIndex) const {
    const QWidget* w = parentWidget();
    if (!w) return 0;
    const Align a = bands_[static_cast<size_t>(exceptIndex)].align;
    const QRect r = w->contentsRect();
    int room = vertical(a) ? r.height() : r.width();
    for (int i = 0; i < count(); ++i) {
        const Band& b = bands_[static_cast<size_t>(i)];
        if (i == exceptIndex || b.align == Align::Fill || vertical(b.align) != vertical(a)) continue;
        if (!b.item->widget() || !b.item->widget()->isHidden()) room -= b.size;
    }
    return room;
}

void BandLayout::dragSplitter(Splitter* splitter, int startSize, int delta) {
    QWidget* band = bandResizedBy(splitter);
    if (!band) return;
    const Align a = splitter->align();
    // Moving a top or left splitter down or right grows its band; a bottom
    // or right splitter shrinks its band that way.
    int size = (a == Align::Top || a == Align::Left) ? startSize + delta : startSize - delta;
    const int minSize = splitter->minSize();
    // The fill band keeps at least the minimum.
    const int most = std::max(0, fillRoom(indexOf(band)) - minSize);
    size = std::min(size, most);
    if (size < minSize) size = 0;  // past the minimum the band snaps shut
    setBandSize(band, size);
}

void BandLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    QRect left = contentsRect();
    const auto visible = [](const Band& b) { return !b.item->widget() || !b.item->widget()->isHidden(); };
    // Top bands from the top edge down, in order.
    for (Band& b : bands_) {
        if (b.align != Align::Top || !visible(b)) continue;
        const int h = std::min(b.size, std::max(0, left.height()));
        b.item->setGeometry(QRect(left.left(), left.top(), left.width(), h));
        left.setTop(left.top() + h);
    }
    // Bottom bands: the last one added lowest.
    for (auto it = bands_.rbegin(); it != bands_.rend(); ++it) {
        if (it->align != Align::Bottom || !visible(*it)) continue;
        const int h = std::min(it->size, std::max(0, left.height()));
        it->item->setGeometry(QRect(left.left(), left.bottom() - h + 1, left.width(), h));
        left.setBottom(left.bottom() - h);
    }
    for (Band& b : bands_) {
        if (b.align != Align::Left || !visible(b)) continue;
        const int w = std::min(b.size, std::max(0, left.width()));
        b.item->setGeometry(QRect(left.left(), left.top(), w, left.height()));
        left.setLeft(left.left() + w);
    }
    for (auto it = bands_.rbegin(); it != bands_.rend(); ++it) {
        if (it->align != Align::Right || !visible(*it)) continue;
        const int w = std::min(it->size, std::max(0, left.width()));
        it->item->setGeometry(QRect(left.right() - w + 1, left.top(), w, left.height()));
        left.setRight(left.right() - w);
    }
    for (Band& b : bands_)
        if (b.align == Align::Fill && visible(b)) b.item->setGeometry(left);
}

QSize BandLayout::sizeHint() const {
    int w = 0, h = 0;
    for (const Band& b : bands_) {
        if (b.align == Align::Top || b.align == Align::Bottom) h += b.size;
        if (b.align == Align::Left || b.align == Align::Right) w += b.size;
    }
    return QSize(w + 100, h + 100);
}

QSize BandLayout::minimumSize() const { return QSize(0, 0); }

}  // namespace ui
