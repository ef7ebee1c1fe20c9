// The follow-up reminder window: the patient table, filtered by the main
// window to tomorrow's follow-ups, in a grid with a navigator.
#pragma once

#include <memory>

#include "platform/ui/form.h"

namespace data { class DataSource; }
namespace print { class Document; }
namespace ui { class DBGrid; class DBNavigator; }

class TFormtsfzbr : public ui::Form {
public:
    TFormtsfzbr(QWidget* owner, data::DataSource* bingren);

    // What is recorded here is written when the main window switches the
    // filter off after the window has closed; a row it cannot write then
    // stays pending with the filter on until the next reminder.
    bool canClose() override { return true; }

    ui::DBGrid* DBGridtsfzbr = nullptr;
    ui::DBNavigator* DBNavigatortsfzbr = nullptr;

    // Ctrl+P: tomorrow's call list as the grid lists it, in the print preview.
    void PrintCallList();
    std::unique_ptr<print::Document> callListDocument();
};
