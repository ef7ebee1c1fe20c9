// A program's start-up run in a process of its own through its start-up
// probe (startup_probe.h): how it ended and the lines it printed, each split
// at its tabs, one per box shown and one for the main window once it is up.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace testsupport {

struct StartUpRun {
    int exitCode = -1;
    std::string output;
    std::vector<QStringList> lines;
};

inline StartUpRun runStartUp(const std::vector<std::string>& probeAndArgs) {
    CommandOptions options;
    options.withErrors = false;
    const CommandResult run = runCommand(probeAndArgs, options);
    StartUpRun out{run.exitCode, run.output, {}};
    for (const QString& line : QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts))
        out.lines.push_back(line.split(u'\t'));
    return out;
}

}  // namespace testsupport
