#pragma once
// The system printer every report prints to: one per process, like the
// default printer of a desktop session. Its queue or PDF file, orientation
// and copies are set by the report engine and the printer dialog before a
// job starts; without a queue of the print system it writes PDF files.

#include <QPoint>
#include <QPrinter>
#include <QSize>
#include <memory>
#include <optional>
#include <string>

#include "platform/print/Canvas.h"

namespace print {

struct PrinterGeometry {
  int dpi_x = 0;
  int dpi_y = 0;
  int width_mm = 0;
  int height_mm = 0;
  QSize physical;  // device units
  QPoint offset;   // printable area's origin from the physical corner
};

class SystemPrinter {
 public:
  static SystemPrinter& instance();

  QPrinter& printer() { return *printer_; }
  PrinterGeometry geometry() const;
  void set_orientation(Orientation orientation);
  Orientation orientation() const;
  // The queue printed to, or pdf_printer_name while the output is PDF files
  // named by the dialog or by the job. A file set on printer() directly
  // stands for a device of its own and keeps the queue's name.
  std::string printer_name() const;
  // A queue of the print system, or pdf_printer_name for PDF files; the
  // name printed to already, or one the print system does not know, changes
  // nothing.
  void set_printer_name(const std::string& name);
  // The next job goes to this PDF file (chosen in the printer dialog); the
  // jobs after it go where the output was before, or for PDF output to the
  // PDF folder.
  void set_output_file(const std::string& file);
  // Where PDF output that no dialog named a file for is written: the job
  // title as file name. Not the working directory, which may be the root.
  void set_pdf_folder(const std::string& folder) { pdf_folder_ = folder; }
  // The file a PDF job would be written to now (title: the job's title).
  std::string pdf_file(const std::string& title) const;
  int copies() const { return printer_->copyCount(); }
  void set_copies(int copies) { printer_->setCopyCount(copies); }
  // True while a job is being printed.
  bool printing() const { return printer_->printerState() == QPrinter::Active; }

  // Sets the job up (title, copies, orientation, the PDF file) and begins
  // painting it. A printer that refused the start is replaced by a fresh one
  // with the same settings: Qt keeps a refused printer active for good, so
  // that no later job could start or change it.
  void begin(QPainter& painter, const std::string& title, int copies, Orientation orientation);
  // After painter.end(): the printer is ready for the next job.
  void end(QPainter& painter);

 private:
  struct Output {
    QPrinter::OutputFormat format;
    QString file;
  };

  SystemPrinter();
  void renew();
  void restore_output();
  bool pdf_output() const;

  std::unique_ptr<QPrinter> printer_;
  // The output to return to after a job that went to a file of its own.
  std::optional<Output> restore_;
  std::string next_file_;
  std::string pdf_folder_;
};

}  // namespace print
