// A program's start-up over the store in its data directory: the main window
// is built first, and a store that cannot give it ends the program before
// any window is shown.
#pragma once

#include <functional>
#include <string>

#include "platform/store/decl.h"

namespace ui {

// Runs `build` (the main window over the store in `dataDir`, then the windows
// made with it). An exception on the way is shown in the error box, with the
// command that creates the store added when `dataDir` holds none, and false
// is returned: the program then ends with exit code 1.
bool buildAtStartUp(const store::ProgramDecl& program, const std::string& dataDir,
                    const std::function<void()>& build);

}  // namespace ui
