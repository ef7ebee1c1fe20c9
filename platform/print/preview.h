// The print preview window: the document as it will print, with the
// toolkit's page controls, the print button (which asks for the printer and
// its settings) and a button that saves the document as a PDF file.
// Shown modally through the platform's modal seam, so that a test script
// takes the user's place.
#pragma once

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace print {

class Document;

namespace detail {
// The printer, set up for the document's page, comes before the dialog
// that shows it.
struct PrinterHolder {
    explicit PrinterHolder(const Document& doc);
    QPrinter printer{QPrinter::HighResolution};
};
}  // namespace detail

class PreviewWindow : private detail::PrinterHolder, public QPrintPreviewDialog {
public:
    PreviewWindow(Document& doc, QWidget* owner);

    Document& document() { return doc_; }
    // Pages of the preview as laid out now.
    int pageCount() const;
    // Writes the document to `path` as PDF (std::runtime_error when it cannot).
    void saveAsPdf(const QString& path);

private:
    // The save button: asks for the file (through the modal seam) and writes it.
    void askAndSavePdf();
    Document& doc_;
};

// Shows the preview window of `doc` modally over `owner`; returns when it closes.
void preview(Document& doc, QWidget* owner);

// Runs a toolkit dialog modally, or through the test script of the modal
// seam when there is one (the dialog is closed after it if still open).
// Returns the dialog's result.
int runModal(QDialog& dialog);

}  // namespace print
