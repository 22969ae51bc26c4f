#include "platform/print/PrinterCanvas.h"

#include "platform/print/PrintError.h"

namespace print {

void PrinterCanvas::begin_document(const Job& job) {
  QPrinter& p = printer_.printer();
  p.setDocName(QString::fromStdString(job.title));
  p.setCopyCount(job.copies);
  printer_.set_orientation(job.orientation);
  begin_painting(p);
}

void PrinterCanvas::new_page(Orientation orientation) {
  flush_text();
  printer_.set_orientation(orientation);
  if (!printer_.printer().newPage()) {
    throw PrintError(PrintError::Code::cannot_write, "Der Drucker nimmt keine weitere Seite an.");
  }
}

void PrinterCanvas::end_document() { end_painting(); }

}  // namespace print
