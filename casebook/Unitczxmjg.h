// The name search result window: the rows of the name search in one grid.
// The user selects a row and closes the window; the main window reads the
// query's current row afterwards.
#pragma once

#include "platform/ui/form.h"

namespace data { class DataSource; }
namespace ui { class DBGrid; }

class TFormczxmjg : public ui::Form {
public:
    TFormczxmjg(QWidget* owner, data::DataSource* czxm);

    ui::DBGrid* DBGridDczxm = nullptr;
};
