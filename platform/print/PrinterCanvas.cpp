/*
 * Prints a document as one job on the shared system printer, which the job occupies until its end.
 */
#include "platform/print/PrinterCanvas.h"

#include "platform/print/PrintError.h"

namespace print {

void PrinterCanvas::begin_document(const Job& job) {
  begin_painting([&](QPainter& painter) { printer_.begin(painter, job.title, job.copies, job.orientation); });
  open_ = true;
}

void PrinterCanvas::new_page(Orientation orientation) {
  flush_text();
  printer_.set_orientation(orientation);
  if (!printer_.printer().newPage()) {
    throw PrintError(PrintError::Code::cannot_write, "Der Drucker nimmt keine weitere Seite an.");
  }
}

void PrinterCanvas::end_document() {
  // The destructor calls this again after a normal end; the printer must be released once.
  if (!open_) return;
  open_ = false;
  end_painting();
  printer_.end(painter());
}

}  // namespace print
