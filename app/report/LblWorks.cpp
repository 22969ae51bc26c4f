/*
 * Turns a sheet type into label geometry in the current unit and walks the labels left to right,
 * then down, sending text and shapes to Output. A run goes StartLabels, then lines and NextLabel,
 * then EndLabels; the first borrows the component's unit and line measure and the last gives them
 * back. Row and Column are the shared state: tabs set at the start give the horizontal place of
 * text, GoToTop the vertical one, and the shape methods add the label's corner themselves.
 */
#include "app/report/LblWorks.h"

#include <array>
#include <stdexcept>

#include "platform/rtl/Rounding.h"

namespace {

// One sheet type, in inches, held as single-precision values.
struct sheet {
  // The table below fills these by position, so a change of field order must be made in each of
  // its rows too.
  float top, left, gap, spacing;
  int rows, columns;
  float height, width;
  bool round;
};

// Indexed by TLabelType, so the rows must stand in the order of the enum; Custom comes last there
// and thus gives the number of rows.
constexpr std::array<sheet, Custom> sheets{{
    {0.583f, 0.688f, 0.167f, 0.374f, 4, 2, 2.323f, 3.375f, false},   // Avery5095
    {0.5f, 0.188f, 0, 0.124f, 10, 3, 1, 2.625f, false},              // Avery5160
    {0.5f, 0.149f, 0, 0.176f, 10, 2, 1, 4, false},                   // Avery5161
    {0.833f, 0.156f, 0, 0.188f, 7, 2, 1.332f, 4, false},             // Avery5162
    {0.5f, 0.2f, 0, 0.1f, 5, 2, 2, 4, false},                        // Avery5163
    {0.5f, 0.175f, 0, 0.175f, 3, 2, 3.333f, 4, false},               // Avery5164
    {0, 0, 0, 0, 1, 1, 10.999f, 8.499f, false},                      // Avery5165
    {0.523f, 0.125f, 0.255f, 0, 3, 3, 2.75f, 2.75f, false},          // Avery5196
    {1, 0.166f, 0, 0.166f, 6, 2, 1.5f, 4, false},                    // Avery5197
    {0.5f, 0.5f, 0, 0.5f, 6, 2, 1.666f, 3.5f, false},                // Avery5198
    {0.917f, 1.069f, 0, 0.236f, 5, 2, 1.833f, 3.063f, false},        // Avery5199
    {0.5f, 0.531f, 0, 0.562f, 15, 2, 0.666f, 3.437f, false},         // Avery5266
    {0.5f, 0.312f, 0, 0.291f, 20, 4, 0.5f, 1.75f, false},            // Avery5267
    {0.509f, 0.432f, 0.038f, 0.389f, 6, 4, 1.638f, 1.638f, true},    // Avery5293
    {0.452f, 0.254f, 0.036f, 0.254f, 4, 3, 2.5f, 2.5f, true},        // Avery5294
    {0.472f, 0.629f, 0.025f, 0.629f, 3, 2, 3.333f, 3.333f, true},    // Avery5295
    {1.166f, 0.75f, 0, 0, 4, 2, 2.166f, 3.5f, false},                // Avery5383
    {1, 0.25f, 0, 0, 3, 2, 3, 4, false},                             // Avery5384
    {1.166f, 0.25f, 0, 0, 4, 2, 2.166f, 4, false},                   // Avery5385
    {1, 1.75f, 0, 0, 3, 1, 3, 5, false},                             // Avery5386
    {1, 1.75f, 0, 0, 3, 1, 3, 5, false},                             // Avery5388
    {1.5f, 1.25f, 0, 0, 2, 1, 4, 6, false},                          // Avery5389
    {0.583f, 0.688f, 0.167f, 0.374f, 4, 2, 2.323f, 3.375f, false},   // Avery5395
    {0.5f, 0, 0, 0, 10, 3, 1, 2.832f, false},                        // Avery5660
    {0.834f, 0, 0, 0, 7, 2, 1.332f, 4.25f, false},                   // Avery5662
    {0.5f, 0, 0, 0, 5, 2, 2, 4.25f, false},                          // Avery5663
}};

}  // namespace

// Under uMM one inch is 2.54, so those lengths are in centimetres.
float TLabelWorks::factor(TUnits unit) {
  switch (unit) {
    case uMM:
      return 2.54f;
    case uPoint:
      return 72;
    case uInch:
      break;
  }
  return 1;
}

// The methods that print or ask for the resolution get the component here, so a missing Output
// ends in an exception instead of a null dereference.
TReportWorks& TLabelWorks::out() const {
  if (!Output) throw std::logic_error("TLabelWorks: no Output");
  return *Output;
}

// The resets come before the test for Custom and so apply to it as well: no gap or spacing, two
// columns, square labels. Other types then overwrite them from the table; Avery5160 under uMM gets
// a Width of 2.625 × 2.54 = 6.6675.
void TLabelWorks::SetType(TLabelType type) {
  FLabelType = type;
  Gap = 0;
  Spacing = 0;
  Columns = 2;
  RoundLabel = false;
  // Custom keeps its lengths as they stand, already in the current unit.
  if (type == Custom) return;
  const sheet& s = sheets.at(type);
  const float k = factor(FMeasure);
  TopMargin = s.top * k;
  LeftMargin = s.left * k;
  Gap = s.gap * k;
  Spacing = s.spacing * k;
  Rows = s.rows;
  Columns = s.columns;
  Height = s.height * k;
  Width = s.width * k;
  RoundLabel = s.round;
}

// A standard type is reloaded from its inch values, so repeated changes of unit add no rounding
// error, but lengths set by hand are replaced.
void TLabelWorks::SetMeasure(TUnits measure) {
  const float from = factor(FMeasure);
  FMeasure = measure;
  if (FLabelType != Custom) {
    SetType(FLabelType);
    return;
  }
  // Only a real change of unit converts, so setting the same unit again
  // leaves the lengths alone.
  if (from == factor(measure)) return;
  // From uInch to uPoint the ratio is 72, so a width of 4 becomes 288.
  const float ratio = factor(measure) / from;
  for (float* length : {&TopMargin, &LeftMargin, &Gap, &Spacing, &Height, &Width}) *length *= ratio;
}

// Outside a run the font is only stored, which needs no Output; StartLabels applies it later.
void TLabelWorks::SetLabelFont(const print::Font& font) {
  FLabelFont = font;
  if (FPrinting) apply_font();
}

void TLabelWorks::apply_font() {
  TReportWorks& rw = out();
  rw.SetFont(FLabelFont.name, FLabelFont.size);
  rw.SetFontColor(FLabelFont.color);
  rw.SetFontStyle(FLabelFont.style);
}

// The old unit and line measure are saved before they are changed, and the unit is set before the
// margins, which are given in it.
void TLabelWorks::StartLabels() {
  TReportWorks& rw = out();
  Row = 0;
  Column = 0;
  LabelNum = 1;
  OldUnit = rw.Units();
  OldLineMeasure = rw.LineMeasure;
  rw.SetUnits(FMeasure);
  rw.LineMeasure = lmTextHeight;
  rw.SetLeftMargin(LeftMargin);
  rw.SetRightMargin(LeftMargin);
  rw.SetTopMargin(TopMargin);
  rw.SetBottomMargin(TopMargin);
  rw.StartDoc();
  if (Gridlines && rw.Destination == dPreview) DrawGrid();
  // One tab per column, which PrintLabelLine picks by Column + 1. For Avery5160 in inches without
  // an indent they lie at 0, 2.749 and 5.498.
  for (int c = 0; c < Columns; ++c) rw.SetTab(c * Width + c * Spacing + LeftOffset, jLeft);
  if (StartLabel == 1) {
    GoToTop();
  } else {
    // Skips labels already used on the sheet: StartLabel 5 with two columns makes four steps and
    // ends at row 2, column 0, with LabelNum 5.
    for (int n = 1; n < StartLabel; ++n) NextLabel();
  }
  FPrinting = true;
  apply_font();
}

void TLabelWorks::PrintLabelLine(const std::string& s) {
  TReportWorks& rw = out();
  rw.PrintTab(Column + 1, s);
  rw.NextLine();
}

// The horizontal position stays 0 because the tab of the column supplies it. Row 1 of Avery5095 in
// inches starts at 2.323 + 0.167 = 2.49, plus TopOffset.
void TLabelWorks::GoToTop() { out().GoToXY(0, Row * Height + Row * Gap + TopOffset); }

// LabelNum runs on across sheets while Row and Column start again. Stepping past the last label of
// a sheet begins a new page at once, even if nothing is printed after it.
void TLabelWorks::NextLabel() {
  ++LabelNum;
  if (++Column >= Columns) {
    Column = 0;
    ++Row;
  }
  if (Row >= Rows) {
    Row = 0;
    out().NewPage();
    if (Gridlines && out().Destination == dPreview) DrawGrid();
  }
  GoToTop();
}

// The document is closed while the label unit still holds; only then do the caller's settings
// return.
void TLabelWorks::EndLabels() {
  TReportWorks& rw = out();
  rw.EndDoc();
  FPrinting = false;
  rw.SetUnits(OldUnit);
  rw.LineMeasure = OldLineMeasure;
}

// Moves the output position, so StartLabels and NextLabel draw the grid before they go to the
// label's first line.
void TLabelWorks::DrawGrid() {
  TReportWorks& rw = out();
  rw.SetPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine, QPainter::CompositionMode_SourceOver);
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < Columns; ++c) {
      const float x = c * (Width + Spacing);
      const float y = r * (Height + Gap);
      if (RoundLabel) {
        rw.Ellipse(x, y, x + Width, y + Height);
        continue;
      }
      rw.GoToXY(x, y);
      rw.LineTo(x + Width, y);
      rw.LineTo(x + Width, y + Height);
      rw.LineTo(x, y + Height);
      rw.LineTo(x, y);
    }
  }
  rw.SetPenDefault();
}

// The corner leaves out LeftOffset and TopOffset: shapes are placed from the label's edge, as in
// DrawGrid, and not from its text.
float TLabelWorks::corner_x() const { return Column * Width + Column * Spacing; }
float TLabelWorks::corner_y() const { return Row * Height + Row * Gap; }

// Like the other shape methods, this ends at the label's first text line, so lines printed after a
// shape start from the top again.
void TLabelWorks::DrawBox(float x1, float y1, float x2, float y2) {
  out().Rectangle(x1 + corner_x(), y1 + corner_y(), x2 + corner_x(), y2 + corner_y());
  GoToTop();
}

void TLabelWorks::DrawEllipse(float x1, float y1, float x2, float y2) {
  out().Ellipse(x1 + corner_x(), y1 + corner_y(), x2 + corner_x(), y2 + corner_y());
  GoToTop();
}

void TLabelWorks::DrawLine(float x1, float y1, float x2, float y2) {
  out().GoToXY(x1 + corner_x(), y1 + corner_y());
  out().LineTo(x2 + corner_x(), y2 + corner_y());
  GoToTop();
}

void TLabelWorks::DrawPicture(float x1, float y1, float x2, float y2, const QImage& picture) {
  out().StretchGraphic(x1 + corner_x(), y1 + corner_y(), x2 + corner_x(), y2 + corner_y(), picture);
  GoToTop();
}

// Dividing by the factor gives inches first: 36 under uPoint is half an inch, or 150 pixels at 300
// per inch.
int TLabelWorks::getpixelwidth(float z) const {
  return static_cast<int>(::Round(z * out().UnitsPerInchX() / factor(FMeasure)));
}

int TLabelWorks::getpixWidth() const { return getpixelwidth(Width); }

int TLabelWorks::getpixHeight() const {
  return static_cast<int>(::Round(Height * out().UnitsPerInchY() / factor(FMeasure)));
}

// The way back from pixels, unrounded: 150 pixels at 300 per inch are 36 under uPoint.
float TLabelWorks::getmeasurewidth(int z) const { return z * factor(FMeasure) / out().UnitsPerInchX(); }

float TLabelWorks::getmeasureheight(int z) const { return z * factor(FMeasure) / out().UnitsPerInchY(); }
