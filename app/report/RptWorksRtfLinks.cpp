// Links in rich text: the link list with its places, filling the places for
// print or HTML, hidden link notation removed, bare web addresses made
// anchors; and the picture sizes of a picture list.

#include <cctype>

#include "app/report/RptRichText.h"
#include "app/report/RptWorks.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

// Link notation after the first replacements: character 3, link text,
// character 1, address, character 2.
constexpr char kLinkStart = '\x03';
constexpr char kAddress = '\x01';
constexpr char kLinkEnd = '\x02';

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  s = StringReplace(s, from, to, rfReplaceAll);
}

// Byte position of `pattern` at or after `from`, ignoring the case of a-z.
size_t find_nocase(std::string_view text, std::string_view pattern, size_t from = 0) {
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < pattern.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                     std::tolower(static_cast<unsigned char>(pattern[k]))) {
      ++k;
    }
    if (k == pattern.size()) return i;
  }
  return std::string_view::npos;
}

void replace_all_nocase(std::string& s, std::string_view from, std::string_view to) {
  s = StringReplace(s, from, to, rfReplaceAll | rfIgnoreCase);
}

// Splits a link text into the text shown and the formatting words in front
// of it; picture places stay in the link text.
// Splits a link text into the text shown and the formatting words in front
// of it; picture places stay in the link text. A word keeps the blank that
// ends it, so that text after it is not read as part of the word.
void bereinige(std::string_view linktext, std::string& name, std::string& formatting) {
  for (size_t i = 0; i < linktext.size();) {
    if (linktext[i] != '\\') {
      name += linktext[i++];
      continue;
    }
    size_t end = linktext.find(' ', i);
    if (end == std::string_view::npos) end = linktext.size();
    std::string& target = linktext.substr(i, 4) == "\\pic" ? name : formatting;
    target += linktext.substr(i, end - i);
    if (end < linktext.size() && &target == &name) target += ' ';
    i = end < linktext.size() ? end + 1 : end;
  }
  const size_t pic = formatting.find("\\pic");
  if (pic != std::string::npos) {
    name += formatting.substr(pic);
    formatting = formatting.substr(0, pic);
  }
  if (!formatting.empty()) formatting += ' ';
}

bool ends_in_letter_or_digit(std::string_view address) {
  if (address.empty()) return false;
  size_t start = address.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(address[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  const char32_t c = rtl::utf8_next(address, pos);
  if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

size_t last_char_start(std::string_view s) {
  size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return start;
}

// One pass of linkeinsetzen over the addresses that begin with `prefix`.
void insert_anchors(std::string& text, std::string_view prefix, bool is_www) {
  size_t from = 0;
  for (size_t at = find_nocase(text, prefix, from); at != std::string::npos; at = find_nocase(text, prefix, from)) {
    size_t end = text.find_first_of(" <\r\n\\\"", at);
    if (end == std::string::npos) end = text.size();
    std::string address = text.substr(at, end - at);
    if (!ends_in_letter_or_digit(address)) address.erase(last_char_start(address));
    const std::string target = is_www ? "http://" + address : address;
    if (address.empty() || text.find("a href=\"" + target + "\">") != std::string::npos) {
      from = at + 1;
      continue;
    }
    std::string link = "<a href=\"" + target + "\">" + address + "</a>";
    // Addresses already linked must not be found again by later searches.
    if (!is_www) replace_all_nocase(link, "www", "yyy");
    const size_t first = find_nocase(text, address);
    text.replace(first, address.size(), link);
    from = std::max(first + link.size(), at + 1);
  }
}

}  // namespace

namespace rtf {

std::string upstr(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t start = pos;
    const char32_t c = rtl::utf8_next(s, pos);
    switch (c) {
      case U'Ä':
      case U'ä':
        out += "AE";
        break;
      case U'Ö':
      case U'ö':
        out += "OE";
        break;
      case U'Ü':
      case U'ü':
        out += "UE";
        break;
      case U'ß':
        out += "SS";
        break;
      default:
        if (c >= 'a' && c <= 'z') {
          out += static_cast<char>(c - 'a' + 'A');
        } else {
          out += s.substr(start, pos - start);
        }
    }
  }
  return out;
}

std::string killlinks(std::string_view instring) {
  std::string s(instring);
  for (size_t at = s.find("\\v\\"); at != std::string::npos; at = s.find("\\v\\")) {
    const size_t close = s.find("\\v0", at);
    s.erase(at, close == std::string::npos ? std::string::npos : close + 3 - at);
  }
  replace_all(s, "\\protect0 ", "");
  replace_all(s, "\\protect0\\", "\\");
  replace_all(s, "\\protect ", "");
  replace_all(s, "\\protect\\", "\\");
  return s;
}

std::string linkeinsetzen(std::string_view s) {
  std::string text(s);
  if (text.empty()) return text;
  insert_anchors(text, "http://", false);
  insert_anchors(text, "www.", true);
  replace_all_nocase(text, "yyy", "www");
  return text;
}

namespace {
void picture_size(const TPictureList& picturelist, int n, int& width, int& height) {
  if (n < 0 || n >= static_cast<int>(picturelist.size())) {
    throw EStringListError("List index out of bounds (" + std::to_string(n) + ")");
  }
  const std::string& size = picturelist[n].size;
  const size_t semicolon = size.find(';');
  width = StrToInt(size.substr(0, semicolon));
  height = StrToInt(semicolon == std::string::npos ? std::string() : size.substr(semicolon + 1));
}
}  // namespace

double picwidth(const TPictureList& picturelist, int n) {
  int width = 0, height = 0;
  picture_size(picturelist, n, width, height);
  return width * 2.54 / 1440;
}

double picheight(const TPictureList& picturelist, int n) {
  int width = 0, height = 0;
  picture_size(picturelist, n, width, height);
  return height * 2.54 / 1440;
}

}  // namespace rtf

std::string TReportWorks::MakeLinkList(const std::string& instring) {
  std::string s = TrimLeft(instring);
  const std::pair<std::string_view, std::string_view> steps[] = {
      {"\\'01\\", "#1\\"}, {"\\'02\\", "#2\\"},    {"\\'01", "#1"},          {"\\'02", "#2"},
      {"#1HR#2", "#3"},    {"\\protect ", ""},     {"\\protect\\", "\\"},    {"\\protect0 ", ""},
      {"\\protect0\\", "\\"}, {"\\v#3\\v0 ", "#3"}, {"\\v#1/HR:URL=", "#1"}, {"#2\\v0 ", "#2"},
      {"#3", "\x03"},      {"#2", "\x02"},         {"#1", "\x01"}};
  for (const auto& [from, to] : steps) replace_all(s, from, to);
  linklist.clear();
  for (size_t start = s.find(kLinkStart); start != std::string::npos; start = s.find(kLinkStart)) {
    size_t end = s.find(kLinkEnd, start);
    // An unclosed link runs to the end of the text.
    const size_t stop = end == std::string::npos ? s.size() : end;
    const size_t address = s.find(kAddress, start);
    const size_t text_end = address < stop ? address : stop;
    std::string name, formatting;
    bereinige(std::string_view(s).substr(start + 1, text_end - start - 1), name, formatting);
    const std::string url = address < stop ? s.substr(address + 1, stop - address - 1) : std::string();
    linklist.push_back({name, url});
    s.replace(start, (end == std::string::npos ? s.size() : end + 1) - start,
              formatting + std::string(rtf::kLinkPlace));
  }
  return s;
}

namespace {

// Fills the link places from the first on, one link each; a link text that
// holds a place itself is not filled again.
template <class Text>
std::string fill_places(std::string s, const TLinkArray& links, Text text_of) {
  size_t from = 0;
  for (const TLinkPair& link : links) {
    const size_t at = s.find(rtf::kLinkPlace, from);
    if (at == std::string::npos) break;
    const std::string text = text_of(link);
    s.replace(at, rtf::kLinkPlace.size(), text);
    from = at + text.size();
  }
  return s;
}

}  // namespace

std::string TReportWorks::LinksDruck(const std::string& instring) {
  return fill_places(StringReplace(instring, "\\v\\", "\\", rfReplaceAll), linklist,
                     [](const TLinkPair& link) { return link.name; });
}

std::string TReportWorks::Linkshtml(const std::string& instring) {
  return fill_places(instring, linklist,
                     [](const TLinkPair& link) { return "\\href{" + link.url + ";" + link.name + "}"; });
}
