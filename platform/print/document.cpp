/*
 * Builds a QTextDocument from top to bottom, which the renderer later paints through content().
 * Each add method takes a fresh cursor at the end, opens a paragraph with newBlock and inserts
 * text, a table or a picture there, so the order of the calls is the order on paper. Both kinds of
 * grid get their frame from gridFormat and their cells from fillCell. The heading, title and
 * running line are only stored beside the content and never become part of it.
 */
#include "platform/print/document.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextOption>
#include <QTextTable>
#include <QTextTableFormat>
#include <QUrl>

#include "platform/print/fonts.h"

namespace print {
namespace {

// Sizes in the document's own units (pixels at 96 dpi); the layout scales
// them to the printer.
constexpr double kPixelsPerMm = 96.0 / 25.4;

// Qt keeps a paragraph after a table that ends the document, so this position lies outside every
// table and what is added next cannot land in a cell.
QTextCursor atEnd(QTextDocument& doc) {
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    return c;
}

QTextCharFormat textFormat(double points, bool bold = false) {
    QTextCharFormat f;
    f.setFont(printFont(points, bold));
    return f;
}

// A new paragraph after what is there, except in a document still empty.
void newBlock(QTextCursor& c, const QTextBlockFormat& block, const QTextCharFormat& chars) {
    // A fresh QTextDocument already holds one empty block. Restyling that block instead of
    // inserting another keeps a blank line from opening the first page.
    if (c.document()->isEmpty() && c.block().length() <= 1) {
        c.setBlockFormat(block);
        c.setBlockCharFormat(chars);
        c.setCharFormat(chars);
    } else {
        c.insertBlock(block, chars);
    }
}

Qt::Alignment qtAlign(Align a) {
    switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    case Align::Left: break;
    }
    return Qt::AlignLeft;
}

constexpr double kLine = 0.8;  // table lines

// The frame shared by addFields and addTable. The table takes the full text width and the column
// widths are percentages of it, so a caller's widths are meant to add up to 100.
QTextTableFormat gridFormat(const QList<QTextLength>& widths) {
    QTextTableFormat t;
    t.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    t.setColumnWidthConstraints(widths);
    t.setBorder(kLine);
    t.setBorderBrush(Qt::black);
    t.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    t.setBorderCollapse(true);
    t.setCellSpacing(0);
    t.setCellPadding(3);
    t.setTopMargin(4);
    t.setBottomMargin(6);
    return t;
}

void fillCell(QTextTable* table, int row, int column, const QString& text, const QTextCharFormat& chars,
              Qt::Alignment align, const QBrush& background = {}) {
    QTextTableCell cell = table->cellAt(row, column);
    // With collapsed borders each cell draws its own lines.
    QTextTableCellFormat f = cell.format().toTableCellFormat();
    f.setBorder(kLine);
    f.setBorderBrush(Qt::black);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // A default QBrush has the style NoBrush, so a cell given no background stays unshaded.
    if (background.style() != Qt::NoBrush) f.setBackground(background);
    cell.setFormat(f);
    QTextCursor c = cell.firstCursorPosition();
    QTextBlockFormat b = c.blockFormat();
    b.setAlignment(align);
    c.setBlockFormat(b);
    // A line feed in the text starts a new paragraph inside the cell, which takes over the current
    // block format; the alignment must therefore be set before the text goes in.
    c.insertText(text, chars);
}

constexpr double kBodyPoints = 10.5;

}  // namespace

// The pair is replaced first: were a lone "\r" handled before it, "\r\n" would turn into two line
// breaks. "a\r\nb\rc" gives "a\nb\nc".
QString plainText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

Document::Document(const QString& heading, const QString& title, PageSetup page)
    : heading_(heading), title_(title), page_(page), content_(std::make_unique<QTextDocument>()) {
    // The paper's margins come from the printer's page layout; a margin here would be added to
    // them and narrow the text.
    content_->setDocumentMargin(0);
    content_->setDefaultFont(printFont(kBodyPoints));
    // Long words and numbers without blanks break where they must: nothing
    // runs past the right margin.
    QTextOption option = content_->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    content_->setDefaultTextOption(option);
    // The add methods only append, so an undo history would merely take up memory.
    content_->setUndoRedoEnabled(false);
}

// Defined here because the header only declares QTextDocument, and unique_ptr needs the complete
// type to delete it.
Document::~Document() = default;

void Document::addSection(const QString& caption) {
    QTextCursor c = atEnd(*content_);
    QTextBlockFormat b;
    b.setTopMargin(8);
    b.setBottomMargin(2);
    const QTextCharFormat f = textFormat(12, true);
    newBlock(c, b, f);
    c.insertText(caption, f);
}

void Document::addFields(const std::vector<LabelValue>& fields, int perRow) {
    if (fields.empty()) return;
    // At least one pair per row, since perRow is a divisor below.
    perRow = std::max(1, perRow);
    // Rounded up so that a last, partly filled row counts: 5 fields at 2 per row give (5 + 2 - 1)
    // / 2 = 3 rows.
    const int rows = static_cast<int>((fields.size() + static_cast<std::size_t>(perRow) - 1) /
                                      static_cast<std::size_t>(perRow));
    QList<QTextLength> widths;
    // Labels take 30% of the width, values the rest.
    const double labelShare = 30.0 / perRow;
    // With 2 pairs per row the columns are 15, 35, 15 and 35 percent, together 100.
    for (int i = 0; i < perRow; ++i) {
        widths << QTextLength(QTextLength::PercentageLength, labelShare)
               << QTextLength(QTextLength::PercentageLength, 100.0 / perRow - labelShare);
    }
    QTextCursor c = atEnd(*content_);
    newBlock(c, QTextBlockFormat(), textFormat(kBodyPoints));
    QTextTable* table = c.insertTable(rows, perRow * 2, gridFormat(widths));
    const QTextCharFormat label = textFormat(kBodyPoints, true);
    const QTextCharFormat value = textFormat(kBodyPoints);
    const QBrush shade(QColor(235, 235, 235));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Each pair takes two columns. With 2 per row, field 3 goes to row 1, columns 2 and 3, and
        // field 4 to row 2, columns 0 and 1.
        const int row = static_cast<int>(i) / perRow;
        const int col = static_cast<int>(i) % perRow * 2;
        fillCell(table, row, col, fields[i].first, label, Qt::AlignLeft, shade);
        fillCell(table, row, col + 1, plainText(fields[i].second), value, Qt::AlignLeft);
    }
}

// Only the label goes through newBlock; the lines below it always follow an existing paragraph and
// can use insertBlock directly. An empty text still leaves one empty indented line, because split
// returns a single empty string for it.
void Document::addNote(const QString& label, const QString& text) {
    QTextCursor c = atEnd(*content_);
    QTextBlockFormat head;
    head.setTopMargin(6);
    const QTextCharFormat bold = textFormat(kBodyPoints, true);
    newBlock(c, head, bold);
    c.insertText(label, bold);
    QTextBlockFormat body;
    body.setLeftMargin(12);
    const QTextCharFormat plain = textFormat(kBodyPoints);
    // Each line of the note is a paragraph of its own, indented alike.
    for (const QString& line : plainText(text).split(u'\n')) {
        c.insertBlock(body, plain);
        c.insertText(line, plain);
    }
}

void Document::addParagraph(const QString& text) {
    QTextCursor c = atEnd(*content_);
    const QTextCharFormat plain = textFormat(kBodyPoints);
    QTextBlockFormat b;
    b.setTopMargin(4);
    bool first = true;
    for (const QString& line : plainText(text).split(u'\n')) {
        // Only the first line carries the margin above, so the lines of one text stay close
        // together and read as one paragraph.
        if (first) newBlock(c, b, plain); else c.insertBlock(QTextBlockFormat(), plain);
        first = false;
        c.insertText(line, plain);
    }
}

void Document::addTable(const std::vector<Column>& columns, const std::vector<QStringList>& rows,
                        const QStringList& totalRow) {
    if (columns.empty()) return;
    QList<QTextLength> widths;
    for (const Column& col : columns) widths << QTextLength(QTextLength::PercentageLength, col.widthPercent);
    QTextTableFormat format = gridFormat(widths);
    format.setHeaderRowCount(1);
    // The title row, the data rows and perhaps a total: 3 data rows with a total make 5, and the
    // total goes to row 4.
    const int rowCount = 1 + static_cast<int>(rows.size()) + (totalRow.isEmpty() ? 0 : 1);
    QTextCursor c = atEnd(*content_);
    newBlock(c, QTextBlockFormat(), textFormat(kBodyPoints));
    QTextTable* table = c.insertTable(rowCount, static_cast<int>(columns.size()), format);
    const QTextCharFormat bold = textFormat(9.5, true);
    const QTextCharFormat plain = textFormat(9.5);
    const QBrush shade(QColor(235, 235, 235));
    for (int col = 0; col < static_cast<int>(columns.size()); ++col)
        fillCell(table, 0, col, columns[static_cast<std::size_t>(col)].title, bold, Qt::AlignHCenter, shade);
    // A row may differ in length from the columns: missing values leave their cells empty, surplus
    // ones are dropped.
    auto fillRow = [&](int row, const QStringList& values, const QTextCharFormat& chars) {
        for (int col = 0; col < static_cast<int>(columns.size()) && col < values.size(); ++col) {
            const Column& column = columns[static_cast<std::size_t>(col)];
            QTextCharFormat f = chars;
            // Works on a copy of the format, so one column's size does not carry over to the next.
            // The total row follows it too, but the title row does not.
            if (column.points > 0) f.setFontPointSize(column.points);
            fillCell(table, row, col, plainText(values.at(col)), f, qtAlign(column.align));
        }
    };
    for (std::size_t r = 0; r < rows.size(); ++r) fillRow(1 + static_cast<int>(r), rows[r], plain);
    if (!totalRow.isEmpty()) fillRow(rowCount - 1, totalRow, bold);
}

void Document::addImage(const QImage& image, double maxWidthMm, double maxHeightMm) {
    if (image.isNull()) return;
    // The largest size within the limits, which may exceed the picture's own. For 50 by 50 mm
    // (about 189 pixels each way), a 300 by 200 picture gives about 189 by 126, and a 100 by 80
    // one about 189 by 151.
    const QSizeF fit = QSizeF(image.size()).scaled(maxWidthMm * kPixelsPerMm, maxHeightMm * kPixelsPerMm,
                                                   Qt::KeepAspectRatio);
    // Proportions are equal, so comparing widths is enough: the 300 wide picture shrinks to 189,
    // the 100 wide one keeps its own size.
    const QSizeF size = fit.width() < image.width() ? fit : QSizeF(image.size());
    // The picture is known by a name of the document's own, never by a text
    // from the store.
    const QString name = QStringLiteral("print-image:%1").arg(++images_);
    // The picture is stored with all its pixels; the format below only sets the size it is drawn
    // at and finds it by this same name.
    content_->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextCursor c = atEnd(*content_);
    QTextBlockFormat b;
    b.setTopMargin(4);
    b.setLeftMargin(12);
    newBlock(c, b, textFormat(kBodyPoints));
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(size.width());
    f.setHeight(size.height());
    c.insertImage(f);
}

}  // namespace print
