/*
 * Paints a document page by page on a QPrinter. The bands at the top and foot are measured first,
 * and the height left between them becomes the page size of the QTextDocument, which then breaks
 * its content into pages. Each printed page shows one slice of that content, shifted into place
 * and clipped. The printer needs its page layout from setUp before render reads the printable
 * area; writePdf does both in that order for a file.
 */
#include "platform/print/render.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <stdexcept>

#include "platform/print/document.h"
#include "platform/print/fonts.h"
#include "platform/store/date.h"
#include "platform/ui/seams.h"

namespace print {
namespace {

// The text of a band at the top or foot of the page: its lines wrap at the
// page width, so that nothing is cut off.
struct Line {
    QString text;
    QFont font;
    // Horizontal alignment only; measuring and painting both add the word wrap.
    int flags;
};

// Measured with the printer's own metrics, in a box so tall that only the width limits the text.
// An empty line takes no height, so an unset running line leaves no gap.
double heightOf(const Line& line, double width, QPaintDevice* device) {
    if (line.text.isEmpty()) return 0;
    const QFontMetricsF fm(line.font, device);
    return fm.boundingRect(QRectF(0, 0, width, 1e6), line.flags | Qt::TextWordWrap, line.text).height();
}

double bandHeight(const std::vector<Line>& lines, double width, QPaintDevice* device) {
    double h = 0;
    for (const Line& l : lines) h += heightOf(l, width, device);
    return h;
}

// Paints the lines from `top` down; returns where they end.
double paintLines(QPainter& p, const std::vector<Line>& lines, double top, double width) {
    for (const Line& l : lines) {
        if (l.text.isEmpty()) continue;
        // The same measure as in bandHeight, so the painted lines end exactly at the height
        // reserved for them.
        const double h = heightOf(l, width, p.device());
        p.setFont(l.font);
        p.drawText(QRectF(0, top, width, h), l.flags | Qt::TextWordWrap, l.text);
        top += h;
    }
    return top;
}

QString footerDate() {
    return QStringLiteral("打印日期：") + QString::fromStdString(store::dateText(ui::seams().today()));
}

QString pageNumber(int page, int pages) { return QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(pages); }

}  // namespace

void setUp(QPrinter& printer, const PageSetup& page) {
    const QPageSize size(page.paper == Paper::A5 ? QPageSize::A5 : QPageSize::A4);
    const QPageLayout::Orientation orientation =
        page.orientation == Orientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    printer.setPageLayout(QPageLayout(size, orientation, page.marginsMm, QPageLayout::Millimeter));
}

int render(Document& doc, QPrinter& printer) {
    QPainter p;
    if (!p.begin(&printer)) throw std::runtime_error("无法打印：打印机不能使用。");

    // The painter's origin is the corner of the printable area, not of the sheet, so the area
    // starts at (0, 0) and the margins are already left out.
    const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    const double width = area.width();
    const double mm = printer.resolution() / 25.4;
    const double gap = 3 * mm;

    const std::vector<Line> top = {
        {doc.heading(), printFont(15, true), Qt::AlignHCenter},
        {doc.title(), printFont(13, true), Qt::AlignHCenter},
        {doc.runningLine(), printFont(9.5), Qt::AlignLeft},
    };
    const double topHeight = bandHeight(top, width, &printer);
    const double footHeight = QFontMetricsF(printFont(8.5), &printer).height();
    const double bodyTop = topHeight + gap;
    // One gap separates the body from each band. On a printable height of 273 mm, with a top band
    // of 20 and a foot of 4, the body starts at 23 and is 273 - 23 - 4 - 3 = 243 mm high.
    const double bodyHeight = area.height() - bodyTop - footHeight - gap;
    if (bodyHeight < 20 * mm) throw std::runtime_error("无法打印：纸张太小。");

    QTextDocument& content = doc.content();
    // Device and page size must be set before pages are counted, since line breaks and heights
    // depend on both.
    content.documentLayout()->setPaintDevice(&printer);
    content.setPageSize(QSizeF(width, bodyHeight));
    // A document without content still prints one page with its bands.
    const int pages = std::max(1, content.pageCount());

    const QPen rule(Qt::black, 0.25 * mm);
    for (int page = 0; page < pages; ++page) {
        // begin has already opened the first page.
        if (page > 0) printer.newPage();
        p.setPen(Qt::black);
        paintLines(p, top, 0, width);
        p.setPen(rule);
        p.drawLine(QPointF(0, topHeight + gap / 3), QPointF(width, topHeight + gap / 3));

        // The body: this page's slice of the laid-out content.
        p.save();
        p.setClipRect(QRectF(0, bodyTop, width, bodyHeight));
        // Moves this page's slice up to the body's top. With the body at 23 and 243 high, the
        // second page shifts by 23 - 243 = -220, so content at 243 lands at 23.
        p.translate(0, bodyTop - page * bodyHeight);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // The same slice in the content's own coordinates, which lets the layout skip what lies
        // outside it.
        ctx.clip = QRectF(0, page * bodyHeight, width, bodyHeight);
        // Without this, text with no colour of its own would take the application palette's, which
        // may be light.
        ctx.palette.setColor(QPalette::Text, Qt::black);
        content.documentLayout()->draw(&p, ctx);
        p.restore();

        const double footTop = area.height() - footHeight;
        p.setPen(rule);
        p.drawLine(QPointF(0, footTop - gap / 3), QPointF(width, footTop - gap / 3));
        p.setPen(Qt::black);
        // Must stay the font that footHeight was measured with.
        p.setFont(printFont(8.5));
        p.drawText(QRectF(0, footTop, width, footHeight), Qt::AlignLeft | Qt::AlignVCenter, footerDate());
        p.drawText(QRectF(0, footTop, width, footHeight), Qt::AlignRight | Qt::AlignVCenter,
                   pageNumber(page + 1, pages));
    }
    p.end();
    // Back to the screen's measures: the printer may go before the document.
    content.documentLayout()->setPaintDevice(nullptr);
    return pages;
}

int writePdf(Document& doc, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(doc.title());
    printer.setCreator(doc.heading());
    setUp(printer, doc.pageSetup());
    {
        // Tried before painting so that a bad path is reported by name. Opening creates the file
        // or empties an existing one; the block closes it again before the printer writes there.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("无法写入文件：%1").arg(path).toStdString());
    }
    return render(doc, printer);
}

}  // namespace print
