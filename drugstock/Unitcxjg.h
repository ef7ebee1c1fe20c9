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

    ui::DBGrid* DBGridcxjg = nullptr;
};
