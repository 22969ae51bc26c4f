// Page model of TReportWorks: units, margins, destinations, the document
// and page lifecycle, the cursor and the error reporting.

#include "app/report/RptWorks.h"

#include <QDesktopServices>
#include <QPaintEvent>
#include <QUrl>
#include <new>
#include <stdexcept>

#include "app/report/DocumentOutput.h"
#include "app/report/RptHelpers.h"
#include "platform/print/PdfCanvas.h"
#include "platform/print/PreviewCanvas.h"
#include "platform/print/PrinterCanvas.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Rounding.h"
#include "platform/ui/Dialogs.h"

namespace {

// The Creator entry of every PDF the component writes.
constexpr const char* kPdfCreator = "Arnvold Software";

int rounded(double value) { return static_cast<int>(Round(value)); }

// Divides before multiplying, so a resolution that is not a multiple of 3 loses its remainder: 300
// gives 400, 200 gives 264. The page size, the unit factors and the PDF canvas all take their
// scale from here and so agree.
int pdf_units_per_inch(int resolution) { return (resolution / 3) * 4; }

print::Orientation to_print(TPrinterOrientation o) {
  return o == poLandscape ? print::Orientation::landscape : print::Orientation::portrait;
}

std::string error_message(const std::exception& error) {
  if (dynamic_cast<const ERangeError*>(&error) || dynamic_cast<const std::range_error*>(&error) ||
      dynamic_cast<const std::out_of_range*>(&error)) {
    return "Range error";
  }
  if (dynamic_cast<const std::domain_error*>(&error)) return "Invalide operation error";
  if (dynamic_cast<const std::overflow_error*>(&error)) return "Overflow error";
  if (dynamic_cast<const std::underflow_error*>(&error)) return "Underflow error";
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory error";
  return error.what();
}

}  // namespace

// SetUnits runs here so that the unit factors fit the default destination before a document
// starts. The margin positions stay 0 until a margin setter or compute_margins runs.
TReportWorks::TReportWorks(QWidget* parent) : QWidget(parent) {
  resize(100, 100);
  SetUnits(FUnits);
}

TReportWorks::~TReportWorks() = default;

void TReportWorks::ExceptionHandler(const std::exception& error) {
  // While errors are held, only the first is kept, as later ones are often its consequences.
  // Preview errors are shown at once even then.
  if (HoldOutputErrors && Destination != dPreview) {
    if (output_error_.empty()) output_error_ = error_message(error);
    return;
  }
  ShowMessage(error_message(error));
}

int TReportWorks::Zoom(int value) const { return report::mul_div(value, ZoomPercent, 100); }

// Enlarges by a percentage held to 0..100, so it never shrinks a positive number and at most
// doubles it: 20 with 10 percent gives 22.
int TReportWorks::Scale(int number, int percent) const {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (percent == 0) return number;
  return number + report::mul_div(number, percent, 100);
}

int TReportWorks::device_units_per_inch() const {
  switch (Destination) {
    case dPreview:
      return Zoom(print::screen_dpi());
    case dPrinter:
      return print::SystemPrinter::instance().geometry().dpi_x;
    case dFile:
      break;
  }
  return pdf_units_per_inch(PDFResolution);
}

// The factors are device units per report unit; with uMM the divisor 2.54 makes that unit a
// centimetre, about 37.8 pixels at 96 dpi. Margin positions already computed are not updated, so
// compute_margins has to follow when the scale changes.
void TReportWorks::SetUnits(TUnits value) {
  FUnits = value;
  IX = device_units_per_inch();
  IY = Destination == dPrinter ? print::SystemPrinter::instance().geometry().dpi_y : IX;
  const double per_inch = FUnits == uMM ? 2.54 : FUnits == uPoint ? 72.0 : 1.0;
  FUnitX = IX / per_inch;
  FUnitY = IY / per_inch;
}

void TReportWorks::SetTopMargin(double value) {
  FTopMargin = value;
  FMarginTP = rounded(FTopMargin * FUnitY);
}

// Stored as a position from the top of the page, so PageHeight must already be set: a height of
// 1123 and a margin of 96 pixels give 1027. The right margin works the same way with PageWidth.
void TReportWorks::SetBottomMargin(double value) {
  FBottomMargin = value;
  FMarginBP = PageHeight - rounded(FBottomMargin * FUnitY);
}

void TReportWorks::SetLeftMargin(double value) {
  FLeftMargin = value;
  FMarginLP = rounded(FLeftMargin * FUnitX);
}

void TReportWorks::SetRightMargin(double value) {
  FRightMargin = value;
  FMarginRP = PageWidth - rounded(FRightMargin * FUnitX);
}

// Feeds the stored margins through their setters again, to be called after Init has changed the
// page size or the unit factors.
void TReportWorks::compute_margins() {
  SetTopMargin(FTopMargin);
  SetBottomMargin(FBottomMargin);
  SetLeftMargin(FLeftMargin);
  SetRightMargin(FRightMargin);
}

void TReportWorks::SetOrientation(TPrinterOrientation value) {
  FOrientation = value;
  // The printer must have the new orientation before Init, which reads the page geometry back from
  // it for preview and printer.
  print::SystemPrinter::instance().set_orientation(to_print(value));
  if (!IsPrinting) return;
  Init();
  compute_margins();
  GoToPageTop();
  SetPagePosition();
}

void TReportWorks::SetCurrentPage(int page) {
  // The upper limit is applied first, so the result is at least 1 whatever the total is.
  // FPageTotal changes only when a document ends.
  if (page > FPageTotal) page = FPageTotal;
  if (page < 1) page = 1;
  FCurrentPage = page;
}

void TReportWorks::SetReportFont(const print::Font& font) {
  FReportFont = font;
  AssignFont();
}

print::Canvas& TReportWorks::canvas() {
  if (!canvas_) {
    // Measurements before the first document use a screen page.
    const int dpi = print::screen_dpi();
    canvas_ = std::make_unique<print::PreviewCanvas>(QSize(1, 1), Zoom(dpi), dpi);
    canvas_->set_font(FReportFont);
  }
  return *canvas_;
}

// Replacing canvas_ destroys the previous surface, so anything still needed from it, such as its
// font or its preview image, must be taken before this call.
void TReportWorks::adopt_canvas(std::unique_ptr<print::Canvas> surface) {
  canvas_ = canvas_wrapper_ ? canvas_wrapper_(std::move(surface)) : std::move(surface);
}

void TReportWorks::Init() {
  if (Destination == dFile) {
    widthmm = 210;
    heightmm = 297;
    PrintingOffset = QPoint(0, 0);
    internX = internY = 600;
    // The A4 page at the chosen orientation.
    const int units = pdf_units_per_inch(PDFResolution);
    // At a PDF resolution of 300 there are 400 units per inch, which makes the portrait page 3307
    // by 4677.
    QSize page(rounded(widthmm / 25.4 * units), rounded(heightmm / 25.4 * units));
    if (FOrientation == poLandscape) page.transpose();
    PhysPageSize = page;
    PageWidth = page.width();
    PageHeight = page.height();
  } else {
    const print::PrinterGeometry printer = print::SystemPrinter::instance().geometry();
    internX = printer.dpi_x;
    internY = printer.dpi_y;
    widthmm = printer.width_mm;
    heightmm = printer.height_mm;
    PhysPageSize = printer.physical;
    PrintingOffset = printer.offset;
    if (Destination == dPreview) {
      const int dpi = print::screen_dpi();
      // Converts printer dots to screen pixels through inches: 4960 dots at 600 dpi are 793.6
      // pixels on a 96 dpi screen, rounded to 794.
      QSize page(rounded(double(PhysPageSize.width()) / printer.dpi_x * dpi),
                 rounded(double(PhysPageSize.height()) / printer.dpi_y * dpi));
      if (ZoomPercent != 100) page = QSize(Zoom(page.width()), Zoom(page.height()));
      PageWidth = page.width();
      PageHeight = page.height();
      resize(page);
      PrintingOffset = QPoint(0, 0);
      auto preview = std::make_unique<print::PreviewCanvas>(page, Zoom(dpi), dpi);
      // A new page shape keeps what is drawn on the current page; a new
      // document clears its first page afterwards.
      if (IsPrinting && preview_ != nullptr) preview->keep_drawn(*preview_);
      // Taken before the surface is wrapped, since a wrapper need not expose the image. The old
      // image has been copied by now and goes away with its canvas below.
      preview_ = &preview->image();
      if (canvas_) {
        preview->set_font(canvas_->font());
        preview->set_pen(canvas_->pen());
        preview->set_brush(canvas_->brush());
      }
      adopt_canvas(std::move(preview));
      // Stays false if begin_document throws; page_wanted then refuses drawing while the layout
      // carries on.
      canvas_open_ = false;
      if (IsPrinting) {
        guarded([&] {
          canvas_->begin_document({Title, 1, to_print(FOrientation)});
          canvas_open_ = true;
        });
      }
    } else {
      PageWidth = PhysPageSize.width();
      PageHeight = PhysPageSize.height();
    }
  }
  // Comes last because the factors depend on the destination, its resolution and the zoom.
  SetUnits(FUnits);
}

// Frames the page in black or white. The brush is put back afterwards, while the pen keeps its
// other settings but ends up black.
void TReportWorks::clearpage() {
  if (Destination != dPreview || !canvas_open_) return;
  guarded([&] {
    const print::Brush brush = canvas_->brush();
    print::Pen pen = canvas_->pen();
    pen.color = PageBorder ? QColor(Qt::black) : QColor(Qt::white);
    canvas_->set_pen(pen);
    canvas_->set_brush(print::Brush{});
    canvas_->rectangle(QPoint(0, 0), QPoint(PageWidth - 1, PageHeight - 1));
    canvas_->set_brush(brush);
    pen.color = Qt::black;
    canvas_->set_pen(pen);
  });
}

void TReportWorks::StartDoc() {
  print::SystemPrinter& printer = print::SystemPrinter::instance();
  if (Destination == dPrinter && printer.printing()) return;
  // Called before the surface is created, so changes the handler makes to the title, file name or
  // orientation still apply to this document.
  if (OnPrint) OnPrint(this);
  IsPrinting = true;
  TabList.clear();
  OldTabList.clear();
  canvas_open_ = false;
  // Printer and PDF documents are opened here; a preview is opened by Init, because its image
  // needs the page size first.
  if (Destination != dPreview) {
    // The pointer refers to an image owned by the canvas about to be replaced.
    preview_ = nullptr;
    if (Destination == dFile) {
      adopt_canvas(std::make_unique<print::PdfCanvas>(FFileName, pdf_units_per_inch(PDFResolution), kPdfCreator));
    } else {
      report::use_company_pdf_folder();
      adopt_canvas(std::make_unique<print::PrinterCanvas>(printer));
    }
    guarded([&] {
      canvas_->begin_document({Title, Destination == dPrinter ? printer.copies() : 1, to_print(FOrientation)});
      canvas_open_ = true;
    });
  }
  // The order matters: Init sets page size and units, the margins are computed from those, and the
  // cursor starts from the margins.
  Init();
  compute_margins();
  clearpage();
  GoToPageTop();
  SetPagePosition();
  SetPenDefault();
  SetBrushDefault();
  FLineNum = 0;
  FPageNum = 1;
  AssignFont();
}

bool TReportWorks::page_wanted() const {
  if (!canvas_open_) return false;
  if (Destination == dPreview) return FPageNum == FCurrentPage;
  return PrintPageFirst <= FPageNum && FPageNum <= PrintPageLast;
}

void TReportWorks::NewPage() {
  if (Destination != dFile) GoToPageTop();
  FLineNum = 0;
  ++FPageNum;
  // Pages before the range share the first physical page; pages after it
  // get none.
  const bool opens_page = PrintPageFirst < FPageNum && FPageNum <= PrintPageLast;
  // With a range of 2 to 3, page 2 continues on the sheet begin_document opened, page 3 opens a
  // new one and page 4 opens none. FPageNum counts them all.
  if (Destination != dPreview && opens_page && canvas_open_) {
    guarded([&] { canvas_->new_page(to_print(FOrientation)); });
  }
  if (Destination == dFile) {
    GoToPageTop();
    AssignFont();
  }
}

void TReportWorks::EndDoc() {
  // The print job is no longer running, so there is nothing to finish: only the flags are reset,
  // and FPageTotal keeps its earlier value.
  if (Destination == dPrinter && !print::SystemPrinter::instance().printing()) {
    IsPrinting = false;
    canvas_open_ = false;
    return;
  }
  if (!IsPrinting) return;
  FPageTotal = FPageNum;
  IsPrinting = false;
  if (canvas_open_) guarded([&] { canvas_->end_document(); });
  canvas_open_ = false;
  if (Destination == dPreview && preview_) {
    // This copy outlives the canvas, so the widget can still paint the page once preview_ is
    // cleared.
    shown_ = *preview_;
    repaint();
  }
  if (Destination == dFile && PDFautolaunch) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FFileName)));
  }
}

// The pointer is borrowed: the image may be replaced when a document starts or Init runs, so
// callers should not keep it.
const QImage* TReportWorks::PageBitMap() const {
  if (preview_) return preview_;
  return shown_.isNull() ? nullptr : &shown_;
}

void TReportWorks::paintEvent(QPaintEvent*) {
  const QImage* page = PageBitMap();
  if (!page) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), *page);
}

// Cursor.

QPoint TReportWorks::canvas_point(int x, int y) const { return QPoint(x, y) - PrintingOffset; }

// XPos and YPos count from the physical page edge, the pen position from the canvas origin;
// PrintingOffset is the difference. Code that changes XPos or YPos calls this to keep the two in
// step.
void TReportWorks::move_pen() { pen_position_ = canvas_point(XPos, YPos); }

void TReportWorks::GoToXY(double x, double y) {
  // The margin is added before scaling, so the sum is rounded once: 0.5 inch with a 1 inch margin
  // at 96 dpi gives 144.
  XPos = rounded((x + FLeftMargin) * FUnitX);
  YPos = rounded(y * FUnitY) + FMarginTP;
  move_pen();
}

void TReportWorks::GotoY(double y) {
  YPos = rounded(y * FUnitY) + FMarginTP;
  move_pen();
}

double TReportWorks::WhereX() const { return (XPos - FMarginLP) / FUnitX; }

double TReportWorks::WhereY() const { return (YPos - FMarginTP) / FUnitY; }

int TReportWorks::PixX() const { return XPos - PrintingOffset.x(); }

int TReportWorks::PixY() const { return YPos - PrintingOffset.y(); }

void TReportWorks::GetXYPos() {
  XPos = pen_position_.x() + PrintingOffset.x();
  YPos = pen_position_.y() + PrintingOffset.y();
}

void TReportWorks::SetXYPos() { move_pen(); }

void TReportWorks::LineStart() {
  XPos = FMarginLP;
  move_pen();
}

void TReportWorks::LineEnd() {
  XPos = FMarginRP;
  move_pen();
}

void TReportWorks::LineCenter() {
  XPos = FMarginLP + (FMarginRP - FMarginLP) / 2;
  move_pen();
}

void TReportWorks::NextLine() {
  XPos = FMarginLP;
  ++FLineNum;
  if (LineMeasure == lmLinesPerInch) {
    YPos = rounded(FLineNum * (FUnitY / LinesPerInch)) + FMarginTP;
  } else {
    YPos += canvas().text_height();
  }
  move_pen();
}

void TReportWorks::PreviousLine() {
  XPos = FMarginLP;
  --FLineNum;
  if (LineMeasure == lmLinesPerInch) {
    YPos = rounded(FLineNum * (FUnitY / LinesPerInch)) + FMarginTP;
  } else {
    YPos -= Scale(canvas().text_height(), 10);
  }
  move_pen();
}

// Takes a number counted from 1 and stores it from 0, treating anything below 1 as the first line.
// In text height mode the vertical position stays where it is.
void TReportWorks::SetLineNum(int lnum) {
  XPos = FMarginLP;
  FLineNum = lnum - 1 < 0 ? 0 : lnum - 1;
  if (LineMeasure == lmLinesPerInch) YPos = rounded(FLineNum * FUnitY / LinesPerInch) + FMarginTP;
  move_pen();
}

// Asks whether a line in the current font would cross the bottom margin. One ending exactly on it
// fits: with the margin at 1027 and a height of 16, 1011 is accepted and 1012 is not.
bool TReportWorks::IsPageEnd() { return YPos + canvas().text_height() > FMarginBP; }

// There is one remembered position, and StartDoc and a change of orientation during a document
// overwrite it with the page top.
void TReportWorks::SetPagePosition() {
  XPosMem = XPos;
  YPosMem = YPos;
}

void TReportWorks::ResetPagePosition() {
  XPos = XPosMem;
  YPos = YPosMem;
  move_pen();
}

void TReportWorks::GoToPageTop() {
  XPos = FMarginLP;
  YPos = FMarginTP;
  move_pen();
}

void TReportWorks::GoToPageBottom() {
  XPos = FMarginLP;
  YPos = FMarginBP;
  move_pen();
}
