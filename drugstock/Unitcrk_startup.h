// The program's start-up, apart from main() so that it can be run on a
// store of a test's choosing.
#pragma once

#include <string>

namespace ui {
class Application;
}

// Sets the title, builds the main window over the store in `dir` and runs
// the message loop until the window closes. A store that cannot be opened
// ends with the error box and exit code 1, no window shown.
int drugstockStartUp(ui::Application& app, const std::string& dir);
