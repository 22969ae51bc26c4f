// Printing one structured rich-text paragraph line by line: each line is
// scanned three times, to find its break, to measure it as it will be
// printed (for alignment) and to print it run by run.

#include <QFontMetricsF>
#include <QImage>

#include "app/report/RptRichText.h"
#include "app/report/RptWorks.h"
#include "platform/print/PainterCanvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// Prints a paragraph by cutting one line at a time off its text until the text is used up or the
// page limit is reached. printrtf makes a new line object for each line, while the character
// attributes live in the shared TRTFAktuell and pass from line to line. Within a line the same
// scanner runs three times: pass 0 cuts the text, pass 1 measures what is left and pass 2 draws
// it. The attributes are put back before passes 1 and 2 but not after the last, so the next line
// starts with the font in force.
constexpr double kCmPerPoint = 2.54 / 72;
// Left-justified stops of a rich-text line, in cm from the text column.
constexpr double kTabStops[] = {2.135, 2.77, 4.04, 5.31, 6.58, 7.85, 9.12, 10.39, 11.66, 12.93, 14.2, 15.47, 16.74};
// Distance between the stops from 2.77 cm on; word_ended counts tab widths in multiples of it.
constexpr double kTabPitch = 1.27;
// A PDF line is narrower: the PDF is measured at another resolution than
// the printer and would otherwise run past the column.
constexpr double kPdfNarrowing = 0.6;
// The list bullet: the Symbol font's 0xB7, drawn as its Unicode character.
constexpr const char* kBullet = "\xE2\x88\x99";

double maxfloat(double a, double b) { return b > a ? b : a; }

// The index counts from 0 and red is the lowest byte. An index past the table gives black: "\cf0"
// is stored as 255, which a shorter table does not reach.
QColor colour_of(const std::vector<int>& colortable, int index) {
  const int c = index < static_cast<int>(colortable.size()) ? colortable[index] : 0;
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

print::FontStyles font_styles(uint8_t charstyle) {
  print::FontStyles styles = 0;
  if (charstyle & TRTFAktuell::kBold) styles |= print::fsBold;
  if (charstyle & TRTFAktuell::kItalic) styles |= print::fsItalic;
  if (charstyle & TRTFAktuell::kUnderline) styles |= print::fsUnderline;
  return styles;
}

// A point or comma between two digits belongs to a number.
bool punktcheck(std::string_view line, size_t at) {
  // A mark at either end of the text lacks a neighbour and allows a break. In "3,50" the comma has
  // digits on both sides, so the number stays whole.
  if (at == 0 || at + 1 >= line.size()) return true;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return !(digit(line[at - 1]) && digit(line[at + 1]));
}

}  // namespace

TReportWorks::TRtfMetrics TReportWorks::getmetrics(const std::string& fontname, int size) {
  // Measured at 72 dots per inch, so the metrics are points.
  QImage device(1, 1, QImage::Format_RGB32);
  // 72 / 0.0254 gives 2835 dots per metre after rounding.
  const int dots_per_metre = static_cast<int>(Round(72 / 0.0254));
  device.setDotsPerMeterX(dots_per_metre);
  device.setDotsPerMeterY(dots_per_metre);
  const QFontMetricsF m(print::qt_font({fontname, size, Qt::black, 0}), &device);
  const double internal = m.ascent() + m.descent() - size;
  // Only the height stays in points; the other values are converted to cm.
  return {static_cast<int>(Round(m.height())), m.ascent() * kCmPerPoint, m.descent() * kCmPerPoint,
          internal * kCmPerPoint, m.leading() * kCmPerPoint, (m.ascent() - m.leading()) * kCmPerPoint};
}

// One line of a rich-text paragraph.
class TReportWorks::RtfLine {
 public:
  RtfLine(TReportWorks& rw, TRTFAktuell& rtfa, const TPictureList& pictures) : rw_(rw), a_(rtfa), pictures_(pictures) {}

  // Prints the first line of text at the cursor; returns the rest.
  std::string print(std::string text, double width);

 private:
  // Snapshot of the character attributes at the start of the line, so that each pass starts from
  // the same state.
  struct Attributes {
    uint8_t font, size, color, style, subsuper;
  };
  Attributes running() const {
    return {a_.charfont(), a_.charsize(), a_.charcolor(), a_.charstyle(), a_.charsubsuper()};
  }
  void restore(const Attributes& at) {
    a_.setcharfont(at.font);
    a_.setcharsize(at.size);
    a_.setcharcolor(at.color);
    a_.setcharstyle(at.style);
    a_.setcharsubsuper(at.subsuper);
  }
  void set_font(int size) {
    rw_.SetFontEx(rw_.fonttable.Get(a_.charfont()), size, colour_of(rw_.colortable, a_.charcolor()),
                  font_styles(a_.charstyle()));
  }
  // Changes the canvas font as a side effect. Subscript and superscript count at half size.
  double measure(std::string_view character) {
    set_font(a_.charsubsuper() != 0 ? a_.charsize() / 2 : a_.charsize());
    return rw_.GetTextLength(std::string(character));
  }
  void list_mark();
  // Returns true when pass 0 found the break (text and rest_ are cut).
  bool scan(int pass, std::string& text);
  // `end` is the byte offset just after the character, where the line may be cut if `breaks` is
  // set.
  void append(std::string_view ch, bool measured, bool breaks, size_t end);
  void output(bool at_word);
  int auswerten(std::string_view w);
  enum class Ended { by_blank, by_backslash, by_character };
  void word_ended(std::string_view word, Ended ended, int pass);

  TReportWorks& rw_;
  TRTFAktuell& a_;
  const TPictureList& pictures_;
  // Usable width, left edge, baseline and the spare width for justified text, all in cm.
  double W_ = 0, x0_ = 0, b_ = 0, e_ = 0;
  int pass_ = 0;
  // Tab stop waiting for the text that follows it; 0 when there is none.
  int t_ = 0;
  // R_ is the run not yet printed, J_ the plain text of the whole line as collected in pass 1.
  std::string R_, J_;
  double u_ = 0;
  size_t last_break_ = std::string::npos;
  std::string rest_;
};

// Moves the cursor, so print() sets it back to the text column afterwards.
void TReportWorks::RtfLine::list_mark() {
  const double x = rw_.WhereX() + a_.paraleftindent() + a_.parafirstindent();
  const QColor colour = colour_of(rw_.colortable, a_.numbcharcolor());
  if (a_.paranumbering() == 2) {
    const std::string font = rw_.fonttable.Get(a_.numbcharfont());
    rw_.SetFontEx(font, a_.numbcharsize(), colour, 0);
    rw_.GoToXY(x, b_ - rw_.getmetrics(font, a_.numbcharsize()).ascent_less_leading);
    const int number = a_.paranumberingnumber();
    // The last item of a list carries its number plus 128: 131 prints as "3.".
    rw_.Print(IntToStr(number > 127 ? number - 128 : number) + ".");
  } else if (a_.paranumbering() == 1) {
    rw_.SetFontEx("Arial", a_.numbcharsize(), colour, 0);
    rw_.GoToXY(x, b_ - rw_.getmetrics("Arial", a_.numbcharsize()).ascent);
    rw_.Print(kBullet);
  }
}

void TReportWorks::RtfLine::append(std::string_view ch, bool measured, bool breaks, size_t end) {
  R_ += ch;
  if (pass_ == 1) J_ += ch;
  if (measured) u_ += measure(ch);
  if (breaks) last_break_ = end;
}

void TReportWorks::RtfLine::output(bool at_word) {
  // A waiting tab counts as output even without text.
  if (R_.empty() && t_ == 0) return;
  if (pass_ == 2) {
    const int full = a_.charsize();
    const int size = a_.charsubsuper() == 0 ? full : at_word ? full * 2 / 3 : full / 2;
    const double a = rw_.getmetrics(rw_.fonttable.Get(a_.charfont()), full).ascent_less_leading;
    set_font(size);
    // Tops measured from the baseline: with an ascent of 0.4 cm, normal text starts 0.4 above it,
    // subscript 0.2 and superscript 0.5.
    const double y = a_.charsubsuper() == 1 ? b_ - a / 2 : a_.charsubsuper() == 2 ? b_ - a - a / 4 : b_ - a;
    rw_.GotoY(y);
    if (t_ > 0) {
      rw_.PrintTab(t_, R_);
      // The stop is kept until text has used it, so a font word between the tab and its text does
      // not lose it. The other passes follow the same rule.
      if (!R_.empty()) t_ = 0;
    } else {
      rw_.PrintEx(R_, J_, e_);
    }
  } else if (!R_.empty()) {
    t_ = 0;
  }
  R_.clear();
}

int TReportWorks::RtfLine::auswerten(std::string_view w) {
  a_.setcharstyle(rtf::apply_style_word(a_.charstyle(), w));
  // "\fs" has to be tested before "\f", which is its prefix. Sizes come in half points: "\fs24"
  // sets 12.
  if (w.starts_with("\\fs")) {
    a_.setcharsize(static_cast<uint8_t>(StrToInt(w.substr(3)) / 2));
  } else if (w.starts_with("\\f")) {
    a_.setcharfont(static_cast<uint8_t>(StrToInt(w.substr(2))));
  }
  if (w.starts_with("\\cf")) a_.setcharcolor(static_cast<uint8_t>(StrToInt(w.substr(3)) - 1));
  if (w == "\\sub") a_.setcharsubsuper(1);
  if (w == "\\super") a_.setcharsubsuper(2);
  if (w == "\\nosupersub") a_.setcharsubsuper(0);
  return w.starts_with("\\pic") ? StrToInt(w.substr(4)) : -1;
}

void TReportWorks::RtfLine::word_ended(std::string_view word, Ended ended, int pass) {
  if (word == "\\tab" && ended != Ended::by_character) {
    if (ended == Ended::by_backslash) {
      ++t_;
      if (pass == 2) rw_.PrintTab(t_, "");
    }
    // With 3.0 cm used, k is 2: the stop becomes at least 4 and the used width 3.81 cm.
    const int k = static_cast<int>(u_ / kTabPitch);
    if (t_ < k + 2) t_ = k + 2;
    u_ = (k + 1) * kTabPitch;
    return;
  }
  const int n = auswerten(word);
  if (n < 0) return;
  const double d = std::min(rtf::picwidth(pictures_, n), W_);
  // Capped at the line width, so a picture alone never causes a break. With 8 of 10 cm used, a
  // picture 5 cm wide gives 10, and the next measured character breaks the line.
  u_ = std::min(u_ + d, W_);
  if (pass == 2 && !pictures_[n].picture.isNull()) {
    const double x = rw_.WhereX();
    rw_.StretchGraphic(x, b_ - rtf::picheight(pictures_, n), x + d, b_, pictures_[n].picture);
    rw_.GoToXY(x + rtf::picwidth(pictures_, n), b_);
  }
}

bool TReportWorks::RtfLine::scan(int pass, std::string& text) {
  pass_ = pass;
  t_ = 0;
  R_.clear();
  u_ = 0;
  last_break_ = std::string::npos;
  bool in_word = false, escaped = false;
  std::string word;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t c = rtl::utf8_next(text, pos);
    const std::string_view ch = std::string_view(text).substr(at, pos - at);
    if (in_word) {
      if (c == ' ' || c == '\\' || c >= 0x80) {
        in_word = false;
        word_ended(word, c >= 0x80 ? Ended::by_character : c == '\\' ? Ended::by_backslash : Ended::by_blank, pass);
        word.clear();
        if (c == '\\') {
          in_word = true;
          word = "\\";
        } else if (c >= 0x80) {
          append(ch, true, false, pos);
        }
      } else {
        word += ch;
      }
    } else if (c == '\r') {
      append(ch, false, false, pos);
    } else if (c == ' ' || c == '!' || c == '-' || c == ';' || c == '?') {
      append(ch, true, true, pos);
    } else if (c == ',' || c == '.') {
      append(ch, true, punktcheck(text, at), pos);
    } else if (c == '\\' && escaped) {
      escaped = false;
      append(ch, true, true, pos);
    } else if (c == '\\') {
      if (pos < text.size() && (text[pos] == '\\' || text[pos] == '{' || text[pos] == '}')) {
        escaped = true;
      } else {
        // The pending run must go out before the word takes effect, or it would be printed in the
        // new font.
        output(true);
        in_word = true;
        word = "\\";
      }
    } else if (c == '{' || c == '}') {
      if (escaped) append(ch, true, false, pos);
      escaped = false;
    } else {
      append(ch, true, false, pos);
    }
    if (pass != 0) continue;
    if (!R_.empty() && R_.back() == '\r') {
      const size_t cr = text.find('\r');
      rest_ = TrimRight(text.substr(cr + 1));
      text = TrimRight(text.substr(0, cr));
      return true;
    }
    if (u_ > W_) {
      // A word longer than the line has no break position and is cut after the current character,
      // so the line still makes progress.
      const size_t cut = last_break_ != std::string::npos ? last_break_ : pos;
      rest_ = TrimRight(text.substr(cut));
      text = TrimRight(text.substr(0, cut));
      return true;
    }
  }
  // A word at the very end still counts, as if a backslash had followed.
  if (in_word) word_ended(word, Ended::by_backslash, pass);
  output(false);
  return false;
}

std::string TReportWorks::RtfLine::print(std::string text, double width) {
  rw_.ClearTabs();
  for (double stop : kTabStops) rw_.SetTab(stop, jLeft);
  W_ = width - (rw_.Destination == dFile ? kPdfNarrowing : 0);
  x0_ = rw_.WhereX();
  if (a_.paraleftindent() > 0) {
    x0_ += a_.paraleftindent();
    W_ -= a_.paraleftindent();
  }
  if (a_.pararightindent() > 0) W_ -= a_.pararightindent();
  // Runs, list mark and pictures all stand on this baseline, one largest font size below the top
  // of the line.
  b_ = rw_.WhereY() + a_.paramaxfontsize() * kCmPerPoint;
  if (a_.parazeile() == 1) list_mark();
  rw_.GoToXY(x0_, rw_.WhereY());

  const Attributes start = running();
  rest_.clear();
  scan(0, text);
  // Pass 0 may have read past the cut and changed the attributes there.
  restore(start);
  J_.clear();
  scan(1, text);
  const double w1 = u_;
  restore(start);
  // With 16 cm available and 10 used, centred text moves 3 cm and right-aligned text 6; justified
  // text keeps its place and gets the 6 cm as spare width.
  switch (a_.paraalignment()) {
    case 1:
      rw_.GoToXY(x0_ + (W_ - w1) / 2, rw_.WhereY());
      break;
    case 2:
      rw_.GoToXY(x0_ + W_ - w1, rw_.WhereY());
      break;
    case 3:
      e_ = W_ - w1;
      // The last line of a paragraph is not stretched.
      if (rest_.empty()) e_ = std::min(e_, 0.0);
      break;
    default:
      break;
  }
  scan(2, text);
  rw_.ClearTabs();
  return rest_;
}

// Returns the text that is still to be printed once lastY has reached lz. The limit is tested
// after a line, so at least one is printed. A paragraph holding only the left-out mark takes no
// space, while an empty one advances by a line.
std::string TReportWorks::printrtf(const std::string& text, TRTFAktuell& rtfa, double left, double width, double& lastY,
                                   double lz, const TPictureList& picturelist) {
  std::string s = text;
  if (!s.empty()) {
    s = StringReplace(s, rtf::kLeftOut, "", rfReplaceAll);
    if (Trim(s).empty()) return std::string();
  }
  lastY += rtfa.paraspacebefore();
  do {
    GoToXY(left, lastY);
    rtfa.setparazeile(rtfa.parazeile() + 1);
    RtfLine line(*this, rtfa, picturelist);
    std::string rest = line.print(s, width);
    // Every line takes at least one character, so the paragraph ends.
    if (rest.size() >= s.size()) rest.clear();
    s = std::move(rest);
    lastY += maxfloat(rtfa.paramaxfontsize() * kCmPerPoint, rtfa.paralinespacing());
    if (s.empty()) {
      if (rtfa.paraspaceafter() < 0.05) rtfa.setparaspaceafter(0);
      lastY += rtfa.paraspaceafter();
    }
  } while (!s.empty() && lastY < lz);
  return s;
}
