// Word wrapping of TReportWorks: the line cutter and the wrapped printing
// built on it.

#include "app/report/RptHelpers.h"
#include "app/report/RptWorks.h"

namespace {

// Breaks text into lines of a given width and prints or measures them. cut_line takes one line off
// the front and returns how many characters it used; mts, wrap and getwrappedheight call it, the
// last two repeatedly. wrap places lines downwards until the text or the space up to lz is used up
// and returns what is left, so a caller can go on elsewhere. The public variants differ in the
// Family and Wrap values they pass, and the bp ones add a small note after the text.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Blanks and control characters removed at both ends.
std::u32string trimmed(std::u32string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && s[first] <= U' ') ++first;
  while (last > first && s[last - 1] <= U' ') --last;
  return std::u32string(s.substr(first, last - first));
}

// A full stop between two digits (1.500, 3.5) never ends a line.
bool may_end_line(std::u32string_view s, size_t i) {
  const char32_t c = s[i];
  if (c == U' ' || c == U'!') return true;
  if (c != U'.') return false;
  // "3.5" stays together, but "Nr.5" may break after the stop. At either end of the text there is
  // no digit on both sides, so a break is allowed.
  return i == 0 || i + 1 == s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1]);
}

}  // namespace

// Adds characters until the width is reached, then goes back to the last possible break. With
// characters 1 wide, FUnitX = 1 and width 5, "ab cd ef" reaches 5 at "d", yields "ab" and returns
// 3.
size_t TReportWorks::cut_line(std::u32string_view text, double width, std::u32string& result) {
  std::u32string line;
  std::u32string candidate;
  int line_width = 0;  // device units; a text's width is the sum of its advances
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    line += c;
    line_width += canvas().advance(c);
    if (may_end_line(text, i)) candidate = line;
    bool forced = false;
    if (c == U'\n') {
      forced = true;
      if (i > 0) {
        // The break itself is left out of candidate, here and in the next line, and is skipped
        // further down when next is worked out.
        candidate = line.substr(0, line.size() - 1);
        if (!candidate.empty() && candidate.back() == U'\r') candidate.pop_back();
      } else {
        candidate = line;
      }
    }
    // The rest of the text becomes the line, even if an earlier break was noted.
    if (i + 1 == text.size()) {
      candidate = line;
      forced = true;
    }
    // A line that reaches the width exactly is cut as well, since only a smaller one goes on
    // growing.
    if (!forced && line_width / FUnitX < width) continue;

    // Without a possible break the word is cut where the width was reached. It also keeps
    // candidate from being empty, so at least one character is used per call and the callers'
    // loops come to an end.
    if (candidate.empty()) candidate = line;
    // candidate is always a prefix of text, so its length is also the position after it. Blanks
    // and one line break after it are skipped, or the next line would start with them.
    size_t next = candidate.size();
    while (next < text.size() && text[next] == U' ') ++next;
    if (text.substr(next, 2) == U"\r\n") {
      next += 2;
    } else if (next < text.size() && text[next] == U'\n') {
      ++next;
    }
    // A line consisting only of a break yields one blank instead of an empty string.
    result = (line == U"\r\n" || line == U"\n") ? U" " : trimmed(candidate);
    return next;
  }
  // Reached only with empty text, as the last character always ends a line.
  result.clear();
  return text.size();
}

// s is converted before rest is written, so the same string may be passed for both.
std::string TReportWorks::mts(const std::string& s, std::string& rest, double width) {
  const std::u32string text = report::to_u32(s);
  std::u32string line;
  const size_t next = cut_line(text, width, line);
  rest = report::to_utf8(std::u32string_view(text).substr(next));
  return report::to_utf8(line);
}

std::string TReportWorks::wrap(const std::string& s, double left, double width, double start, double steps,
                               double* lastY, double lz, Family family, Wrap mode) {
  const std::u32string text = report::to_u32(s);
  // Text of blanks only takes up no line and leaves the cursor alone.
  if (trimmed(text).empty()) {
    if (lastY) *lastY = start;
    return std::string();
  }
  size_t from = 0;
  // The limit is tested after each line, so one line is placed even if start already lies at or
  // beyond lz.
  do {
    GoToXY(left, start);
    std::u32string line;
    from += cut_line(std::u32string_view(text).substr(from), width, line);
    if (mode == Wrap::print) Print(report::to_utf8(line));
    // Two lines from start 10 with steps of 5 give lastY 20 in the first family, below the text,
    // and 15 in the second, on its last line.
    if (family == Family::first || from < text.size()) start += steps;
    if (lastY) *lastY = start;
  } while (start < lz && from < text.size());
  return report::to_utf8(std::u32string_view(text).substr(from));
}

std::string TReportWorks::printwrapped(const std::string& s, double left, double width, double start,
                                       double steps, double& lastY, double lz) {
  return wrap(s, left, width, start, steps, &lastY, lz, Family::first, Wrap::print);
}

std::string TReportWorks::newprintwrapped(const std::string& s, double left, double width, double start,
                                          double steps, double& lastY, double lz) {
  return wrap(s, left, width, start, steps, &lastY, lz, Family::second, Wrap::print);
}

std::string TReportWorks::simulateprintwrapped(const std::string& s, double left, double width, double start,
                                               double steps, double lz) {
  return wrap(s, left, width, start, steps, nullptr, lz, Family::first, Wrap::simulate);
}

std::string TReportWorks::newsimulateprintwrapped(const std::string& s, double left, double width,
                                                  double start, double steps, double lz) {
  return wrap(s, left, width, start, steps, nullptr, lz, Family::second, Wrap::simulate);
}

double TReportWorks::getwrappedheight(const std::string& s, double width, double steps) {
  const std::u32string text = report::to_u32(s);
  int lines = 0;
  // Empty text has height 0. Blanks alone count as one line here, unlike in wrap.
  for (size_t from = 0; from < text.size(); ++lines) {
    std::u32string line;
    from += cut_line(std::u32string_view(text).substr(from), width, line);
  }
  return lines * steps;
}

std::string TReportWorks::wrap_with_note(const std::string& s, double left, double width, double start,
                                         double steps, double& lastY, double lz, Family family) {
  // The text has the form main|note|tail. With a single bar the note is empty, and without bars
  // this is an ordinary wrap.
  const size_t first_bar = s.find('|');
  if (first_bar == std::string::npos) {
    return wrap(s, left, width, start, steps, &lastY, lz, family, Wrap::print);
  }
  const size_t second_bar = s.find('|', first_bar + 1);
  const std::string main_text = s.substr(0, first_bar);
  std::string note;
  std::string tail;
  if (second_bar == std::string::npos) {
    tail = s.substr(first_bar + 1);
  } else {
    note = s.substr(first_bar + 1, second_bar - first_bar - 1);
    tail = s.substr(second_bar + 1);
  }
  const int size = GetFontSize();
  const std::string rest = wrap(main_text, left, width, start, steps, &lastY, lz, family, Wrap::print);
  // If the main text does not fit, note and tail are not printed but put back behind the rest, so
  // that the next call can take the string apart again.
  if (!rest.empty()) return rest + "|" + note + "|" + tail;
  const double below = lastY;
  // In the first family lastY lies one step below the last line, so this returns to that line and
  // raises the note by 0.1.
  GotoY(below - steps - 0.1);
  SetFontColor(QColor(0, 128, 0));
  SetFontSize(6);
  Print(note);
  SetFontColor(Qt::black);
  SetFontSize(size);
  GotoY(below);
  Print(tail);
  return std::string();
}

std::string TReportWorks::printwrappedbp(const std::string& s, double left, double width, double start,
                                         double steps, double& lastY, double lz) {
  return wrap_with_note(s, left, width, start, steps, lastY, lz, Family::first);
}

std::string TReportWorks::newprintwrappedbp(const std::string& s, double left, double width, double start,
                                            double steps, double& lastY, double lz) {
  return wrap_with_note(s, left, width, start, steps, lastY, lz, Family::second);
}
