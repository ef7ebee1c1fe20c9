// A printed document laid out in code: a title, an optional line repeated
// under it on every page, and blocks of content (sections, label and value
// grids, long notes, tables, pictures). Every text given here is inserted as
// plain text; nothing is read as markup, so a value holding "<b>" or "&"
// prints as typed.
#pragma once

#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class QTextDocument;

namespace print {

enum class Paper { A4, A5 };
enum class Orientation { Portrait, Landscape };

struct PageSetup {
    Paper paper = Paper::A4;
    Orientation orientation = Orientation::Portrait;
    QMarginsF marginsMm{15, 12, 15, 12};  // left, top, right, bottom
};

enum class Align { Left, Center, Right };

struct Column {
    QString title;
    int widthPercent;  // share of the page width
    Align align = Align::Left;
    double points = 0;  // the cells' font size; 0: the table's
};

// A label and its value, as a grid of the document shows them.
using LabelValue = std::pair<QString, QString>;

class Document {
public:
    // `heading` is the line at the top of every page (the clinic's name),
    // `title` the name of the document under it.
    Document(const QString& heading, const QString& title, PageSetup page = {});
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const QString& heading() const { return heading_; }
    const QString& title() const { return title_; }
    const PageSetup& pageSetup() const { return page_; }
    // A line printed under the title on every page (whose record it is).
    void setRunningLine(const QString& line) { runningLine_ = line; }
    const QString& runningLine() const { return runningLine_; }

    // A caption that opens a part of the document.
    void addSection(const QString& caption);
    // Labels and values in a grid, `perRow` pairs side by side; long values wrap.
    void addFields(const std::vector<LabelValue>& fields, int perRow = 2);
    // A label over a text of any length (line breaks kept, long lines wrapped).
    void addNote(const QString& label, const QString& text);
    void addParagraph(const QString& text);
    // A table whose title row is repeated on every page it runs over; an
    // optional last row (a total) is set in bold.
    void addTable(const std::vector<Column>& columns, const std::vector<QStringList>& rows,
                  const QStringList& totalRow = {});
    // A picture scaled down (never up) to fit the given size, proportions kept.
    void addImage(const QImage& image, double maxWidthMm, double maxHeightMm);

    // The laid-out content (the renderer sets its page size per device).
    QTextDocument& content() { return *content_; }

private:
    QString heading_, title_, runningLine_;
    PageSetup page_;
    std::unique_ptr<QTextDocument> content_;
    int images_ = 0;
};

// Text from the store as it prints: Windows line ends become line breaks.
QString plainText(const QString& text);

}  // namespace print
