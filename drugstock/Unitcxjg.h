// The search result window: the rows of the last search in a grid over the
// main window's locate query. The row current when it closes is the pick.
#pragma once

#include "platform/ui/form.h"

namespace data {
class DataSource;
}
namespace ui {
class DBGrid;
}

class TFormcxjg : public ui::Form {
public:
    TFormcxjg(QWidget* owner, data::DataSource* results);
    ~TFormcxjg() override;

    // Shows the rows of the search just run, modally, as the window shows
    // every search: at its design bounds, the result's own columns at their
    // default widths, its current row (the first) current in the first
    // column. Returns when the window has closed. The main window keeps one
    // result window for all its searches: closing it hides it, and between
    // searches its grid, out of sight, goes on following the query.
    void showResults();

    ui::DBGrid* DBGridcxjg = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    data::DataSource* results_;
};
