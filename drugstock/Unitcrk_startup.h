// The program's start-up, apart from main() so that it can be run on a
// store of a test's choosing.
#pragma once

#include <memory>
#include <string>

class TFormcrk;
namespace ui {
class Application;
}

// Start-up, steps after the title: builds the main window over `dataDir`.
// When it cannot be built (the store or one of its tables cannot be opened),
// the error has been shown in the error box and nullptr is returned; the
// program then ends with exit code 1 without showing a window.
std::unique_ptr<TFormcrk> createDrugstockWindows(const std::string& dataDir);

// The whole start-up once the application object exists: the title, the
// window over `dataDir`, the message loop until the main window closes.
// Returns the program's exit code: 1 when the main window cannot be built.
int drugstockStartUp(ui::Application& app, const std::string& dataDir);
