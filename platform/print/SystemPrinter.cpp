/*
 * Wraps the one QPrinter of the process and decides per job whether it goes to a queue or a PDF
 * file. A file chosen between jobs waits as a pending name; begin() uses it up, notes the output
 * it replaces and starts the painter. end(), or a failed start, brings that output back. Each job
 * has to be closed with end() before another printer or file can be chosen, as those two setters
 * do nothing while a job is active.
 */
#include "platform/print/SystemPrinter.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinterInfo>
#include <filesystem>

#include "platform/print/PrintError.h"
#include "platform/print/PrinterList.h"
#include "platform/rtl/Rounding.h"

namespace print {

namespace {

QString qs(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Characters a file name cannot hold on the systems the PDFs travel to.
std::string file_name_of(const std::string& title) {
  std::string name;
  // Works byte by byte, which leaves UTF-8 letters whole, since the replaced characters are ASCII:
  // "Q1/Q2" becomes "Q1_Q2".
  for (const char c : title) name += std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos ? c : '_';
  return name.empty() ? std::string("Ausdruck") : name;
}

}  // namespace

SystemPrinter& SystemPrinter::instance() {
  // Built on the first call; Qt needs its application object by then.
  static SystemPrinter printer;
  return printer;
}

SystemPrinter::SystemPrinter() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // Documents are laid out for A4 whatever the locale says.
  printer_->setPageSize(QPageSize(QPageSize::A4));
}

PrinterGeometry SystemPrinter::geometry() const {
  PrinterGeometry g;
  g.dpi_x = printer_->logicalDpiX();
  g.dpi_y = printer_->logicalDpiY();
  const QPageLayout layout = printer_->pageLayout();
  const QSizeF mm = layout.fullRect(QPageLayout::Millimeter).size();
  // The full rectangle follows the orientation: A4 gives 210 x 297 in portrait and 297 x 210 in
  // landscape.
  g.width_mm = static_cast<int>(Round(mm.width()));
  g.height_mm = static_cast<int>(Round(mm.height()));
  const int resolution = printer_->resolution();
  g.physical = layout.fullRectPixels(resolution).size();
  // In full-page mode painting already starts at the physical corner.
  g.offset = printer_->fullPage() ? QPoint(0, 0) : layout.paintRectPixels(resolution).topLeft();
  return g;
}

void SystemPrinter::set_orientation(Orientation orientation) {
  printer_->setPageOrientation(orientation == Orientation::landscape ? QPageLayout::Landscape
                                                                     : QPageLayout::Portrait);
}

Orientation SystemPrinter::orientation() const {
  return printer_->pageLayout().orientation() == QPageLayout::Landscape ? Orientation::landscape
                                                                        : Orientation::portrait;
}

std::string SystemPrinter::printer_name() const {
  if (!next_file_.empty() || pdf_output()) return pdf_printer_name;
  return printer_->printerName().toUtf8().toStdString();
}

bool SystemPrinter::pdf_output() const {
  return printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty();
}

void SystemPrinter::set_printer_name(const std::string& name) {
  // With a file pending, printer_name() answers "PDF", so choosing "PDF" again keeps that file.
  if (printing() || name == printer_name()) return;
  next_file_.clear();
  const QString queue = qs(name);
  if (name != pdf_printer_name || QPrinterInfo::availablePrinterNames().contains(queue)) {
    if (QPrinterInfo::printerInfo(queue).isNull()) return;
    printer_->setOutputFormat(QPrinter::NativeFormat);
    printer_->setPrinterName(queue);
    return;
  }
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName({});
}

void SystemPrinter::set_output_file(const std::string& file) {
  if (printing()) return;
  next_file_ = file;
}

std::string SystemPrinter::pdf_file(const std::string& title) const {
  // The pending file wins whatever the title is. Otherwise the title "Q1/Q2" becomes "Q1_Q2.pdf"
  // in the PDF folder, or in the home directory when no folder is set.
  if (!next_file_.empty()) return next_file_;
  const std::string folder = pdf_folder_.empty() ? QDir::homePath().toStdString() : pdf_folder_;
  return (std::filesystem::path(folder) / (file_name_of(title) + ".pdf")).string();
}

void SystemPrinter::begin(QPainter& painter, const std::string& title, int copies, Orientation orientation) {
  if (printing()) renew();
  restore_.reset();
  if (!next_file_.empty() || pdf_output()) {
    // A file for this job only: the next one is named anew.
    restore_ = Output{printer_->outputFormat(), printer_->outputFileName()};
    // Must come before the clearing, as pdf_file() reads next_file_.
    const std::string file = pdf_file(title);
    next_file_.clear();
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(qs(file));
  }
  printer_->setDocName(qs(title));
  printer_->setCopyCount(copies);
  set_orientation(orientation);
  if (painter.begin(printer_.get())) return;
  const bool to_file = printer_->outputFormat() == QPrinter::PdfFormat;
  // Kept for the message, because restore_output() puts the earlier file name back.
  const std::string file = printer_->outputFileName().toUtf8().toStdString();
  renew();
  restore_output();
  throw PrintError(PrintError::Code::cannot_start,
                   to_file ? "Die PDF-Datei \"" + file + "\" kann nicht geschrieben werden."
                           : "Der Drucker \"" + printer_name() + "\" nimmt den Auftrag nicht an.");
}

void SystemPrinter::end(QPainter& painter) {
  // The painter has to let go of the printer before renew() destroys it.
  if (painter.isActive()) painter.end();
  if (printing()) renew();
  restore_output();
}

void SystemPrinter::restore_output() {
  if (!restore_) return;
  printer_->setOutputFormat(restore_->format);
  printer_->setOutputFileName(restore_->file);
  restore_.reset();
}

void SystemPrinter::renew() {
  auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // Settings are carried over one by one; one that is not copied here returns to Qt's default
  // after a renewal.
  if (printer_->outputFormat() == QPrinter::NativeFormat) fresh->setPrinterName(printer_->printerName());
  fresh->setOutputFormat(printer_->outputFormat());
  fresh->setOutputFileName(printer_->outputFileName());
  fresh->setPageLayout(printer_->pageLayout());
  fresh->setResolution(printer_->resolution());
  fresh->setFullPage(printer_->fullPage());
  fresh->setCopyCount(printer_->copyCount());
  fresh->setDocName(printer_->docName());
  // Destroys the old printer: references taken from printer() before this end here, and no painter
  // may still be active on it.
  printer_ = std::move(fresh);
}

}  // namespace print
