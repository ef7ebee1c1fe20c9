// The all-patients window: every patient row in one full-screen grid, bound
// to the main window's patient data source, with a full navigator.
#pragma once

#include "platform/ui/form.h"

namespace data { class DataSource; }
namespace ui { class DBGrid; class DBNavigator; }

class TFormAllBingren : public ui::Form {
public:
    TFormAllBingren(QWidget* owner, data::DataSource* bingren);

    ui::DBNavigator* DBNavigator1 = nullptr;
    ui::DBGrid* DBGrid1 = nullptr;

    // Font choice for the grid's cells (the titles keep theirs).
    void DBGrid1DblClick();
};
