// The record navigator: ten buttons acting on its data source's dataset, in
// the fixed order First, Prior, Next, Last, Insert, Delete, Edit, Post,
// Cancel, Refresh. The visible set is a 10-bit value (bit i for button i);
// hidden buttons leave no gap. A button is enabled only when its operation
// can run in the dataset's state and position. The buttons take no focus.
#pragma once

#include <QStringList>
#include <QWidget>
#include <array>

#include "platform/data/datasource.h"

class QToolButton;
class QHBoxLayout;

namespace ui {

enum NavButton { NavFirst, NavPrior, NavNext, NavLast, NavInsert, NavDelete, NavEdit, NavPost, NavCancel, NavRefresh };
constexpr int kNavButtons = 10;
constexpr unsigned kAllNavButtons = 1023;

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr);
    ~DBNavigator() override;

    // Rebinding at run time keeps the visible set.
    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return source_; }

    void setVisibleButtons(unsigned bits);
    unsigned visibleButtons() const { return visible_; }

    // Ten hints in button order (missing ones empty), shown as tooltips while
    // hints are on.
    void setHints(const QStringList& hints);
    QStringList hints() const { return hints_; }
    void setShowHints(bool on);
    bool showHints() const { return showHints_; }

    // Delete asks "Delete record?" first (on by default).
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    bool confirmDelete() const { return confirmDelete_; }

    QToolButton* button(int index) const { return buttons_.at(static_cast<size_t>(index)); }

    // Performs a button's operation, as a click on it does (through the error box).
    void press(int index);

private:
    void updateEnabled();
    void applyHints();
    void layoutButtons();
    void resizeEvent(QResizeEvent* event) override;

    data::DataSource* source_ = nullptr;
    data::DataSource::Subscription subscription_;
    std::array<QToolButton*, kNavButtons> buttons_{};
    unsigned visible_ = kAllNavButtons;
    QStringList hints_;
    bool showHints_ = true;
    bool confirmDelete_ = true;
};

}  // namespace ui
