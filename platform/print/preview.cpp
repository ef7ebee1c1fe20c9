/*
 * Shows a document in the toolkit's preview dialog and saves it as PDF. The dialog emits
 * paintRequested whenever it needs pages, and render lays the document out for the printer it
 * passes. Saving bypasses that printer: writePdf makes one of its own. Both the preview window and
 * the file chooser run through runModal, which either blocks in exec or hands the dialog to the
 * modal seam.
 */
#include "platform/print/preview.h"

#include <QAction>
#include <QFileDialog>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QToolBar>

#include "platform/print/document.h"
#include "platform/print/render.h"
#include "platform/ui/application.h"
#include "platform/ui/seams.h"

namespace print {

detail::PrinterHolder::PrinterHolder(const Document& doc) { setUp(printer, doc.pageSetup()); }

// PrinterHolder is the first base, so the printer exists before the dialog receives its address
// and outlives it on destruction. The window keeps a reference to `doc`, which must outlive the
// window.
PreviewWindow::PreviewWindow(Document& doc, QWidget* owner)
    : detail::PrinterHolder(doc), QPrintPreviewDialog(&static_cast<detail::PrinterHolder&>(*this).printer, owner), doc_(doc) {
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("打印预览 - ") + doc.title());
    // Qualified because QPrintPreviewDialog has a printer() of its own, which makes the bare name
    // ambiguous.
    detail::PrinterHolder::printer.setDocName(doc.title());
    // Each page is painted when the preview or the printer asks for it,
    // laid out on that printer's page.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { ui::guard([this, target] { print::render(doc_, *target); }); });
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* save = bar->addAction(QStringLiteral("保存为PDF"));
        save->setObjectName(QStringLiteral("SaveAsPdf"));
        save->setToolTip(QStringLiteral("保存为PDF文件"));
        connect(save, &QAction::triggered, this, [this] { ui::guard([this] { askAndSavePdf(); }); });
    }
    resize(900, 700);
}

int PreviewWindow::pageCount() const {
    const auto* widget = findChild<QPrintPreviewWidget*>();
    return widget ? widget->pageCount() : 0;
}

void PreviewWindow::saveAsPdf(const QString& path) { writePdf(doc_, path); }

void PreviewWindow::askAndSavePdf() {
    QFileDialog chooser(this, QStringLiteral("保存为PDF"), QString(), QStringLiteral("PDF 文件 (*.pdf)"));
    chooser.setObjectName(QStringLiteral("SavePdfChooser"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setDefaultSuffix(QStringLiteral("pdf"));
    // A native chooser is not made of Qt widgets, so a script behind the seam could not operate
    // it.
    chooser.setOption(QFileDialog::DontUseNativeDialog, ui::seams().modalWindow != nullptr);
    chooser.selectFile(doc_.title() + QStringLiteral(".pdf"));
    if (runModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    saveAsPdf(chooser.selectedFiles().constFirst());
}

int runModal(QDialog& dialog) {
    const ui::OutermostScope usersLoop;
    if (ui::seams().modalWindow) {
        QPointer<QDialog> alive(&dialog);
        // exec would make the dialog modal by itself; show does not.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        ui::seams().modalWindow(&dialog);
        // The seam may have closed the dialog or even deleted it, hence the QPointer. A dialog
        // still open is rejected, and a deleted one counts as Rejected.
        if (alive && dialog.isVisible()) dialog.reject();
        return alive ? dialog.result() : QDialog::Rejected;
    }
    return dialog.exec();
}

void preview(Document& doc, QWidget* owner) {
    PreviewWindow window(doc, owner);
    runModal(window);
}

}  // namespace print
