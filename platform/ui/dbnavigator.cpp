#include "platform/ui/dbnavigator.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include "platform/data/dataset.h"
#include "platform/ui/application.h"

namespace ui {
namespace {

// Glyphs drawn rather than loaded: they scale with the button and need no
// resource files.
QIcon glyph(int button) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0x80));
    const auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (button) {
    case NavFirst: p.drawRect(QRectF(3, 3, 2, 10)); triangle({12, 3}, {12, 13}, {6, 8}); break;
    case NavPrior: triangle({11, 3}, {11, 13}, {5, 8}); break;
    case NavNext: triangle({5, 3}, {5, 13}, {11, 8}); break;
    case NavLast: triangle({4, 3}, {4, 13}, {10, 8}); p.drawRect(QRectF(11, 3, 2, 10)); break;
    case NavInsert: p.drawRect(QRectF(7, 3, 2, 10)); p.drawRect(QRectF(3, 7, 10, 2)); break;
    case NavDelete: p.drawRect(QRectF(3, 7, 10, 2)); break;
    case NavEdit: triangle({3, 11}, {13, 11}, {8, 4}); break;
    case NavPost: {
        QPen pen(QColor(0, 0x80, 0), 2.2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        break;
    }
    case NavCancel: {
        QPen pen(QColor(0x80, 0, 0), 2.2);
        p.setPen(pen);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case NavRefresh: {
        QPen pen(QColor(0, 0, 0x80), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0x80));
        triangle({9, 1}, {14, 4}, {9, 7});
        break;
    }
    }
    return QIcon(pm);
}

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < kNavButtons; ++i) {
        auto* b = new QToolButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(glyph(i));
        b->setAutoRaise(false);
        b->setEnabled(false);
        connect(b, &QToolButton::clicked, this, [this, i] { press(i); });
        buttons_[static_cast<size_t>(i)] = b;
    }
    layoutButtons();
}

DBNavigator::~DBNavigator() = default;

void DBNavigator::setDataSource(data::DataSource* source) {
    if (source == source_) return;
    source_ = source;
    subscription_.reset();
    if (source_)
        subscription_ = source_->subscribe([this](data::Event, const data::Field*) {
            if (source_ && source_->destroying()) source_ = nullptr;  // it goes before the navigator
            updateEnabled();
        });
    updateEnabled();
}

void DBNavigator::setVisibleButtons(unsigned bits) {
    visible_ = bits & kAllNavButtons;
    layoutButtons();
}

void DBNavigator::setHints(const QStringList& hints) {
    hints_ = hints;
    applyHints();
}

void DBNavigator::setShowHints(bool on) {
    showHints_ = on;
    applyHints();
}

void DBNavigator::applyHints() {
    for (int i = 0; i < kNavButtons; ++i)
        buttons_[static_cast<size_t>(i)]->setToolTip(showHints_ && i < hints_.size() ? hints_.at(i) : QString());
}

void DBNavigator::layoutButtons() {
    int shown = 0;
    for (int i = 0; i < kNavButtons; ++i)
        if (visible_ & (1u << i)) ++shown;
    // The shown buttons share the width side by side; the remainder goes
    // to the first ones, one pixel each.
    const int w = width();
    const int h = height();
    int x = 0, n = 0;
    for (int i = 0; i < kNavButtons; ++i) {
        QToolButton* b = buttons_[static_cast<size_t>(i)];
        if (!(visible_ & (1u << i))) {
            b->hide();
            continue;
        }
        const int bw = w / shown + (n < w % shown ? 1 : 0);
        b->setGeometry(x, 0, bw, h);
        b->show();
        x += bw;
        ++n;
    }
}

void DBNavigator::resizeEvent(QResizeEvent*) { layoutButtons(); }

void DBNavigator::updateEnabled() {
    data::Dataset* ds = source_ ? source_->dataset() : nullptr;
    const bool active = ds && ds->active();
    const bool canModify = active && ds->canModify();
    const bool editing = active && ds->editing();
    const int row = active ? ds->currentRow() : -1;
    const int rows = active ? ds->rowCount() : 0;
    const bool up = active && row > 0;
    const bool down = active && row >= 0 && row < rows - 1;
    const bool enabled[kNavButtons] = {
        up, up, down, down,
        canModify,                  // Insert
        canModify && rows > 0,      // Delete
        canModify && !editing,      // Edit (on an empty table it starts a row)
        canModify && editing,       // Post
        canModify && editing,       // Cancel
        active,                     // Refresh
    };
    // Told of every event of its dataset, dozens in one post: a button is
    // set only when its own setting changes (the widget's enabled state
    // also follows its parents, which must not decide it here).
    for (int i = 0; i < kNavButtons; ++i) {
        QToolButton* b = buttons_[static_cast<size_t>(i)];
        if (b->testAttribute(Qt::WA_ForceDisabled) == enabled[i]) b->setEnabled(enabled[i]);
    }
}

void DBNavigator::press(int index) {
    guard([&] {
        data::Dataset* ds = source_ ? source_->dataset() : nullptr;
        if (!ds || !ds->active()) return;
        switch (index) {
        case NavFirst: ds->first(); break;
        case NavPrior: ds->prior(); break;
        case NavNext: ds->next(); break;
        case NavLast: ds->last(); break;
        case NavInsert: ds->insert(); break;
        case NavDelete:
            if (!confirmDelete_ || confirm(QStringLiteral("Delete record?")) == Answer::Ok) ds->remove();
            break;
        case NavEdit: ds->edit(); break;
        case NavPost: ds->post(); break;
        case NavCancel: ds->cancel(); break;
        case NavRefresh: ds->refresh(); break;
        default: break;
        }
    });
    updateEnabled();
}

}  // namespace ui
