// A program's first start without a store, run in a process of its own with
// a home folder of the test's: the start-up error box keeps the store's
// message and goes on with the one command that creates the store.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

#include "platform/store/database.h"
#include "platform/store/decl.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// The box's text with its line breaks, as the probe writes them, undone.
inline QString firstStartBox(const char* probe, const std::string& home, const std::string& dir, int& exitCode) {
    CommandOptions options;
    options.withErrors = false;
    options.env = {"HOME=" + home};
    const auto run = runCommand({probe, dir}, options);
    exitCode = run.exitCode;
    const QStringList lines = QString::fromUtf8(run.output).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() != 1) return "unexpected output: " + QString::fromUtf8(run.output);
    const QStringList parts = lines.front().split(u'\t');
    if (parts.size() != 3 || parts[0] != "message") return "no box: " + lines.front();
    return QString(parts[2]).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// Runs the cases of a program: its own data directory missing (the command
// as staff type it), another directory without a store (the command names
// it), and a store that is there but damaged (no command).
inline void expectFirstStartHints(const char* probe, const store::ProgramDecl& program) {
    TempDir home;
    const std::string own = store::homeDirFor(program.windowsDir);
    const std::string ownDir = home.path() + own.substr(own.find("/worktop"));
    const std::string emptyDir = home.sub("empty");
    std::filesystem::create_directories(emptyDir);
    const std::string damagedDir = home.sub("damaged");
    store::Database::create(damagedDir, program);
    store::Database::open(damagedDir)->query("DROP TABLE " + program.tables.front().sqlName(), {});

    const QString lead = QStringLiteral("\n\nThere is no store yet. To create an empty one, run this command once:\n");
    const QString command = QStringLiteral("clinic-store create ") + QString::fromStdString(program.program);
    const struct {
        const char* name;
        std::string dir;
        QString message;  // what the box begins with
        QString hint;     // what it ends with; empty: no command
    } cases[] = {
        {"own data directory missing", ownDir, "Data directory not found: " + QString::fromStdString(ownDir),
         lead + command},
        {"another directory without a store", emptyDir,
         "Store file not found: " + QString::fromStdString(store::storePath(emptyDir)),
         lead + command + " " + QString::fromStdString(emptyDir)},
        {"damaged store", damagedDir, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int exitCode = 0;
        const QString text = firstStartBox(probe, home.path(), c.dir, exitCode);
        EXPECT_EQ(exitCode, 1) << text.toStdString();
        EXPECT_TRUE(text.startsWith(c.message)) << text.toStdString();
        if (c.hint.isEmpty()) {
            EXPECT_FALSE(text.contains(QStringLiteral("clinic-store"))) << text.toStdString();
        } else {
            EXPECT_EQ(text, c.message + c.hint);
        }
    }
}

}  // namespace testsupport
