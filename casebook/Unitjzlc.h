// The visit history window: the patients above, the current patient's visits
// below, both bound to the main window's data sources.
#pragma once

#include "platform/ui/form.h"

namespace data { class DataSource; }
namespace ui { class DBGrid; class DBNavigator; class Splitter; }

class TFormjzlc : public ui::Form {
public:
    TFormjzlc(QWidget* owner, data::DataSource* bingren, data::DataSource* bingli);

    ui::DBGrid* DBGridBingren = nullptr;
    ui::Splitter* Splitter1 = nullptr;
    ui::DBGrid* DBGridBingLi = nullptr;
    ui::DBNavigator* DBNavigatorBingLi = nullptr;

    // Font choice for the visit grid's cells.
    void DBGridBingLiDblClick();
};
