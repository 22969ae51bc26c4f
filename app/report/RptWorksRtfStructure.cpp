// Splitting a rich-text document into paragraphs: font and colour tables
// from its header, and per paragraph its text, closed so that it can be
// printed on its own, and the attributes in force at its start.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>

#include "app/report/RptRichText.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// Turns a rich-text document into a list of paragraphs that can each be printed alone. The text is
// first normalised and given a header if it has none, and the header fills the font and colour
// tables. A first loop then splits the body, puts the attributes in force before each paragraph in
// front of it and closes its styles; a second loop reads the paragraph attributes into the P and C
// members and appends the result. Those members keep their values from one paragraph to the next,
// so the order of the steps matters. Both loops find control words through the same scanner.
constexpr double kCmPerTwip = 2.54 / 1440;
// Limit in cm for each indent, and for left and right together.
constexpr double kMaxIndent = 12;

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  s = StringReplace(s, from, to, rfReplaceAll);
}

void replace_first(std::string& s, std::string_view from, std::string_view to) {
  const size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Any other character counts as 0, so a malformed escape is still consumed.
int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return 0;
}

// "\'xx" escapes become the Windows-1252 character of byte xx. A character
// made this way can start a new escape with what follows, so the search
// goes on one character before it.
std::string eliminateuc(std::string s) {
  // For example "\'5c'41" first becomes "\'41", because 5c is the backslash, and then "A".
  for (size_t at = s.find("\\'"); at != std::string::npos; at = s.find("\\'", at == 0 ? 0 : at - 1)) {
    size_t pos = at + 2;
    int value = 0;
    // Two digits give at most 255, which fits one byte: "e4" is 14 * 16 + 4 = 228. At the end of
    // the text fewer digits are taken.
    for (int digit = 0; digit < 2 && pos < s.size(); ++digit) value = value * 16 + hex_digit(rtl::utf8_next(s, pos));
    s.replace(at, pos - at, rtl::cp1252_to_utf8(std::string(1, static_cast<char>(value))));
  }
  return s;
}

// Removes "{\*…}" groups through their matching brace (to the end when one
// does not close).
std::string eliminatestern(std::string s) {
  // The search goes on at the same offset, since the text after the erased group has moved there.
  for (size_t at = s.find("{\\*"); at != std::string::npos; at = s.find("{\\*", at)) {
    int depth = 0;
    size_t end = at;
    for (; end < s.size(); ++end) {
      if (s[end] == '{') ++depth;
      if (s[end] == '}' && --depth == 0) break;
    }
    s.erase(at, end < s.size() ? end + 1 - at : std::string::npos);
  }
  return s;
}

// The empty first entry before the ";" is skipped, so index 0 is the colour of "\cf1"; this is why
// readers of "\cf" subtract 1.
std::vector<int> color_table(std::string_view header) {
  std::vector<int> table;
  const size_t at = header.find("{\\colortbl ;");
  if (at == std::string_view::npos) return table;
  std::string word, number;
  int red = 0, green = 0;
  for (char c : header.substr(at + 12)) {
    if (c == '}') break;
    if (c == '\\') {
      // A number is complete only when the next backslash arrives, so red and green are stored
      // here and blue at the semicolon.
      if (word == "\\red") red = StrToIntDef(number, 0);
      if (word == "\\green") green = StrToIntDef(number, 0);
      number.clear();
      word = "\\";
    } else if (c >= 'a' && c <= 'z') {
      word += c;
    } else if (c >= '0' && c <= '9') {
      number += c;
    } else if (c == ';') {
      const int blue = StrToIntDef(number, 0);
      // Red is the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
      table.push_back((red & 0xFF) + (green & 0xFF) * 256 + (blue & 0xFF) * 65536);
      number.clear();
    }
  }
  return table;
}

// Printing looks fonts up by position using the number of the "\f" word, so the order of the
// entries must be kept.
void font_table(std::string_view header, TStringList& fonts) {
  const size_t at = header.find("{\\fonttbl");
  if (at != std::string_view::npos) {
    const size_t end = header.find("}}", at);
    const std::string_view part =
        header.substr(at + 9, end == std::string_view::npos ? std::string_view::npos : end + 2 - (at + 9));
    std::string collected;
    for (char c : part) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (c == ';') {
        if (!collected.empty()) {
          // Backslashes and braces were not collected: "{\f0 Arial;" has become "f0 Arial", and
          // the name starts after the first blank.
          const size_t blank = collected.find(' ');
          fonts.Add(Trim(blank == std::string::npos ? collected : collected.substr(blank + 1)));
        }
        collected.clear();
      } else if (c == '}') {
        collected.clear();
      } else if (c == ' ' || std::isalnum(b) || b >= 0x80) {
        collected += c;
      }
    }
  }
  // The list is never empty, so font 0 can be looked up.
  if (fonts.Count() == 0) fonts.Add("Arial");
}

// The control words and plain characters of rich text. Outside a word, a
// backslash before a backslash or brace escapes it; inside a word a blank
// ends it, a backslash ends it and starts the next, a character from code
// 128 on ends it and is plain text.
struct Scan {
  // `end` lies after the blank that ends the word, or at the character that ends it otherwise.
  std::function<void(std::string_view word, size_t end)> on_word;
  // Byte range of one character, or of both bytes of an escape pair.
  std::function<void(size_t begin, size_t end)> on_plain;
};

// Inside a word everything but a blank, a backslash or a character from code 128 on extends it,
// braces included. Outside a word an unescaped brace is reported as plain, so callers that do not
// want a group as text must take it out first.
void scan_rtf(std::string_view p, const Scan& scan) {
  bool in_word = false;
  size_t word_start = 0;
  for (size_t pos = 0; pos < p.size();) {
    const size_t at = pos;
    const char32_t c = rtl::utf8_next(p, pos);
    if (in_word) {
      if (c == ' ' || c == '\\' || c >= 0x80) {
        scan.on_word(p.substr(word_start, at - word_start), c == ' ' ? pos : at);
        in_word = false;
      }
      if (c == '\\') {
        in_word = true;
        word_start = at;
      } else if (c >= 0x80) {
        scan.on_plain(at, pos);
      }
      continue;
    }
    if (c == '\\') {
      if (pos < p.size() && (p[pos] == '\\' || p[pos] == '{' || p[pos] == '}')) {
        scan.on_plain(at, pos + 1);
        ++pos;
      } else {
        in_word = true;
        word_start = at;
      }
      continue;
    }
    scan.on_plain(at, pos);
  }
  if (in_word) scan.on_word(p.substr(word_start), p.size());
}

// The number of a control word after its prefix; EConvertError when the
// rest is no integer.
int word_number(std::string_view word, size_t prefix) { return StrToInt(word.substr(prefix)); }

// "\f1" selects a font, while "\fs20" is a size and "\fi-360" an indent.
bool is_font_word(std::string_view w) {
  return w.starts_with("\\f") && !w.starts_with("\\fs") && !w.starts_with("\\fi");
}

// Running character attributes while a document is split.
struct Tcharattr {
  int fontname = 0;
  // Index into the colour table, one less than the number in "\cf"; "\cf0" gives -1.
  int FontColor = 0;
  // Whole points, half of the "\fs" number; an odd half point is dropped.
  int fontsize = 0;
  int fontstyle = 0;  // italic 1, underline 2, bold 4, superscript 8, subscript 16
};

// Carries the running attributes over one paragraph; for each of them the last word wins. The list
// mark group is cut out first, as its font words concern only the mark.
void setaktcharattr(std::string_view text, Tcharattr& a) {
  std::string p(text);
  const size_t group = p.find("{\\pntext");
  const size_t close = group == std::string::npos ? std::string::npos : p.find('}', group);
  if (close != std::string::npos) {
    // The blank keeps the word before the group apart from the text after it: "\f0{\pntext
    // 1.}Text" becomes "\f0 Text". Without it "\f0Text" would be read as one word, whose number
    // does not convert.
    const bool backslash_follows = close + 1 < p.size() && p[close + 1] == '\\';
    p.replace(group, close + 1 - group, backslash_follows ? "" : " ");
  }
  auto flag = [&](int bit, bool on) { a.fontstyle = on ? (a.fontstyle | bit) : (a.fontstyle & ~bit); };
  scan_rtf(p, {[&](std::string_view w, size_t) {
                 if (w == "\\ul") flag(2, true);
                 if (w == "\\ulnone" || w == "\\ul0") flag(2, false);
                 if (w == "\\b") flag(4, true);
                 if (w == "\\b0") flag(4, false);
                 if (w == "\\i") flag(1, true);
                 if (w == "\\i0") flag(1, false);
                 if (w == "\\sub") flag(16, true);
                 if (w == "\\super") flag(8, true);
                 if (w == "\\nosupersub") a.fontstyle &= ~(8 | 16);
                 if (w.starts_with("\\fs")) a.fontsize = word_number(w, 3) / 2;
                 if (is_font_word(w)) a.fontname = word_number(w, 2);
                 if (w.starts_with("\\cf")) a.FontColor = word_number(w, 3) - 1;
               },
               [](size_t, size_t) {}});
}

// Removes every occurrence of `word` (any case), first with a following
// blank, then without.
void remove_word(std::string& p, std::string_view word) {
  // The form with the blank goes first, because that blank only ends the word and would otherwise
  // stay as text.
  p = StringReplace(p, std::string(word) + " ", "", rfReplaceAll | rfIgnoreCase);
  p = StringReplace(p, word, "", rfReplaceAll | rfIgnoreCase);
}

// Character attributes that closing a paragraph reports.
struct CloseState {
  // References, so that abschalten writes straight into the report's members or into a variable
  // whose value is dropped.
  uint8_t& Cfont;
  uint8_t& Csize;
  uint8_t& Ccolor;
  uint16_t& Pmaxfontsize;
};

// Closes a paragraph: the control words after its last plain character move
// to the next paragraph (q), and the styles still on are switched off.
std::string abschalten(std::string p, std::string& q, const CloseState& st) {
  // The words carried over from the paragraph before need a blank behind them unless a backslash
  // ends them.
  if (p.starts_with('\\')) {
    p = q + p;
  } else if (!q.empty()) {
    p = q + " " + p;
  }
  // A group inside the paragraph is left out of the scan and put back.
  std::string group;
  size_t group_at = std::string::npos;
  bool joined = false;
  // The plain search for braces below cannot tell escaped ones from those of a group, so such text
  // is left as it is.
  if (!contains(p, "\\{") && !contains(p, "\\}")) {
    const size_t open = p.find('{');
    const size_t close = open == std::string::npos ? std::string::npos : p.find('}', open);
    if (open != std::string::npos && open >= 1 && close != std::string::npos) {
      group = p.substr(open, close + 1 - open);
      std::string rest = p.substr(close + 1);
      // Without a blank the word before the group would run into the text behind it; the blank is
      // taken out again when the group returns.
      joined = !(rest.starts_with('\\') || rest.starts_with(' '));
      p = p.substr(0, open) + (joined ? " " : "") + rest;
      group_at = open;
    }
  }
  // Disguised as plain text, a tab or picture at the end counts as content and stays in this
  // paragraph. The blank in front ends any word before it.
  p = StringReplace(p, "\\tab", " |tab", rfReplaceAll | rfIgnoreCase);
  p = StringReplace(p, "\\pic", " |pic", rfReplaceAll | rfIgnoreCase);

  bool plain = false, fs_seen = false;
  size_t plain_end = 0;
  // States: underline, bold, italic, sub/superscript; and as they were at
  // the last plain character.
  bool on[4] = {}, at_plain[4] = {};
  size_t q_start = 0;
  scan_rtf(p, {[&](std::string_view w, size_t) {
                 if (w == "\\ul") on[0] = true;
                 if (w == "\\ul0" || w == "\\ulnone") on[0] = false;
                 if (w == "\\b") on[1] = true;
                 if (w == "\\b0") on[1] = false;
                 if (w == "\\i") on[2] = true;
                 if (w == "\\i0") on[2] = false;
                 if (w == "\\sub" || w == "\\super") on[3] = true;
                 if (w == "\\nosupersub") on[3] = false;
                 if (w.starts_with("\\fs")) {
                   const int size = word_number(w, 3) / 2;
                   // Only words before the first plain character describe the start of the
                   // paragraph.
                   if (!plain) st.Csize = static_cast<uint8_t>(size);
                   // The first size before any text replaces the old maximum; later sizes can only
                   // raise it.
                   if (!plain && !fs_seen) {
                     st.Pmaxfontsize = static_cast<uint16_t>(size);
                   } else if (size > st.Pmaxfontsize) {
                     st.Pmaxfontsize = static_cast<uint16_t>(size);
                   }
                   fs_seen = true;
                 } else if (!plain && is_font_word(w)) {
                   st.Cfont = static_cast<uint8_t>(word_number(w, 2));
                 } else if (!plain && w.starts_with("\\cf")) {
                   st.Ccolor = static_cast<uint8_t>(word_number(w, 3) - 1);
                 }
               },
               [&](size_t, size_t end) {
                 plain = true;
                 plain_end = end;
                 q_start = end;
                 // Styles switched after the last plain character belong to the next paragraph, so
                 // the state is saved here for the closing words.
                 std::copy(on, on + 4, at_plain);
               }});
  // Without any plain character this is the whole text, so all its words pass on to the next
  // paragraph.
  const std::string tail = p.substr(q_start);
  q = TrimRight(tail.find('\\') == std::string::npos ? std::string() : TrimLeft(tail));
  if (plain) {
    p.erase(plain_end);
    p = StringReplace(p, " |tab", "\\tab", rfReplaceAll);
    p = StringReplace(p, " |pic", "\\pic", rfReplaceAll);
    const char* closing[] = {"\\ulnone", "\\b0", "\\i0", "\\nosupersub"};
    // For "\b Text\b0\i" the text is cut after "Text" and gets "\b0" because bold was on there,
    // while "\b0\i" goes into q.
    for (int k = 0; k < 4; ++k) {
      if (at_plain[k]) p += closing[k];
    }
  } else {
    // Longer words come before their prefixes: removing "\b" first would leave the 0 of "\b0" as
    // text.
    for (std::string_view w : {"\\b0", "\\ul0", "\\ulnone", "\\i0", "\\nosupersub", "\\b", "\\i", "\\ul", "\\sub",
                               "\\super"}) {
      remove_word(p, w);
    }
  }
  if (group_at != std::string::npos) {
    if (joined && group_at < p.size() && p[group_at] == ' ') p.erase(group_at, 1);
    // Back to its old offset, or to the end if the text has become shorter than that.
    p.insert(std::min(group_at, p.size()), group);
  }
  return p;
}

// True when the text before `at` ends in a control word, which a blank
// after a removed word must go on ending.
bool after_control_word(std::string_view p, size_t at) {
  // In "\f0\pard Text" the text before "\pard" ends in the word "f0". In "\b Text\pard" the part
  // after the last backslash holds a blank, so it is no word.
  const size_t slash = p.rfind('\\', at == 0 ? 0 : at - 1);
  if (at == 0 || slash == std::string_view::npos) return false;
  const std::string_view word = p.substr(slash + 1, at - slash - 1);
  return !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// Removes every "\pard" with the blank that ends it, unless that blank
// would then end the control word before it.
void remove_pard(std::string& p) {
  for (size_t at = p.find("\\pard"); at != std::string::npos; at = p.find("\\pard", at)) {
    const bool blank = at + 5 < p.size() && p[at + 5] == ' ';
    // "\f0\pard Text" keeps its blank and becomes "\f0 Text"; after plain text the blank is
    // removed too.
    p.erase(at, blank && !after_control_word(p, at) ? 6 : 5);
  }
}

// Digits (and a leading "-" where allowed) right after the first `word`;
// the word and its digits are removed. False when the word is absent.
bool take_word(std::string& p, std::string_view word, bool sign, std::string& digits) {
  // Finds the word as a plain substring and leaves a blank behind it in place, so "\f0\ql Text"
  // becomes "\f0 Text".
  const size_t at = p.find(word);
  if (at == std::string::npos) return false;
  size_t end = at + word.size();
  if (sign && end < p.size() && p[end] == '-') ++end;
  while (end < p.size() && p[end] >= '0' && p[end] <= '9') ++end;
  digits = p.substr(at + word.size(), end - at - word.size());
  p.erase(at, end - at);
  return true;
}

// False for an empty string and for a lone "-".
bool has_digit(std::string_view digits) { return digits.find_first_of("0123456789") != std::string_view::npos; }

// Picture numbers of the "\pic" words of p.
std::vector<int> picture_numbers(std::string_view p) {
  // A "\pic" without digits, or with digits that do not convert, is passed over.
  std::vector<int> numbers;
  for (size_t at = p.find("\\pic"); at != std::string_view::npos; at = p.find("\\pic", at + 4)) {
    size_t end = at + 4;
    while (end < p.size() && p[end] >= '0' && p[end] <= '9') ++end;
    int n = 0;
    if (end > at + 4 && TryStrToInt(p.substr(at + 4, end - at - 4), n)) numbers.push_back(n);
  }
  return numbers;
}

}  // namespace

// Appends to the caller's list and refills both tables. Text handed in here should already have
// its pictures replaced by "\pic" places that match picturelist, since their heights set the font
// size a line must allow for.
void TReportWorks::strukturierertf(const std::string& document, TRtfParagraphs& paragraphen, int ziel,
                                   const TPictureList& picturelist) {
  colortable.clear();
  fonttable.Clear();
  std::string s = eliminateuc(document);
  // The double line end comes first so that it leaves one blank instead of two. The blank left
  // after a "\par" is also what the split below looks for.
  replace_all(s, "\r\n\r\n", " ");
  replace_all(s, "\r\n", " ");
  // Longest form first, so that the blanks around the word go with it. The carriage return left
  // here is the forced line break that printing looks for.
  for (std::string_view line : {" \\line ", " \\line", "\\line ", "\\line"}) replace_all(s, line, "\r");
  replace_first(s, "\\lang1031", "");
  replace_first(s, "\\viewkind4\\", "\\");
  replace_first(s, "iewkind4\\", "\\");
  replace_first(s, "iewkind4", "");
  for (std::string_view word : {"\\fnil", "\\fcharset0", "\\fcharset1", "\\fcharset2", "\\slmult1"}) {
    // The blank stays because it may have to end the word before: "\f0\fnil Arial" becomes "\f0
    // Arial".
    replace_all(s, std::string(word) + " ", " ");
    replace_all(s, word, "");
  }
  s = eliminatestern(std::move(s));
  if (!s.empty() && s.back() == '\0') {
    // Drops the opening brace and the last three characters, the zero byte included.
    s = s.size() > 4 ? s.substr(1, s.size() - 4) : std::string();
  } else if (!s.empty() && s.back() == '}') {
    // Drops the outer pair of braces.
    s = s.size() > 2 ? s.substr(1, s.size() - 2) : std::string();
  }
  if (!contains(s, "\\uc1")) {
    s = "\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}} {\\colortbl ;\\red0\\green0\\blue0;} \\uc1\\pard\\cf1\\fs20 " + s +
        "\\par ";
  }
  const size_t header_end = s.find("\\uc1") + 4;
  const std::string header = s.substr(0, header_end);
  std::string body = s.substr(header_end);
  colortable = color_table(header);
  font_table(header, fonttable);

  // Split into paragraphs, each carrying the attributes in force before it.
  std::vector<std::string> work;
  Tcharattr running;
  std::string q;
  // The first loop only splits, so the largest size it finds is dropped.
  uint16_t ignored_max = 0;
  const CloseState close_state{Cfont, Csize, Ccolor, ignored_max};
  while (!body.empty()) {
    // The blank is part of the mark, so "\pard" does not match.
    const size_t end = body.find("\\par ");
    std::string p = body.substr(0, end);
    body = end == std::string::npos ? std::string() : body.substr(end + 5);
    // Blanks after the last paragraph mark make no paragraph.
    if (end == std::string::npos && Trim(p).empty()) break;
    // Copied before the scan, because the prefix needs the attributes from before this paragraph
    // and not those it ends with.
    const Tcharattr before = running;
    setaktcharattr(p, running);
    if (!work.empty() && !p.empty()) {
      // Size and colour are turned back into their written form: font 0, 10 points and colour
      // index 0 give "\f0\fs20\cf1".
      const std::string prefix = "\\f" + IntToStr(before.fontname) + "\\fs" + IntToStr(before.fontsize * 2) + "\\cf" +
                                 IntToStr(before.FontColor + 1);
      p = prefix + (p.starts_with('\\') ? "" : " ") + p;
    }
    // q carries the trailing words of one paragraph into the next call.
    work.push_back(abschalten(std::move(p), q, close_state));
  }

  // Paragraph attributes.
  const size_t first_new = paragraphen.size();
  int bullets = 0;
  // The first loop has left the colour of its last paragraph here.
  Ccolor = 0;
  const CloseState state{Cfont, Csize, Ccolor, Pmaxfontsize};
  for (size_t k = 0; k < work.size(); ++k) {
    std::string p = work[k];
    const bool first = k == 0;
    q.clear();
    Pmaxfontsize = 0;
    // Called only for the attributes it reports; the closed text is dropped. q and the maximum are
    // reset before so that nothing of the last paragraph gets in.
    abschalten(p, q, state);
    Pnummer = static_cast<int>(k) + 1;

    int tallest = first ? Csize : 0;
    for (int n : picture_numbers(p)) {
      // Heights are in cm and sizes in points: a picture 5.08 cm high counts as 144 points.
      tallest = std::max(tallest, static_cast<int>(Round(rtf::picheight(picturelist, n) * 72 / 2.54)));
    }
    if (Csize == 0) Csize = static_cast<uint8_t>(tallest);
    if (tallest == 0) tallest = Csize;
    Pmaxfontsize = static_cast<uint16_t>(std::max<int>(Pmaxfontsize, tallest));

    int smallest = first ? Csize : 0;
    for (size_t at = p.find("\\fs"); at != std::string::npos; at = p.find("\\fs", at + 3)) {
      size_t end = at + 3;
      while (end < p.size() && p[end] >= '0' && p[end] <= '9') ++end;
      int n = 0;
      if (end > at + 3 && TryStrToInt(p.substr(at + 3, end - at - 3), n) && n / 2 < smallest) smallest = n / 2;
    }
    if (Csize == 0) Csize = static_cast<uint8_t>(smallest);
    if (smallest == 0) smallest = Csize;
    Pminfontsize = static_cast<uint8_t>(smallest);

    // The reset must come before the paragraph's own words are read. Without "\pard" the values of
    // the paragraph before stay in force.
    if (contains(p, "\\pard")) {
      remove_pard(p);
      Plinespacingrule = 0;
      Palignment = 0;
      Pfirstindent = 0;
      Pleftindent = 0;
      Prightindent = 0;
    }
    // Needs the largest and smallest font size set above, from which the line spacing is worked
    // out.
    read_paragraph_words(p);

    if (!contains(p, "{\\pntext")) {
      Pnumbering = 0;
      Pnumberingnumber = 0;
      bullets = 0;
    } else {
      // The group is taken out of the text, because the mark is drawn separately from the
      // numbering values.
      for (size_t at = p.find("{\\pntext"); at != std::string::npos; at = p.find("{\\pntext")) {
        int depth = 0;
        size_t end = at;
        for (; end < p.size(); ++end) {
          if (p[end] == '{') ++depth;
          if (p[end] == '}' && --depth == 0) break;
        }
        const std::string group = p.substr(at, end < p.size() ? end + 1 - at : std::string::npos);
        p.erase(at, group.size());
        const size_t blank = group.find(' ');
        // "{\pntext\f0 1.\tab}" leaves "1.\tab}" after its first blank, so the leading digits give
        // number 1. A group without leading digits there is a bullet.
        const std::string after = blank == std::string::npos ? group : group.substr(blank + 1);
        size_t digits = 0;
        while (digits < after.size() && after[digits] >= '0' && after[digits] <= '9') ++digits;
        int number = 0;
        if (digits > 0 && TryStrToInt(after.substr(0, digits), number)) {
          Pnumbering = 2;
          Pnumberingnumber = static_cast<uint8_t>(number);
          bullets = 0;
        } else {
          Pnumbering = 1;
          // Bullets are counted through consecutive paragraphs; a numbered item or a paragraph
          // without a mark starts the count again.
          Pnumberingnumber = static_cast<uint8_t>(++bullets);
        }
      }
    }
    append_paragraph(p, paragraphen, ziel);
  }

  // The last item of each list is marked.
  for (size_t i = first_new; i < paragraphen.size(); ++i) {
    TRTFAktuell& a = *paragraphen[i].rtfa;
    // A list ends where the kind of numbering changes or the document ends. Adding 128 marks the
    // item: number 3 is stored as 131, and printing subtracts it again.
    const bool last = i + 1 == paragraphen.size() || paragraphen[i + 1].rtfa->paranumbering() != a.paranumbering();
    if (last && a.paranumbering() != 0) a.setparanumberingnumber(static_cast<uint8_t>(a.paranumberingnumber() + 128));
  }
}

// Takes the paragraph words out of p and turns them into member values; a word that is absent
// leaves its member as it was.
void TReportWorks::read_paragraph_words(std::string& p) {
  std::string digits;
  if (take_word(p, "\\sl", false, digits) && !digits.empty()) {
    int n = 240;
    if (!TryStrToInt(digits, n)) n = 240;
    // Single, one and a half and double spacing; any other value leaves the rule unchanged.
    if (n == 240) Plinespacingrule = 0;
    if (n == 360) Plinespacingrule = 1;
    if (n == 480) Plinespacingrule = 2;
  }
  const double m = Pmaxfontsize * 2.54 / 72;
  const double n = Pminfontsize * 2.54 / 72;
  switch (Plinespacingrule) {
    case 0:
      Plinespacing = m;
      break;
    case 1:
      // One and a half times the smallest font, but never less than the largest: sizes of 10 and
      // 12 points give 0.529 cm, 10 and 20 points give 0.706 cm.
      Plinespacing = m <= n * 3 / 2 ? n * 3 / 2 : m;
      break;
    case 2:
      Plinespacing = m <= n * 2 ? n * 2 : m;
      break;
    default:
      Plinespacing = 0;
  }
  // A word without digits keeps the value; digits that do not convert give
  // the word's fallback.
  auto twips = [&](std::string_view word, bool sign, int fallback, double& value) {
    if (!take_word(p, word, sign, digits) || !has_digit(digits)) return;
    int t = fallback;
    if (!TryStrToInt(digits, t)) t = fallback;
    // 1440 twips are 2.54 cm, so 240 give 0.423 cm.
    value = t * kCmPerTwip;
  };
  twips("\\sa", false, 240, Pspaceafter);
  twips("\\sb", false, 0, Pspacebefore);
  const std::string_view alignments[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
  // The position in the list is the alignment code that printing switches on.
  for (uint8_t a = 0; a < 4; ++a) {
    if (take_word(p, alignments[a], false, digits)) {
      Palignment = a;
      break;
    }
  }
  twips("\\li", true, 0, Pleftindent);
  Pleftindent = std::min(Pleftindent, kMaxIndent);
  // May be negative, as for a hanging list mark: -360 gives -0.635 cm. The word must also leave
  // the text, because printing reads a word in "\f" other than "\fs" as a font number.
  twips("\\fi", true, 0, Pfirstindent);
  Pfirstindent = std::min(Pfirstindent, kMaxIndent);
  twips("\\ri", true, 0, Prightindent);
  // The left indent wins: 8 cm left and 6 cm right leave 4 cm on the right.
  if (Pleftindent + Prightindent > kMaxIndent) Prightindent = kMaxIndent - Pleftindent;
}

void TReportWorks::append_paragraph(const std::string& p, TRtfParagraphs& paragraphen, int ziel) {
  std::vector<std::string_view> signal_words;
  if (ziel == 0 || ziel == 2) {
    signal_words = {"ABSENDER", "DISCLAIMER", "FUSSZEILE", "KEINHTML", "\\pic0"};
  } else if (ziel == 1) {
    signal_words = {"KEINHTML", "BETREFF"};
  } else {
    // For any other target nothing is appended, so the paragraph number is taken back.
    --Pnummer;
    return;
  }
  // One signal word is enough. The paragraph keeps its entry and attributes, but its text becomes
  // the left-out mark, for which printrtf prints nothing.
  bool left_out = false;
  for (std::string_view w : signal_words) left_out = left_out || contains(p, w);
  paragraphen.push_back(
      {left_out ? std::string(rtf::kLeftOut) : p,
       std::make_unique<TRTFAktuell>(Pnummer, Pzeile, Palignment, Pfirstindent, Pleftindent, Plinespacing,
                                     Plinespacingrule, Pnumbering, Pnumberingnumber, Prightindent, Pspaceafter,
                                     Pspacebefore, Pmaxfontsize, Pminfontsize, Cfont, Csize, Ccolor)});
}

// Many neighbouring parameters are numbers that convert into one another, so a swapped pair would
// still compile. The last three style the list mark; append_paragraph passes the font, size and
// colour at the start of the paragraph.
TRTFAktuell::TRTFAktuell(int Pnummer, int Pzeile, uint8_t Palignment, double Pfirstindent, double Pleftindent,
                         double Plinespacing, uint8_t Plinespacingrule, uint8_t Pnumbering, uint8_t Pnumberingnumber,
                         double Prightindent, double Pspaceafter, double Pspacebefore, uint16_t Pmaxfontsize,
                         uint8_t Pminfontsize, uint8_t Cnumbfont, uint8_t Cnumbsize, uint8_t Cnumbcolor)
    : paranummer_(Pnummer),
      parazeile_(Pzeile),
      paraalignment_(Palignment),
      parafirstindent_(Pfirstindent),
      paralinespacing_(Plinespacing),
      paralinespacingrule_(Plinespacingrule),
      paranumbering_(Pnumbering),
      paranumberingnumber_(Pnumberingnumber),
      paraspaceafter_(Pspaceafter),
      paraspacebefore_(Pspacebefore),
      paramaxfontsize_(Pmaxfontsize),
      paraminfontsize_(Pminfontsize),
      numbcharfont_(Cnumbfont),
      numbcharsize_(Cnumbsize),
      numbcharcolor_(Cnumbcolor) {
  setparaleftindent(Pleftindent);
  setpararightindent(Prightindent);
}
