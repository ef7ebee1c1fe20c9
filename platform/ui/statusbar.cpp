#include "platform/ui/statusbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <stdexcept>

namespace ui {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->setSpacing(2);
}

void StatusBar::setPanels(const std::vector<int>& widths) {
    for (QLabel* p : panels_) delete p;
    panels_.clear();
    auto* box = static_cast<QHBoxLayout*>(layout());
    while (box->count() > 0) delete box->takeAt(0);
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextFormat(Qt::PlainText);
        panel->setContentsMargins(2, 0, 2, 0);
        const bool last = i + 1 == widths.size();
        if (last) {
            panel->setMinimumWidth(widths[i]);
        } else {
            panel->setFixedWidth(widths[i]);
        }
        box->addWidget(panel, last ? 1 : 0);
        panels_.push_back(panel);
    }
}

int StatusBar::panelWidth(int index) const {
    return panels_.at(static_cast<size_t>(index))->minimumWidth();
}

void StatusBar::setPanelText(int index, const QString& text) {
    panels_.at(static_cast<size_t>(index))->setText(text);
    ++writes_;
}

QString StatusBar::panelText(int index) const { return panels_.at(static_cast<size_t>(index))->text(); }

}  // namespace ui
