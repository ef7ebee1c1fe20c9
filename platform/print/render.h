// Putting a document on paper: the page set up on the printer (paper,
// orientation, margins), every page painted with the heading, the title and
// the running line at the top and the print date and page number at the
// foot, the content laid out in between and continued from page to page.
#pragma once

#include <QString>

class QPrinter;

namespace print {

class Document;
struct PageSetup;

// Sets the printer's paper, orientation and margins.
void setUp(QPrinter& printer, const PageSetup& page);

// Paints every page of `doc` on the printer (whose page layout is taken as
// it stands) and returns the number of pages. Throws std::runtime_error when
// the printer cannot be painted on.
int render(Document& doc, QPrinter& printer);

// Writes `doc` as a PDF file at `path`, its fonts embedded. Throws
// std::runtime_error when the file cannot be written.
int writePdf(Document& doc, const QString& path);

}  // namespace print
