/*
 * Writes a document as an A4 PDF through the shared painter canvas, with batching switched on to
 * keep the number of text objects low. The resolution is set on construction, the page layout
 * before painting starts and again before each further page, and end_document finishes the
 * painting.
 */
#include "platform/print/PdfCanvas.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

#include "platform/print/PrintError.h"

namespace print {

PdfCanvas::PdfCanvas(const std::string& file_name, int units_per_inch, const std::string& creator)
    : PainterCanvas(true), writer_(QString::fromStdString(file_name)), units_per_inch_(units_per_inch) {
  writer_.setResolution(units_per_inch);
  writer_.setCreator(QString::fromStdString(creator));
  writer_.setPdfVersion(QPagedPaintDevice::PdfVersion_1_4);
}

void PdfCanvas::set_page(Orientation orientation) {
  // No margins: the painter's origin is the page's corner.
  writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                    orientation == Orientation::landscape ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
}

void PdfCanvas::begin_document(const Job& job) {
  // The layout has to be in place before the painter starts, since starting it opens the first
  // page.
  set_page(job.orientation);
  begin_painting(writer_);
}

void PdfCanvas::new_page(Orientation orientation) {
  // Held characters belong to the page being left and would otherwise land on the new one. The
  // layout comes next because it applies to the page that newPage starts.
  flush_text();
  set_page(orientation);
  if (!writer_.newPage()) {
    throw PrintError(PrintError::Code::cannot_write, "Die PDF-Datei kann keine weitere Seite aufnehmen.");
  }
}

void PdfCanvas::end_document() { end_painting(); }

}  // namespace print
