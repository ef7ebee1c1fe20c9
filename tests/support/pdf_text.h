// Reading back a PDF file the way a person or another program would: its
// text through pdftotext, its page count and fonts through pdfinfo and
// pdffonts (Debian poppler-utils, which scripts/test installs).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace testsupport {

struct PdfFacts {
    std::string text;          // all text, pages separated by form feeds
    std::string layout;        // the same laid out as on the page: a table row on one line
    int pages = 0;
    std::string pageSize;      // as pdfinfo names it, e.g. "595.276 x 841.89 pts (A4)"
    bool fontsEmbedded = false;  // at least one font, and every font embedded
};

// To look at the pages of a test: PRINT_TEST_KEEP=<directory> keeps a copy
// of every PDF read, named after the test.
inline void keepCopy(const std::string& path) {
    const char* keep = std::getenv("PRINT_TEST_KEEP");
    if (!keep || !*keep) return;
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    static int n = 0;
    const QString name = QStringLiteral("%1/%2.%3-%4.pdf")
                             .arg(QString::fromLocal8Bit(keep), QString::fromStdString(test ? test->test_suite_name() : "x"),
                                  QString::fromStdString(test ? test->name() : "x"))
                             .arg(++n);
    QFile::remove(name);
    QFile::copy(QString::fromStdString(path), name);
}

inline PdfFacts readPdf(const std::string& path) {
    PdfFacts facts;
    keepCopy(path);
    CommandOptions quiet;
    quiet.withErrors = false;
    const CommandResult text = runCommand({"pdftotext", "-enc", "UTF-8", path, "-"}, quiet);
    EXPECT_EQ(text.exitCode, 0) << "pdftotext (poppler-utils) could not read " << path;
    facts.text = text.output;
    facts.layout = runCommand({"pdftotext", "-layout", "-enc", "UTF-8", path, "-"}, quiet).output;

    const CommandResult info = runCommand({"pdfinfo", path}, quiet);
    std::smatch m;
    if (std::regex_search(info.output, m, std::regex("Pages:\\s+(\\d+)"))) facts.pages = std::stoi(m[1]);
    if (std::regex_search(info.output, m, std::regex("Page size:\\s+([^\\n]+)"))) facts.pageSize = m[1];

    const CommandResult fonts = runCommand({"pdffonts", path}, quiet);
    std::istringstream lines(fonts.output);
    std::string line;
    int listed = 0, embedded = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2 || line.empty()) continue;  // the two title lines
        ++listed;
        // Columns: name, type, encoding, then "emb" as yes or no.
        if (std::regex_search(line, std::regex("\\s(yes)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"))) ++embedded;
    }
    facts.fontsEmbedded = listed > 0 && embedded == listed;
    return facts;
}

// Text without blanks and line breaks, so that a value the layout wrapped
// over two lines is still found whole.
inline std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
    return out;
}
inline bool holds(const PdfFacts& pdf, const QString& value) {
    return squeezed(pdf.text).find(squeezed(value.toStdString())) != std::string::npos;
}
// The lines of the laid-out text that hold `what`.
inline std::vector<std::string> linesWith(const PdfFacts& pdf, const std::string& what) {
    std::vector<std::string> out;
    std::istringstream lines(pdf.layout);
    for (std::string line; std::getline(lines, line);)
        if (line.find(what) != std::string::npos) out.push_back(line);
    return out;
}
// The blank-separated words of a line.
inline std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}
inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

}  // namespace testsupport
