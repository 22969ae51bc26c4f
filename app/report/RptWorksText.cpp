// Text output of TReportWorks: printing at the cursor, fonts, tab stops and
// paragraphs.

#include <QApplication>

#include "app/report/RptHelpers.h"
#include "app/report/RptWorks.h"
#include "platform/print/PainterCanvas.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "platform/ui/Dialogs.h"

namespace {

// Prints text at the cursor XPos, YPos and keeps the report font and the tab stops. The line,
// margin and tab methods set XPos and then hand over to Print, which draws character by character
// and moves the cursor on; PrintEx does the same with extra space between characters. PrintMemo
// joins lines into a paragraph, and PrintParagraph breaks that into lines for PrintLine. The font
// setters change FReportFont and pass it to the canvas through AssignFont. Positions are in device
// units, while callers give lengths in report units that FUnitX converts.
int rounded(double value) { return static_cast<int>(Round(value)); }

}  // namespace

int TReportWorks::text_width(const std::string& s) { return canvas().text_width(report::to_u32(s)); }

double TReportWorks::GetTextLength(const std::string& s) { return text_width(s) / FUnitX; }

// Points become device units at 72 points to the inch: size 12 with IY = 600 gives 100. The
// preview uses the zoomed size and the screen resolution instead, matching the font AssignFont
// sets there.
int TReportWorks::font_height() const {
  if (Destination == dPreview) return report::mul_div(Zoom(FReportFont.size), print::screen_dpi(), 72);
  return report::mul_div(FReportFont.size, IY, 72);
}

void TReportWorks::draw_underline(int from_x, int to_x, int y, int width) {
  print::Pen pen = canvas_->pen();
  // Kept so that the caller's pen is back in place after the line.
  const print::Pen saved = pen;
  pen.color = FReportFont.color;
  pen.width = width;
  canvas_->set_pen(pen);
  canvas_->line(canvas_point(from_x, y), canvas_point(to_x, y));
  canvas_->set_pen(saved);
}

void TReportWorks::Print(const std::string& s) {
  // On a page that is not wanted nothing is drawn and XPos stays where it is.
  if (!page_wanted()) return;
  const std::u32string text = report::to_u32(s);
  const print::Brush saved_brush = canvas_->brush();
  const print::FontStyles saved_style = FReportFont.style;
  // The PDF gets its underline as lines drawn per character.
  const bool underline = Destination == dFile && (saved_style & print::fsUnderline);
  if (underline) {
    // The font's own underline is switched off while drawing, or the text would be underlined
    // twice. The saved style is put back after the loop.
    FReportFont.style &= ~print::fsUnderline;
    AssignFont();
  }
  if (TextStyle == tsTransparent) guarded([&] { canvas_->set_brush({saved_brush.color, Qt::NoBrush}); });
  const int lowered = font_height();
  const int pen_width = (saved_style & print::fsBold) ? 5 : 1;
  for (char32_t c : text) {
    guarded([&] {
      const int before = XPos;
      // draw_char returns the width used, so XPos always stands where the next character begins
      // and a following Print continues the line.
      XPos += canvas_->draw_char(canvas_point(XPos, YPos), c);
      move_pen();
      if (underline) draw_underline(before, XPos, YPos + lowered, pen_width);
    });
  }
  if (underline) {
    FReportFont.style = saved_style;
    AssignFont();
  }
  guarded([&] { canvas_->set_brush(saved_brush); });
}

void TReportWorks::PrintLine(const std::string& s) {
  Print(s);
  NextLine();
}

void TReportWorks::PrintLeft(const std::string& s) {
  XPos = FMarginLP;
  move_pen();
  Print(s);
}

void TReportWorks::PrintCenter(const std::string& s) {
  // With margins at 100 and 1100 and a text 200 wide, XPos becomes 100 + 800 / 2 = 500. A text
  // wider than the space starts left of the margin.
  XPos = FMarginLP + (FMarginRP - FMarginLP - text_width(s)) / 2;
  move_pen();
  Print(s);
}

void TReportWorks::PrintRight(const std::string& s) {
  XPos = FMarginRP - text_width(s);
  move_pen();
  Print(s);
}

// Prints s as a piece of the line zs, with sp, in report units, spread over the gaps of the whole
// line. Gaps are counted without trailing blanks. If there is no gap or nothing to add, it falls
// back to Print.
void TReportWorks::PrintEx(const std::string& s, const std::string& zs, double sp) {
  const std::u32string line = report::to_u32(TrimRight(zs));
  const int gaps = static_cast<int>(line.size()) - 1;
  if (sp == 0 || gaps <= 0) return Print(s);
  if (!page_wanted()) return;
  if (sp < 0) return Print(s);

  // Extra width in thousandths of a device unit, spread over the gaps.
  const int64_t extra = Round(sp * FUnitX * 1000);
  // 25 units over 10 gaps: extra is 25000, whole is 2 and remainder 500. Each gap gets 2 units and
  // every second one a third, which adds up to 25.
  const int64_t whole = extra / (gaps * 1000);
  const int64_t remainder = (extra - gaps * whole * 1000) / gaps;

  const print::Brush saved_brush = canvas_->brush();
  const print::FontStyles saved_style = FReportFont.style;
  const bool underline = saved_style & print::fsUnderline;
  if (underline) {
    FReportFont.style &= ~print::fsUnderline;
    AssignFont();
  }
  if (TextStyle == tsTransparent) guarded([&] { canvas_->set_brush({saved_brush.color, Qt::NoBrush}); });
  const int lowered = font_height();
  const bool bold = saved_style & print::fsBold;
  const int pen_width = Destination == dPreview ? (bold ? 2 : 1) : (bold ? 5 : 2);

  const std::u32string text = report::to_u32(s);
  // The first character of the line has no gap before it. A piece from further on does, so its
  // first character is moved as well.
  const bool starts_line = line.compare(0, text.size(), text) == 0;
  int64_t carried = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    guarded([&] {
      int x = XPos;
      if (i == 0 && starts_line) {
        carried = 0;
      } else {
        carried += remainder;
        x += static_cast<int>(whole);
        // carried and remainder are both below 1000 before they are added, so one extra unit per
        // gap is enough.
        if (carried >= 1000) {
          ++x;
          carried %= 1000;
        }
      }
      XPos = x + canvas_->draw_char(canvas_point(x, YPos), text[i]);
      move_pen();
      if (underline) draw_underline(x, XPos, YPos + lowered, pen_width);
    });
  }
  if (underline) {
    FReportFont.style = saved_style;
    AssignFont();
  }
  guarded([&] { canvas_->set_brush(saved_brush); });
}

void TReportWorks::PrintParagraph(const std::string& pgraph) {
  const double per_inch = FUnits == uMM ? FUnitX * 2.54 : FUnits == uPoint ? FUnitX * 72 : FUnitX;
  // Lines are measured at screen resolution with the report font.
  const int dpi = print::screen_dpi();
  // Converts the space between the margins to screen pixels and takes 25 off: 6000 units at 600
  // per inch are 10 inches, which at 96 dpi gives 960 - 25 = 935.
  const int limit = rounded((FMarginRP - FMarginLP) / per_inch * dpi) - 25;

  const std::u32string text = report::to_u32(pgraph);
  std::vector<std::u32string> lines;
  std::u32string line;
  std::u32string word;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // Line break characters never become part of a word. '\r' ends the line further down, while
    // '\n' is simply dropped; PrintMemo relies on this to cancel breaks.
    if (c != U'\n' && c != U'\r') word += c;
    const bool last = i + 1 == text.size();
    if (c != U' ' && c != U'\r' && !last) continue;
    // word includes its trailing blank, which therefore counts towards the width. Words are moved
    // whole to the next line and never split.
    if (print::exact_text_width(FReportFont, dpi, line + word) > limit) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += word;
    word.clear();
    if (c == U'\r' || last) {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  for (const std::u32string& l : lines) {
    PrintLine(report::to_utf8(l));
    if (IsPageEnd()) NewPage();
  }
}

void TReportWorks::PrintMemo(const TStrings& mlLines) {
  std::string text;
  // No blank is added at the joins, so lines that run on are separated only by a blank of their
  // own.
  for (int i = 0; i < mlLines.Count(); ++i) text += mlLines.Get(i) + "\r\n";
  // Only lines ending a sentence keep their break; the others run on.
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    const char before = text[i - 1];
    if (before == '.' || before == '?' || before == '!') continue;
    // An empty line keeps its break only if the break before it was kept, because the loop has
    // already turned a cancelled one into '\n'.
    if (i >= 2 && text[i - 2] == '\r') continue;
    text[i] = '\n';
  }
  PrintParagraph(text);
}

// Fonts.

void TReportWorks::AssignFont() {
  // Until printing starts the setters only record their values in FReportFont.
  if (!IsPrinting) return;
  // A copy, so that zooming does not alter the report font and add up from call to call.
  print::Font font = FReportFont;
  if (Destination == dPreview) {
    font.size = Zoom(font.size);
    if (font.size < 8) font.name = "Small Fonts";
  }
  guarded([&] { canvas().set_font(font); });
}

void TReportWorks::SetFont(const std::string& fontname, int fontsize) {
  FReportFont.name = fontname;
  FReportFont.size = fontsize;
  AssignFont();
}

void TReportWorks::SetFontEx(const std::string& fontname, int fontsize, const QColor& FontColor,
                             print::FontStyles fontstyle) {
  FReportFont.name = fontname;
  FReportFont.size = fontsize;
  FReportFont.color = FontColor;
  FReportFont.style = fontstyle;
  AssignFont();
}

void TReportWorks::SetFontName(const std::string& fontname) {
  FReportFont.name = fontname;
  AssignFont();
}

void TReportWorks::SetFontSize(int fontsize) {
  FReportFont.size = fontsize;
  AssignFont();
}

void TReportWorks::SetFontColor(const QColor& FontColor) {
  FReportFont.color = FontColor;
  AssignFont();
}

void TReportWorks::SetFontStyle(print::FontStyles fontstyle) {
  FReportFont.style = fontstyle;
  AssignFont();
}

// Tabs.

int TReportWorks::SetTab(double tpos, TJustify tjus) {
  // Stored with the left margin added, so a later change of margin does not move existing tabs.
  TabList.push_back({rounded(tpos * FUnitX) + FMarginLP, tjus});
  // The returned index counts from 0, whereas PrintTab counts from 1.
  return static_cast<int>(TabList.size()) - 1;
}

void TReportWorks::RestoreTabs() {
  // With no saved tabs the current ones stay in force.
  if (!OldTabList.empty()) TabList = OldTabList;
}

void TReportWorks::PrintTab(int tTab, const std::string& s) {
  if (tTab < 1 || tTab > static_cast<int>(TabList.size())) {
    QApplication::beep();
    ShowMessage("Tabulator existiert nicht!");
    return;
  }
  const ATab& tab = TabList[tTab - 1];
  switch (tab.justify) {
    case jLeft:
      XPos = tab.position;
      break;
    case jRight:
      XPos = tab.position - text_width(s);
      // The text ends at the tab. With jCenter a text 300 wide at tab 1000 starts at 850.
      break;
    case jCenter:
      XPos = tab.position - text_width(s) / 2;
      break;
  }
  move_pen();
  Print(s);
}
