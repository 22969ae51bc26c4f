// One structured rich-text paragraph as an HTML fragment for a mail body:
// inline CSS for the paragraph or list item, one span per run of font, size
// and colour, inline style tags, links, pictures by content id and tabs as
// runs of small blanks. Text is measured, never drawn: no document is
// started, so the component's destination, file and pages stay as they are.

#include <charconv>

#include "app/report/RptHelpers.h"
#include "app/report/RptRichText.h"
#include "app/report/RptWorks.h"
#include "platform/print/PainterCanvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// CSS needs a decimal point, and to_chars writes one whatever the locale: 1.25 becomes 1.250.
std::string fl2str(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return std::string(buffer, result.ptr);
}

// Six upper-case hex digits, red first; a colour index without an entry
// is black.
std::string hexstring(const std::vector<int>& colortable, int index) {
  const int colour = index < static_cast<int>(colortable.size()) ? colortable[index] : 0;
  const char* digits = "0123456789ABCDEF";
  std::string out;
  // Red sits in the lowest byte, so the shifts run upwards: 0xC08040 gives 4080C0.
  for (int shift : {0, 8, 16}) {
    const int byte = (colour >> shift) & 0xFF;
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

std::string escape_attribute(std::string_view url) {
  std::string out;
  // Reads the source once and writes to a separate string, so the ampersand of an inserted entity
  // is not escaped again.
  for (char c : url) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

double text_cm(const print::Font& font, std::string_view text) {
  const int dpi = print::screen_dpi();
  return print::exact_text_width(font, dpi, report::to_u32(text)) / dpi * 2.54;
}

}  // namespace

// The state of one conversion.
class TReportWorks::RtfHtmlConversion {
 public:
  RtfHtmlConversion(TReportWorks& rw, TRTFAktuell& rtfa, int id, const std::string& artstr,
                    const TPictureList& picturelist)
      : rw_(rw), rtfa_(rtfa), id_(id), artstr_(artstr), pictures_(picturelist) {}

  // Meant for one call per object, since the tab lists and the measured position are not reset.
  std::string run(std::string instring, int& geerbt);

 private:
  void opening_and_closing();
  std::string span_transition(std::string_view text);
  void remember();
  // Steps shared by the main pass and link texts; returns the picture
  // number of a "\pic" word, -1 for others. EConvertError when a number
  // does not read, unless quiet_picture for a "\pic" word.
  int evaluate_attributes(std::string_view w, bool quiet_picture);
  void auswerten(std::string_view w);
  void flush();
  void tab();
  std::string bildeinfuegen(int p) const;
  std::string link(std::string_view w);
  std::string linknameauswerten(std::string_view text);

  // Held by reference: changes to rtfa_ reach the caller, and the id string and picture list must
  // outlive the conversion.
  TReportWorks& rw_;
  TRTFAktuell& rtfa_;
  const int id_;
  const std::string& artstr_;
  const TPictureList& pictures_;

  // The paragraph's end tags are settled together with its opening but appended only after the
  // last span is closed.
  std::string result_, closing_;
  // These start values differ from ordinary formatting, so the first transition opens a span.
  int prev_font_ = 255, prev_size_ = 255, prev_color_ = 255;
  int prev_style_ = 8;  // a set none of the running styles equals
  int prev_subsuper_ = 3;
  // The span opened last; tab() stores a copy so that its formatting can resume after the small
  // blanks.
  std::string span_tag_;
  // Font whose replacement table applies to the text. It can name a symbol font while rtfa_ still
  // holds the text font used for spans.
  std::string font_name_;
  // The same stretch of text twice: plain for measuring, and with HTML replacements for output.
  // Both are emptied together.
  std::string plain_run_, html_run_;
  // Centimetres of text and tabs written so far, from which tab() finds the next stop.
  double x_ = 0;
  // One entry per tab marker in result_, in the same order; leerzeichenfuertabs pairs them by
  // position.
  std::vector<std::string> tabs_, tabspans_;
};

// Has to run before a word changes rtfa_, because span_transition writes only the difference
// between this copy and the current state.
void TReportWorks::RtfHtmlConversion::remember() {
  prev_font_ = rtfa_.charfont();
  prev_size_ = rtfa_.charsize();
  prev_color_ = rtfa_.charcolor();
  prev_style_ = rtfa_.charstyle();
  prev_subsuper_ = rtfa_.charsubsuper();
}

// Picks the paragraph or list tags and starts result_ with them. The list itself is opened by its
// first item and closed by its last, so the items of one list have to be converted and joined in
// order.
void TReportWorks::RtfHtmlConversion::opening_and_closing() {
  // The 0.7 is taken off for list items only; plain paragraphs use the full indent further down.
  // Line spacing rules 0, 1 and 2 become 1.000, 1.500 and 2.000.
  const std::string L = fl2str(rtfa_.paraleftindent() - 0.7), R = fl2str(rtfa_.pararightindent()),
                    SB = fl2str(rtfa_.paraspacebefore()), SA = fl2str(rtfa_.paraspaceafter()),
                    H = fl2str((rtfa_.paralinespacingrule() + 2) / 2.0), S = IntToStr(rtfa_.charsize()),
                    F = rw_.fonttable.Get(rtfa_.charfont());
  const int number = rtfa_.paranumberingnumber();
  const int alignment = rtfa_.paraalignment();
  // Number 1 opens a list, and 128 or anything from 130 on closes it. 129 does both, as the only
  // item, and has its own branch below.
  const bool last_item = number == 128 || number >= 130;
  const std::string li = "<LI style=\"margin-left:" + L + "cm; margin-right:" + R +
                         "cm; margin-top:0cm; margin-bottom:0cm; " + (last_item && alignment == 0 ? " " : "") +
                         "padding-top:" + SB + "cm; padding-bottom:" + SA +
                         "cm\"><P style=\"text-align:left; margin-top:0cm; margin-bottom:0cm; padding-top:0cm; "
                         "paddingbottom:0cm; line-height:" +
                         H + "\">";
  const std::string list_style = "pt; color:#000000; font-family:'" + F + "'\">";
  std::string opening;
  switch (rtfa_.paranumbering()) {
    case 0: {
      const char* align[] = {"left", "center", "right", "justify"};
      if (alignment <= 3) {
        opening = std::string("<P style=\"text-align:") + align[alignment] +
                  "; margin-top:0cm; padding-bottom:0cm; padding-top:" + SB + "cm; margin-bottom:" + SA +
                  "cm; line-height:" + H +
                  (rtfa_.paraleftindent() != 0 ? "; margin-left:" + fl2str(rtfa_.paraleftindent()) + "cm" : "") +
                  (rtfa_.pararightindent() != 0 ? "; margin-right:" + fl2str(rtfa_.pararightindent()) + "cm" : "") +
                  "\">";
      }
      closing_ = "</P>";
      break;
    }
    case 1:
    case 2: {
      const bool numbered = rtfa_.paranumbering() == 2;
      const std::string list_open = (numbered ? "<OL style=\"margin-left:-0.3cm; font-size:"
                                              : "<UL style=\"margin-left:-0.4cm; font-size:") +
                                    S + list_style + li;
      const std::string list_close = numbered ? "</OL>" : "</UL>";
      if (number == 1) {
        opening = list_open;
        closing_ = "</LI>";
      } else if (number == 129) {
        opening = list_open;
        closing_ = "</LI>" + list_close;
      } else if (last_item) {
        opening = li;
        closing_ = "</LI>" + list_close;
      } else {
        opening = li;
        closing_ = "</P></LI>";
      }
      if (alignment > 3) opening.clear();
      break;
    }
    default:
      break;
  }
  result_ = opening;
}

// Returns the tags that lead from the remembered formatting to the current one and changes
// neither, so a second call without remember() in between would write them again. The text passed
// in is only searched for an earlier span.
std::string TReportWorks::RtfHtmlConversion::span_transition(std::string_view text) {
  std::string out;
  if (rtfa_.charfont() != prev_font_ || rtfa_.charsize() != prev_size_ || rtfa_.charcolor() != prev_color_) {
    // An earlier span is closed first, so spans follow one another and do not nest. The
    // paragraph's first span finds none to close.
    if (text.find("<span") != std::string_view::npos) out += "</span>";
    span_tag_ = "<span style=\"font-size:" + IntToStr(rtfa_.charsize()) + "pt; color:#" +
                hexstring(rw_.colortable, rtfa_.charcolor()) + "; font-family:'" + rw_.fonttable.Get(rtfa_.charfont()) +
                "'\">";
    out += span_tag_;
  }
  const int style = rtfa_.charstyle();
  if (style != prev_style_) {
    const std::pair<int, const char*> tags[] = {
        {TRTFAktuell::kBold, "b"}, {TRTFAktuell::kItalic, "i"}, {TRTFAktuell::kUnderline, "u"}};
    // A style word switches at most one bit, so one tag is enough for it.
    for (const auto& [bit, tag] : tags) {
      const bool was = prev_style_ & bit, is = style & bit;
      if (was != is) {
        out += std::string(is ? "<" : "</") + tag + ">";
        break;
      }
    }
  }
  const int now = rtfa_.charsubsuper();
  if (now != prev_subsuper_) {
    // Subscript and superscript exclude each other: going from 1 to 2 closes the one before
    // opening the other.
    if (prev_subsuper_ == 0) out += now == 1 ? "<sub>" : "<sup>";
    if (prev_subsuper_ == 1) out += now == 2 ? "</sub><sup>" : "</sub>";
    if (prev_subsuper_ == 2) out += now == 1 ? "</sup><sub>" : "</sup>";
  }
  return out;
}

// Applies one control word to rtfa_ after saving the old state. Words it does not know leave the
// formatting alone, and the caller decides whether the change becomes tags.
int TReportWorks::RtfHtmlConversion::evaluate_attributes(std::string_view w, bool quiet_picture) {
  remember();
  rtfa_.setcharstyle(rtf::apply_style_word(rtfa_.charstyle(), w));
  // Must be tested before the plain font word, which is a prefix of it. Sizes come in half points,
  // so \fs24 sets 12.
  if (w.starts_with("\\fs")) {
    rtfa_.setcharsize(static_cast<uint8_t>(StrToInt(w.substr(3)) / 2));
  } else if (w.starts_with("\\f")) {
    const int n = StrToInt(w.substr(2));
    font_name_ = rw_.fonttable.Get(n);
    // A symbol font only selects the replacement table; spans keep the font.
    const bool symbol = font_name_.find("Wingdings") != std::string::npos ||
                        font_name_.find("Webdings") != std::string::npos ||
                        font_name_.find("Symbol") != std::string::npos;
    if (!symbol) rtfa_.setcharfont(static_cast<uint8_t>(n));
  }
  // Colour words count from 1 and the table from 0. \cf0 wraps to 255, which hexstring turns into
  // black unless the table reaches that far.
  if (w.starts_with("\\cf")) rtfa_.setcharcolor(static_cast<uint8_t>(StrToInt(w.substr(3)) - 1));
  if (w == "\\sub") rtfa_.setcharsubsuper(1);
  if (w == "\\super") rtfa_.setcharsubsuper(2);
  if (w == "\\nosupersub") rtfa_.setcharsubsuper(0);
  if (!w.starts_with("\\pic")) return -1;
  if (!quiet_picture) return StrToInt(w.substr(4));
  int n = -1;
  return TryStrToInt(w.substr(4), n) && n >= 0 ? n : -1;
}

void TReportWorks::RtfHtmlConversion::auswerten(std::string_view w) {
  // Comes first because it saves the old formatting that the transition below compares with. A
  // picture waits in html_run_ so that it lands behind those tags.
  const int picture = evaluate_attributes(w, false);
  if (w.starts_with("\\href")) result_ += link(w);
  result_ += span_transition(result_);
  if (picture >= 0) html_run_ += bildeinfuegen(picture);
}

std::string TReportWorks::RtfHtmlConversion::bildeinfuegen(int p) const {
  // Scales the width in centimetres to the pixels of a full HTML line. Only a width is written, so
  // the viewer keeps the proportions; picwidth throws for a number outside the list.
  const double w = rtf::picwidth(pictures_, p);
  const int64_t pixels = Round(w / rtf::kHtmlLineWidth * rtf::kHtmlLinePixels);
  return "<img width=\"" + IntToStr(pixels) + "\" src=\"cid:pic_" + artstr_ + IntToStr(id_) + "_" + IntToStr(p) +
         ".jpg\"/>";
}

std::string TReportWorks::RtfHtmlConversion::link(std::string_view w) {
  // "\href{url;text}": the braces hold the word together across blanks.
  const std::string_view inner = w.size() >= 7 ? w.substr(6, w.size() - 7) : std::string_view();
  // Prefix and closing brace take 7 characters, so \href{a;b} leaves a;b. Without a semicolon
  // everything is address and the link text is empty.
  const size_t semicolon = inner.find(';');
  const std::string_view url = inner.substr(0, semicolon);
  const std::string_view name = semicolon == std::string_view::npos ? std::string_view() : inner.substr(semicolon + 1);
  return "<a href=\"" + escape_attribute(url) + "\">" + linknameauswerten(name) + "</a>";
}

// Turns the link text into HTML with the same word and escape rules as run(). Format words in it
// still change rtfa_ and the replacement table, so their effect lasts beyond the link, and a tab
// word adds nothing.
std::string TReportWorks::RtfHtmlConversion::linknameauswerten(std::string_view text) {
  std::string out, run, word;
  bool in_word = false, escaped = false;
  auto evaluate = [&] {
    const int picture = evaluate_attributes(word, true);
    // The transition text is dropped: formatting inside a link adds no tag.
    if (picture >= 0 && span_transition(result_).empty()) run += bildeinfuegen(picture);
    word.clear();
    in_word = false;
  };
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    const char32_t c = rtl::utf8_next(text, pos);
    const std::string_view ch = text.substr(at, pos - at);
    if (in_word) {
      if (c == ' ') {
        evaluate();
      } else if (c == '\\') {
        evaluate();
        in_word = true;
        word = "\\";
      } else if (c >= 0x80) {
        evaluate();
        run += rtf::htmlersatz(font_name_, ch);
      } else {
        word += ch;
      }
      continue;
    }
    if (c == '\\' && escaped) {
      escaped = false;
      run += '\\';
    } else if (c == '\\') {
      // Looks one character ahead: an escaped backslash or brace is text, anything else begins a
      // word.
      if (pos < text.size() && (text[pos] == '\\' || text[pos] == '{' || text[pos] == '}')) {
        escaped = true;
      } else {
        in_word = true;
        word = "\\";
        out += run;
        run.clear();
      }
    } else if (c == '{' || c == '}') {
      if (escaped) run += ch;
      escaped = false;
    } else {
      run += rtf::htmlersatz(font_name_, ch);
    }
  }
  if (in_word) evaluate();
  return out + run;
}

// Moves the collected text to result_. It runs when a word begins, before that word can change the
// font, so the width is measured in the font the text was written in.
void TReportWorks::RtfHtmlConversion::flush() {
  if (html_run_.empty()) return;
  const print::Font font{rw_.fonttable.Get(rtfa_.charfont()), rtfa_.charsize(), Qt::black, rtfa_.charstyle()};
  x_ += text_cm(font, plain_run_);
  result_ += rtf::htmlleerzeichen(html_run_);
  plain_run_.clear();
  html_run_.clear();
}

// Leaves a marker in result_ and records how many small blanks reach the next tab stop; the marker
// is filled in once the whole paragraph is done.
void TReportWorks::RtfHtmlConversion::tab() {
  while (x_ >= rtf::kHtmlLineWidth) x_ -= rtf::kHtmlLineWidth;
  // With a pitch of 1 cm, position 2.3 would give n 2 and 0.7 left to fill.
  const int n = static_cast<int>(x_ / rtf::kTabPitch);
  double w = rtf::kTabPitch - (x_ - n * rtf::kTabPitch);
  // Has to match the font and size that leerzeichenfuertabs writes into its spans, or the measured
  // count would no longer fit.
  const print::Font small{"Arial", 4, Qt::black, 0};
  const double blank = text_cm(small, " ");
  std::string blanks = " ";
  while (text_cm(small, blanks) < w + blank / 2) blanks += ' ';
  // The position advances by the real width of the blanks, not the wanted one: 0.7 to fill with
  // blanks of 0.1 takes 8 of them, so 0.8 is added.
  w = text_cm(small, blanks);
  tabs_.push_back(IntToStr(static_cast<int64_t>(blanks.size())));
  tabspans_.push_back(span_tag_);
  // A picture just before the tab stands in front of its marker.
  result_ += html_run_;
  result_ += rtf::kTabMarker;
  x_ += w;
  plain_run_.clear();
  html_run_.clear();
}

// Converts the paragraph in one pass over its characters, sending text to the two runs and control
// words to auswerten() or tab(), then mends the collected HTML as a whole.
std::string TReportWorks::RtfHtmlConversion::run(std::string instring, int& geerbt) {
  if (!instring.empty()) {
    instring = StringReplace(instring, rtf::kLeftOut, "", rfReplaceAll);
    // Text that holds only blanks gives no HTML at all and leaves geerbt as it was, whereas an
    // empty string goes on to become an empty paragraph.
    if (Trim(instring).empty()) return std::string();
  }
  instring = TrimLeft(instring);
  font_name_ = rw_.fonttable.Get(rtfa_.charfont());
  // Spacing under 0.05 is raised to 0.1 in the caller's object, and before the opening tag is
  // built, as that reads it.
  if (rtfa_.paraspacebefore() < 0.05) rtfa_.setparaspacebefore(0.1);
  if (rtfa_.paraspaceafter() < 0.05) rtfa_.setparaspaceafter(0.1);
  opening_and_closing();
  if (geerbt > 0) geerbt = 0;
  result_ += span_transition(result_);

  bool in_word = false, escaped = false;
  int depth = 0;
  std::string word;
  for (size_t pos = 0; pos < instring.size();) {
    const size_t at = pos;
    const char32_t c = rtl::utf8_next(instring, pos);
    const std::string_view ch = std::string_view(instring).substr(at, pos - at);
    if (!in_word) {
      // Must be tested before the next branch, or the second backslash of an escaped pair would
      // begin a word.
      if (c == '\\' && escaped) {
        escaped = false;
        plain_run_ += '\\';
        html_run_ += '\\';
      } else if (c == '\\') {
        if (pos < instring.size() && (instring[pos] == '\\' || instring[pos] == '{' || instring[pos] == '}')) {
          escaped = true;
        } else {
          in_word = true;
          word = "\\";
          flush();
        }
      } else if (c == '{' || c == '}') {
        if (escaped) {
          plain_run_ += ch;
          html_run_ += ch;
        }
        escaped = false;
      } else {
        plain_run_ += ch;
        html_run_ += rtf::htmlersatz(font_name_, ch);
      }
      continue;
    }
    // Inside braces a blank, backslash or non-ASCII character belongs to the word, which holds a
    // link's address and text together until the outer brace closes.
    if (depth != 0 && (c == ' ' || c == '\\' || c >= 0x80)) {
      word += ch;
    } else if (c == '{') {
      ++depth;
      word += ch;
    } else if (c == '}') {
      --depth;
      word += ch;
      if (depth == 0) {
        in_word = false;
        auswerten(word);
        word.clear();
      }
    } else if (c == ' ') {
      in_word = false;
      // The blank that ends a word is its delimiter and is not written out.
      word == "\\tab" ? tab() : auswerten(word);
      word.clear();
    } else if (c == '\\') {
      // A backslash ends one word and begins the next, so in_word stays set.
      word == "\\tab" ? tab() : auswerten(word);
      word = "\\";
    } else if (c >= 0x80) {
      // Words are plain ASCII, so any other character ends the word and is itself text.
      in_word = false;
      auswerten(word);
      word.clear();
      plain_run_ += ch;
      html_run_ += rtf::htmlersatz(font_name_, ch);
    } else {
      word += ch;
    }
  }

  // One blank counts as content, so entferneleerespan keeps the span of an empty paragraph.
  if (instring.empty()) html_run_ = " ";
  // A last word without a delimiter still takes effect, but a tab at the very end is dropped.
  if (in_word && word != "\\tab") auswerten(word);
  result_ += html_run_;
  // The caller learns which inline tags were still open. Bold and italic together give 6, and the
  // loop below closes italic and then bold.
  geerbt = rtf::checkps(result_);
  const std::pair<int, const char*> open_tags[] = {{1, "</u>"}, {2, "</i>"}, {4, "</b>"}, {8, "</sup>"}, {16, "</sub>"}};
  for (const auto& [bit, tag] : open_tags) {
    if (geerbt & bit) result_ += tag;
  }
  // Longest pattern first: were the bare carriage return replaced first, the blanks around it
  // would stay.
  result_ = StringReplace(result_, " \r ", "<br>", rfReplaceAll);
  result_ = StringReplace(result_, " \r", "<br>", rfReplaceAll);
  result_ = StringReplace(result_, "\r", "<br>", rfReplaceAll);
  result_ = rtf::linkeinsetzen(result_);
  // The last span is closed before the passes run, because entferneleerespan stops at a span
  // without an end.
  std::string html = result_ + "</span>" + closing_;
  html = rtf::entferneleerespan(html);
  // The markers must still be there for this pass, so it comes before they are filled; the span
  // pass comes last because filling them adds spans.
  html = rtf::schliesservortabsetzen(html);
  html = rtf::leerzeichenfuertabs(html, tabs_, tabspans_);
  return rtf::schliesservorspansetzen(html);
}

std::string TReportWorks::RtfToHtml(int id, const std::string& instring, TRTFAktuell& rtfa, const std::string& artstr,
                                    int& geerbt, const TPictureList& picturelist) {
  // A fresh object per paragraph resets positions and tabs, while character formatting carries on
  // through rtfa.
  RtfHtmlConversion conversion(*this, rtfa, id, artstr, picturelist);
  return conversion.run(instring, geerbt);
}

double TReportWorks::getrtfheight(const std::string& s, double width, double steps) {
  // Text without the rich-text mark is left to getwrappedheight; otherwise newmts takes off a line
  // at a time, so three lines at steps of 0.5 give 1.5.
  if (s.find("\\rtf") == std::string::npos) return getwrappedheight(s, width, steps);
  double height = 0;
  std::string text = s;
  while (!text.empty()) {
    std::string rest;
    newmts(text, rest, width);
    height += steps;
    // A line always takes at least one character.
    if (rest.size() >= text.size()) break;
    text = rest;
  }
  return height;
}
