// A status bar of text panels of fixed widths; the last panel also takes
// what is left of the bar.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

namespace ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Replaces the panels: one per width in pixels, all empty.
    void setPanels(const std::vector<int>& widths);
    int panelCount() const { return static_cast<int>(panels_.size()); }
    int panelWidth(int index) const;

    // Index out of range: std::out_of_range.
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;

    // How many times a panel text was written since creation (tests check
    // that an unchanged panel is not written again).
    int panelWrites() const { return writes_; }

private:
    std::vector<QLabel*> panels_;
    int writes_ = 0;
};

}  // namespace ui
