// The record detail window: one note of the current visit in a large pane.
// It is created once, hidden; closing it only hides it, so the font chosen in
// it lasts until the program ends. The main window sets its caption and the
// memo's field before every showing.
#pragma once

#include "platform/ui/form.h"

namespace data { class DataSource; }
namespace ui { class DBMemo; class DBNavigator; }

class TFormblxq : public ui::Form {
public:
    TFormblxq(QWidget* owner, data::DataSource* bingli);

    ui::DBMemo* DBMemo1 = nullptr;
    ui::DBNavigator* DBNavigatorblxq = nullptr;

    // Font choice for the memo.
    void DBMemo1DblClick();
};
