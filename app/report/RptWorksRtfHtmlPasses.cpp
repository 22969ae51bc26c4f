// Text passes that mend the HTML of converted rich text: visible blank runs,
// open inline tags, empty spans, closing tags moved so that elements nest,
// tab markers turned into runs of small blanks.

#include <cstdlib>

#include "app/report/RptRichText.h"

namespace {

// Each pass that moves closing tags goes through this list, so a new inline tag has to be added
// here as well as in checkps.
constexpr std::string_view kClosings[] = {"</b>", "</i>", "</u>", "</sup>", "</sub>"};

bool replace_first(std::string& t, std::string_view from, std::string_view to) {
  const size_t at = t.find(from);
  if (at == std::string::npos) return false;
  t.replace(at, from.size(), to);
  return true;
}

// Replaces the first occurrence of `from` until there is none; every caller
// moves a closing tag to the left, so the loop ends.
void replace_while(std::string& t, const std::string& from, const std::string& to) {
  while (replace_first(t, from, to)) {
  }
}

}  // namespace

namespace rtf {

// Matches whole words only, and each sets or clears a single bit; span_transition relies on that.
uint8_t apply_style_word(uint8_t style, std::string_view w) {
  if (w == "\\ulnone" || w == "\\ul0") style &= ~TRTFAktuell::kUnderline;
  if (w == "\\ul") style |= TRTFAktuell::kUnderline;
  if (w == "\\b0") style &= ~TRTFAktuell::kBold;
  if (w == "\\b") style |= TRTFAktuell::kBold;
  if (w == "\\i0") style &= ~TRTFAktuell::kItalic;
  if (w == "\\i") style |= TRTFAktuell::kItalic;
  return style;
}

std::string htmlleerzeichen(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  bool in_tag = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '<') in_tag = true;
    if (c == '>') in_tag = false;
    // Looks at the input, not the output, so three blanks become one ordinary blank and two fixed
    // ones, and the line can still break at the first. Blanks inside tags stay, as they separate
    // attributes.
    if (c == ' ' && !in_tag && i > 0 && t[i - 1] == ' ') {
      out += "&nbsp;";
    } else {
      out += c;
    }
  }
  return out;
}

int strcount(std::string_view sub, std::string_view t) {
  // An empty pattern would match at the same place forever.
  if (sub.empty()) return 0;
  int count = 0;
  for (size_t at = t.find(sub); at != std::string_view::npos; at = t.find(sub, at + sub.size())) ++count;
  return count;
}

// Compares counts, not positions: two bold tags opened and one closed give 4. run() closes tags by
// the same bit values, so both tables must agree.
int checkps(std::string_view t) {
  int bits = 0;
  if (strcount("<b>", t) > strcount("</b>", t)) bits += 4;
  if (strcount("<i>", t) > strcount("</i>", t)) bits += 2;
  if (strcount("<u>", t) > strcount("</u>", t)) bits += 1;
  if (strcount("<sup>", t) > strcount("</sup>", t)) bits += 8;
  if (strcount("<sub>", t) > strcount("</sub>", t)) bits += 16;
  return bits;
}

// Blanks count as content; only tags, or nothing at all, make a stretch empty.
bool isleer(std::string_view x) {
  bool in_tag = false;
  for (char c : x) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (!in_tag) {
      return false;
    }
  }
  return true;
}

std::string entferneleerespan(std::string_view text) {
  std::string t(text);
  size_t from = 0;
  for (size_t at = t.find("<span", from); at != std::string::npos; at = t.find("<span", from)) {
    const size_t open_end = t.find('>', at);
    if (open_end == std::string::npos) break;
    const size_t close = t.find("</span>", open_end + 1);
    if (close == std::string::npos) break;
    if (isleer(std::string_view(t).substr(open_end + 1, close - open_end - 1))) {
      // The end tag goes first, so that the offsets of the opening tag in front of it stay valid.
      // Tags between the two are kept.
      t.erase(close, 7);
      t.erase(at, open_end + 1 - at);
      // The following text has moved up to this place, so the search resumes here and not behind
      // it.
      from = at;
    } else {
      from = close + 7;
    }
  }
  return t;
}

std::string schliesservortabsetzen(std::string_view text) {
  std::string t(text);
  for (std::string_view closing : kClosings) {
    // A closing tag behind several markers passes them one by one until it stands before the
    // first.
    replace_while(t, std::string(kTabMarker) + std::string(closing), std::string(closing) + std::string(kTabMarker));
  }
  return t;
}

std::string getlz(int n) {
  if (n <= 0) return std::string();
  // The first blank is ordinary and the rest are fixed, so 3 gives one and two, and HTML does not
  // collapse the run.
  std::string run = " ";
  for (int i = 1; i < n; ++i) run += "&nbsp;";
  return run;
}

std::string leerzeichenfuertabs(std::string_view text, const std::vector<std::string>& tabs,
                                const std::vector<std::string>& tabspans) {
  std::string t(text);
  // Each marker is "f" (on its own or first of a run) or "t" (directly after
  // the one before); with the next marker's class it tells where a run of
  // adjacent tabs begins and ends.
  std::vector<char> cls;
  size_t previous_end = std::string::npos;
  for (size_t at = t.find(kTabMarker); at != std::string::npos; at = t.find(kTabMarker, at + kTabMarker.size())) {
    cls.push_back(!cls.empty() && at == previous_end ? 't' : 'f');
    previous_end = at + kTabMarker.size();
  }
  // Three adjacent tabs are classed f, t, t: the first ends the text span and opens the small one,
  // the second adds only blanks, and the third closes it and reopens the text span.
  for (size_t k = 0; k < cls.size(); ++k) {
    const char next = k + 1 < cls.size() ? cls[k + 1] : 'f';
    // A marker without a recorded count is removed without leaving blanks.
    const int n = k < tabs.size() ? std::atoi(tabs[k].c_str()) : 0;
    const std::string span = k < tabspans.size() ? tabspans[k] : std::string();
    const std::string blanks = getlz(n);
    std::string replacement;
    if (cls[k] == 'f' && next == 'f') {
      replacement = "</span><span style=\"font-size:4pt; color:#000000; font-family:'Arial'\">" + blanks + "</span>" + span;
    } else if (cls[k] == 'f') {
      replacement = "</span><span style=\"font-size:4pt;color:#000000;font-family:'Arial'\">" + blanks;
    } else if (next == 't') {
      replacement = blanks;
    } else {
      replacement = blanks + "</span>" + span;
    }
    // Earlier markers are already gone, so the first one left is number k.
    replace_first(t, kTabMarker, replacement);
  }
  return t;
}

std::string schliesservorspansetzen(std::string_view text) {
  std::string t(text);
  // Searching from at + 1 meets the same span again after a closing tag has moved in front of it.
  // With italic and bold closings behind a span, the first round moves italic and the next one
  // bold.
  for (size_t at = t.find("<span"); at != std::string::npos; at = t.find("<span", at + 1)) {
    const size_t end = t.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = t.substr(at, end + 1 - at);
    for (std::string_view closing : kClosings) replace_while(t, tag + std::string(closing), std::string(closing) + tag);
  }
  for (std::string_view closing : kClosings) {
    // A closing tag behind a span's end moves inside that span. The form with a blank between them
    // is handled first, then the adjacent one.
    replace_while(t, "</span> " + std::string(closing), std::string(closing) + "</span> ");
  }
  for (std::string_view closing : kClosings) {
    replace_while(t, "</span>" + std::string(closing), std::string(closing) + "</span>");
  }
  return t;
}

}  // namespace rtf
