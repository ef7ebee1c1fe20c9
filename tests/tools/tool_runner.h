// Runs the store tool as a user would, in a temporary home folder, and
// captures its exit code and everything it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace tooltest {

using testsupport::fileBytes;
using testsupport::writeFile;

using ToolResult = testsupport::CommandResult;  // output: stdout and stderr together

class ToolHome {
public:
    const std::string& path() const { return home_.path(); }
    std::string sub(const std::string& name) const { return home_.sub(name); }

    // Runs another copy of the tool from now on (one that another user may run).
    void useTool(std::string path) { tool_ = std::move(path); }

    // `prefix` runs before the tool (e.g. a command that drops privileges):
    // a program and its arguments, separated by spaces.
    ToolResult run(const std::vector<std::string>& args, const std::string& prefix = "") const {
        std::vector<std::string> argv;
        std::istringstream words(prefix);
        for (std::string w; words >> w;) argv.push_back(w);
        argv.push_back(tool_);
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::CommandOptions options;
        options.env = {"HOME=" + home_.path()};
        return testsupport::runCommand(argv, options);
    }

private:
    testsupport::TempDir home_;
    std::string tool_ = CLINIC_STORE_TOOL;
};

}  // namespace tooltest
