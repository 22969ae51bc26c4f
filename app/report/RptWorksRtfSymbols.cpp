// HTML text of single rich-text characters: symbol fonts map to the Unicode
// characters that show the same picture, so that a mail reader without the
// fonts still shows them; other fonts escape what HTML reserves.

#include <array>
#include <cstdio>

#include "app/report/RptRichText.h"
#include "platform/rtl/CodePage.h"

namespace {

// Turns one character of a rich-text run into HTML that still reads correctly without the run's
// font. htmlersatz sorts the font name into a Family. Ordinary fonts go through plain, which
// escapes the character or writes a numeric reference; each symbol family has a table of 256
// strings indexed by the character's windows-1252 byte. The tables are built together on the first
// request for a symbol font and only read after that. Codes without an entry, and symbol-font
// characters outside windows-1252, come out as this placeholder, a double question mark.
constexpr const char* kPlaceholder = "&#x2047;";

// plain covers every font name that family_of does not recognise. It has no table of its own, so
// htmlersatz has to deal with it before calling table_of.
enum class Family { plain, wingdings, wingdings2, wingdings3, webdings, symbol };

// A run of consecutive codes mapped to consecutive code points.
struct Run {
  // Both ends are included, so a single code has first equal to last. They must lie in 0..255,
  // because make_table uses them as indexes without a check.
  int first, last;
  char32_t start;
};
// A code with a written form of its own.
struct Cell {
  int code;
  // Finished HTML that is output as it stands, so a reserved character must already be written as
  // a reference here.
  const char* text;
};

using Table = std::array<std::string, 256>;

std::string hex_ref(char32_t c) {
  char buffer[16];
  // The format pads to four digits but does not shorten longer values: 0x270F gives &#x270f; and
  // 0x1F453 gives &#x1f453;. Even eight digits would need only 13 bytes with the terminator.
  std::snprintf(buffer, sizeof buffer, "&#x%04x;", static_cast<unsigned>(c));
  return buffer;
}

std::string dec_ref(unsigned c) { return "&#" + std::to_string(c) + ";"; }

// The order matters: the placeholder goes everywhere first, then the runs, then the cells. A cell
// therefore wins over a run that covers the same code, and a later run wins over an earlier one.
Table make_table(std::initializer_list<Run> runs, std::initializer_list<Cell> cells) {
  Table table;
  table.fill(kPlaceholder);
  for (const Run& r : runs) {
    // The distance from first is added to start. The Wingdings run {94, 105, 0x2648} turns code 97
    // into 0x2648 + 3 = 0x264B.
    for (int code = r.first; code <= r.last; ++code) table[code] = hex_ref(r.start + (code - r.first));
  }
  for (const Cell& c : cells) table[c.code] = c.text;
  return table;
}

// Codes 0..32 stay as they are in the families that have them.
void keep_controls(Table& table) {
  // Code 0 becomes a string holding one NUL character, not an empty string, which is why the
  // length is passed explicitly.
  for (int code = 0; code <= 32; ++code) table[code] = std::string(1, static_cast<char>(code));
}

Table wingdings() {
  Table t = make_table(
      {{33, 33, 0x270F}, {34, 34, 0x2702}, {35, 35, 0x2701}, {36, 36, 0x1F453}, {40, 40, 0x260E},
       {41, 41, 0x2706}, {42, 42, 0x2709}, {54, 54, 0x231B}, {55, 55, 0x2328}, {62, 62, 0x2707},
       {63, 63, 0x270D}, {65, 65, 0x270C}, {69, 69, 0x261C}, {70, 70, 0x261E}, {71, 71, 0x261D},
       {72, 72, 0x261F}, {73, 73, 0x270B}, {74, 74, 0x263A}, {76, 76, 0x2639}, {78, 78, 0x2620},
       {79, 79, 0x2690}, {81, 81, 0x2708}, {82, 82, 0x263C}, {84, 84, 0x2744}, {86, 86, 0x271E},
       {88, 88, 0x2720}, {89, 89, 0x2721}, {90, 90, 0x262A}, {91, 91, 0x262F}, {92, 92, 0x0950},
       {93, 93, 0x2638}, {94, 105, 0x2648}, {108, 108, 0x25CF}, {109, 109, 0x274D}, {110, 110, 0x25A0},
       {111, 111, 0x25A1}, {113, 113, 0x2751}, {114, 114, 0x2752}, {115, 115, 0x2B27}, {116, 116, 0x29EB},
       {117, 117, 0x25C6}, {118, 118, 0x2756}, {119, 119, 0x2B25}, {120, 120, 0x2327}, {121, 121, 0x2BB9},
       {122, 122, 0x2318}, {123, 123, 0x273F}, {124, 124, 0x2740}, {125, 126, 0x275D}, {127, 127, 0x25AF},
       {128, 128, 0x24EA}, {129, 138, 0x2460}, {139, 139, 0x24FF}, {140, 149, 0x2776}, {158, 158, 0x00B7},
       {159, 159, 0x2022}, {160, 160, 0x25AA}, {161, 161, 0x25CB}, {162, 162, 0x2B55}, {164, 164, 0x25C9},
       {165, 165, 0x25CE}, {167, 167, 0x25AA}, {168, 168, 0x25FB}, {170, 170, 0x2726}, {171, 171, 0x2605},
       {172, 172, 0x2736}, {173, 173, 0x2734}, {174, 174, 0x2739}, {175, 175, 0x2735}, {177, 177, 0x2316},
       {178, 178, 0x27E1}, {179, 179, 0x2311}, {181, 181, 0x272A}, {182, 182, 0x2730}, {213, 213, 0x232B},
       {214, 214, 0x2326}, {216, 216, 0x27A2}, {220, 220, 0x27B2}, {232, 232, 0x2794}, {239, 239, 0x21E6},
       {240, 240, 0x21E8}, {241, 241, 0x21E7}, {242, 242, 0x21E9}, {243, 243, 0x2B04}, {244, 244, 0x21F3},
       {245, 245, 0x2B00}, {246, 246, 0x2B01}, {247, 247, 0x2B03}, {248, 248, 0x2B02}, {249, 249, 0x25AD},
       {250, 250, 0x25AB}, {251, 251, 0x2717}, {252, 252, 0x2713}, {253, 253, 0x2612}, {254, 254, 0x2611}},
      {{106, "&#x0026;"}, {107, "&#x0026;"}});
  // make_table has put the placeholder on the codes below 33, so without this call blanks and line
  // breaks in the font would show up as double question marks.
  keep_controls(t);
  return t;
}

Table wingdings2() {
  Table t = make_table(
      {{37, 37, 0x2704}, {39, 39, 0x260F}, {62, 62, 0x261C}, {63, 63, 0x261E}, {64, 64, 0x261A},
       {65, 65, 0x261B}, {70, 70, 0x261D}, {71, 71, 0x261F}, {79, 79, 0x2717}, {80, 80, 0x2713},
       {82, 82, 0x2611}, {83, 84, 0x2612}, {85, 85, 0x2327}, {86, 86, 0x2BBE}, {87, 87, 0x2BBF},
       {88, 88, 0x2718}, {93, 96, 0x203D}, {105, 105, 0x24EA}, {106, 115, 0x2460}, {116, 116, 0x24FF},
       {117, 126, 0x2776}, {128, 128, 0x2609}, {130, 130, 0x25E6}, {131, 131, 0x2219}, {133, 134, 0x25CB},
       {149, 149, 0x2022}, {150, 150, 0x25C9}, {151, 151, 0x25CF}, {153, 153, 0x25CB}, {158, 158, 0x25AB},
       {159, 159, 0x25A0}, {160, 160, 0x25A1}, {161, 161, 0x25AA}, {174, 174, 0x2B1B}, {175, 175, 0x2B1C},
       {178, 178, 0x25C6}, {183, 183, 0x2B25}, {184, 184, 0x2B26}, {186, 186, 0x2B27}, {187, 187, 0x2B28},
       {190, 190, 0x2727}, {194, 194, 0x2726}, {195, 195, 0x2727}, {204, 204, 0x2736}, {205, 205, 0x2737},
       {208, 208, 0x2739}, {211, 211, 0x2735}, {222, 222, 0x273A}, {232, 232, 0x2729}, {234, 234, 0x2605},
       {235, 235, 0x272D}, {237, 237, 0x272F}, {240, 240, 0x2730}, {243, 243, 0x2606}, {248, 248, 0x203B},
       {249, 249, 0x2042}},
      {{89, "&#x0026;"}, {90, "&#x0026;"}, {91, "&#x0026;"}, {92, "&#x0026;"}, {198, "&#x002b;"},
       {199, "&#x002b;"}});
  // A run can only count upwards, so a range that shares one string is filled by hand, after
  // make_table so that its placeholder does not overwrite it.
  for (int code = 135; code <= 148; ++code) t[code] = "&nbsp;";
  keep_controls(t);
  return t;
}

Table wingdings3() {
  // The loops below depend on the order of both lists: left, right, up, down here, and upper left,
  // upper right, lower left, lower right in diagonal.
  const char* simple[] = {"&larr;", "&rarr;", "&uarr;", "&darr;"};
  const char* diagonal[] = {"&#8598;", "&#8599;", "&#8601;", "&#8600;"};
  Table t = make_table(
      {{41, 41, 0x21E4}, {42, 42, 0x21E5}, {49, 49, 0x2194}, {50, 50, 0x2195}, {51, 51, 0x21C4},
       {52, 52, 0x21C6}, {53, 53, 0x21C5}, {54, 54, 0x21F5}, {55, 55, 0x26A1}, {56, 56, 0x21E4},
       {57, 57, 0x21E5}, {66, 70, 0x21B0}, {72, 73, 0x21B5}, {74, 74, 0x21B7}, {75, 76, 0x21BA},
       {80, 81, 0x27F2}, {106, 106, 0x21E0}, {107, 107, 0x21E2}, {108, 108, 0x21E1}, {109, 109, 0x21E3},
       {110, 111, 0x21DA}, {112, 112, 0x25B2}, {113, 113, 0x25BC}, {114, 114, 0x25B3}, {115, 115, 0x25BD},
       {116, 116, 0x25C4}, {117, 117, 0x25BA}, {118, 118, 0x25C1}, {119, 119, 0x25B7}, {120, 120, 0x25C0},
       {121, 121, 0x25B6}, {122, 122, 0x25B4}, {123, 123, 0x25BE}, {124, 124, 0x25C2}, {125, 125, 0x25B8},
       {126, 126, 0x25C6}, {128, 136, 0x2B60}, {171, 171, 0x2B05}, {172, 175, 0x2027}},
      {});
  // Each pass fills one place in three groups of four: straight arrows at 33..36 and 102..105,
  // diagonal ones at 37..40.
  for (int i = 0; i < 4; ++i) {
    t[33 + i] = simple[i];
    t[37 + i] = diagonal[i];
    t[102 + i] = simple[i];
  }
  // Left and right double arrows alternate, starting with left at 90; 101 is a right one.
  for (int code = 90; code <= 101; ++code) t[code] = (code - 90) % 2 == 0 ? "&#8656;" : "&#8658;";
  for (int code = 137; code <= 164; ++code) {
    // Code 156 keeps the placeholder but still counts in the cycle of four, so 155 is an up arrow
    // and 157 starts again with left.
    if (code != 156) t[code] = simple[(code - 137) % 4];
  }
  // Only the first two arrows are used here, so the codes alternate between left and right.
  for (int code = 165; code <= 170; ++code) t[code] = simple[(code - 165) % 2];
  for (int code = 209; code <= 232; ++code) {
    // Three blocks of eight, each with four straight arrows followed by four diagonal ones. Code
    // 214 gives k = 5 and so diagonal[1], the arrow to the upper right.
    const int k = (code - 209) % 8;
    t[code] = k < 4 ? simple[k] : diagonal[k - 4];
  }
  const char32_t small_triangles[] = {0x25C2, 0x25B8, 0x25B4, 0x25BE};
  // Eight codes run through the four triangles twice, so 233 and 237 are the same.
  for (int code = 233; code <= 240; ++code) t[code] = hex_ref(small_triangles[(code - 233) % 4]);
  keep_controls(t);
  return t;
}

Table symbol() {
  // Characters of the Symbol encoding that HTML names.
  static const Cell named[] = {
      {34, "&forall;"}, {36, "&exist;"}, {42, "&lowast;"}, {45, "&minus;"}, {60, "&lt;"}, {62, "&gt;"},
      {64, "&cong;"}, {65, "&Alpha;"}, {66, "&Beta;"}, {67, "&Chi;"}, {68, "&Delta;"}, {69, "&Epsilon;"},
      {70, "&Phi;"}, {71, "&Gamma;"}, {72, "&Eta;"}, {73, "&Iota;"}, {74, "&thetasym;"}, {75, "&Kappa;"},
      {76, "&Lambda;"}, {77, "&Mu;"}, {78, "&Nu;"}, {79, "&Omicron;"}, {80, "&Pi;"}, {81, "&Theta;"},
      {82, "&Rho;"}, {83, "&Sigma;"}, {84, "&Tau;"}, {85, "&Upsilon;"}, {86, "&sigmaf;"}, {87, "&Omega;"},
      {88, "&Xi;"}, {89, "&Psi;"}, {90, "&Zeta;"}, {92, "&there4;"}, {94, "&perp;"}, {97, "&alpha;"},
      {98, "&beta;"}, {99, "&chi;"}, {100, "&delta;"}, {101, "&epsilon;"}, {102, "&phi;"}, {103, "&gamma;"},
      {104, "&eta;"}, {105, "&iota;"}, {107, "&kappa;"}, {108, "&lambda;"}, {109, "&mu;"}, {110, "&nu;"},
      {111, "&omicron;"}, {112, "&pi;"}, {113, "&theta;"}, {114, "&rho;"}, {115, "&sigma;"}, {116, "&tau;"},
      {117, "&upsilon;"}, {118, "&piv;"}, {119, "&omega;"}, {120, "&xi;"}, {121, "&psi;"}, {122, "&zeta;"},
      {126, "&sim;"}, {161, "&upsih;"}, {162, "&prime;"}, {163, "&le;"}, {164, "&frasl;"}, {165, "&infin;"},
      {166, "&fnof;"}, {167, "&clubs;"}, {168, "&diams;"}, {169, "&hearts;"}, {170, "&spades;"},
      {171, "&harr;"}, {172, "&larr;"}, {173, "&uarr;"}, {174, "&rarr;"}, {175, "&darr;"}, {176, "&deg;"},
      {177, "&plusmn;"}, {178, "&Prime;"}, {179, "&ge;"}, {180, "&times;"}, {181, "&prop;"}, {182, "&part;"},
      {183, "&#8729;"}, {184, "&divide;"}, {185, "&ne;"}, {186, "&equiv;"}, {187, "&asymp;"},
      {188, "&hellip;"}, {189, "&#9168;"}, {190, "&#9135;"}, {191, "&crarr;"}, {192, "&alefsym;"},
      {193, "&image;"}, {194, "&real;"}, {195, "&weierp;"}, {196, "&otimes;"}, {197, "&oplus;"},
      {198, "&empty;"}, {199, "&cap;"}, {200, "&cup;"}, {201, "&sup;"}, {202, "&supe;"}, {203, "&nsub;"},
      {204, "&sub;"}, {205, "&sube;"}, {206, "&isin;"}, {207, "&notin;"}, {208, "&ang;"}, {209, "&nabla;"},
      {210, "&reg;"}, {211, "&copy;"}, {212, "&trade;"}, {213, "&prod;"}, {214, "&radic;"}, {215, "&sdot;"},
      {216, "&not;"}, {217, "&and;"}, {218, "&or;"}, {219, "&hArr;"}, {220, "&lArr;"}, {221, "&uArr;"},
      {222, "&rArr;"}, {223, "&dArr;"}, {224, "&loz;"}, {225, "&lang;"}, {226, "&reg;"}, {227, "&copy;"},
      {228, "&trade;"}, {229, "&sum;"}, {240, "&euro;"}, {241, "&rang;"}, {242, "&int;"}};
  Table t;
  t.fill(kPlaceholder);
  // Starts from the ASCII characters, which is right for digits and most punctuation. The entries
  // that follow replace those codes where Symbol has another picture, so they must come after this
  // loop.
  for (int code = 33; code <= 126; ++code) t[code] = hex_ref(static_cast<char32_t>(code));
  t[39] = dec_ref(0x220D);
  t[96] = kPlaceholder;
  t[106] = "&#x0026;";
  // Overrides the ASCII start values: 65 changes from a Latin A to Alpha, and 60 from a numeric
  // reference to &lt;.
  for (const Cell& c : named) t[c.code] = c.text;
  // Pieces of large brackets, braces and integrals.
  const unsigned pieces_left[] = {0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA};
  const unsigned pieces_right[] = {0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0,
                                   0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD};
  // Fills 230..239, and the next loop fills 243..254. The codes 240..242 between them already have
  // their entries from named. Code 233 takes pieces_left[3], 0x23A1, and becomes &#9121;.
  for (int i = 0; i < 10; ++i) t[230 + i] = dec_ref(pieces_left[i]);
  for (int i = 0; i < 12; ++i) t[243 + i] = dec_ref(pieces_right[i]);
  keep_controls(t);
  return t;
}

// Just three codes have a picture. keep_controls is not applied, so codes 0..32 give the
// placeholder as well.
Table webdings() {
  Table t;
  t.fill(kPlaceholder);
  t[200] = "&#x17e6;";
  t[201] = "&#x260e;";
  t[202] = "&#9113;";
  return t;
}

// Looks for the family name anywhere in afont, so text before or after it does no harm; the
// comparison is case-sensitive. The numbered names must stay ahead of plain "Wingdings", which is
// contained in both and would otherwise catch them.
Family family_of(std::string_view afont) {
  constexpr std::pair<std::string_view, Family> names[] = {{"Wingdings 2", Family::wingdings2},
                                                          {"Wingdings 3", Family::wingdings3},
                                                          {"Wingdings", Family::wingdings},
                                                          {"Webdings", Family::webdings},
                                                          {"Symbol", Family::symbol}};
  for (const auto& [name, family] : names) {
    if (afont.find(name) != std::string_view::npos) return family;
  }
  return Family::plain;
}

const Table& table_of(Family family) {
  // Static locals are initialised once, even with several threads calling, and live until the
  // program ends, so the returned references stay valid.
  static const Table wd = wingdings(), wd2 = wingdings2(), wd3 = wingdings3(), web = webdings(), sym = symbol();
  switch (family) {
    case Family::wingdings2:
      return wd2;
    case Family::wingdings3:
      return wd3;
    case Family::webdings:
      return web;
    case Family::symbol:
      return sym;
    default:
      return wd;
  }
}

// Expects s to hold one character. An ASCII character that needs no escaping returns s whole,
// while the other branches look only at the first character: "ab" stays "ab", but "<b" gives &lt;.
std::string plain(std::string_view s) {
  if (s.empty()) return std::string();
  size_t pos = 0;
  const char32_t c = rtl::utf8_next(s, pos);
  if (c < 0x80) {
    switch (c) {
      case '"':
        return "&quot;";
      case '&':
        return "&amp;";
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      default:
        return std::string(s);
    }
  }
  // Outside windows-1252 the Unicode number itself is written, so U+0416 becomes &#1046;.
  if (!rtl::fits_code_page(s.substr(0, pos), rtl::code_page::windows_1252)) return dec_ref(c);
  // The byte is used as the number. For 0xA0..0xFF it equals the Unicode value; for 0x80..0x9F
  // HTML parsers read such references as windows-1252, so an en dash, byte 0x96, goes out as
  // &#150; and still shows as a dash.
  const unsigned code = static_cast<unsigned char>(rtl::utf8_to_cp1252(s.substr(0, pos))[0]);
  if (code == 0x80) return "&euro;";
  if (code == 0x8D) return "&nbsp;";
  return dec_ref(code);
}

}  // namespace

namespace rtf {

// Looks only at the first character when the font is a symbol font. "J" in Wingdings is code 74
// and yields &#x263a;, a smiling face; empty input yields an empty string.
std::string htmlersatz(std::string_view afont, std::string_view s) {
  const Family family = family_of(afont);
  if (family == Family::plain) return plain(s);
  if (s.empty()) return std::string();
  size_t pos = 0;
  rtl::utf8_next(s, pos);
  const std::string_view character = s.substr(0, pos);
  // Must come before the conversion, whose first byte is read straight away as the table index.
  if (!rtl::fits_code_page(character, rtl::code_page::windows_1252)) return kPlaceholder;
  // The cast to unsigned char keeps bytes from 0x80 up from turning negative, so the index stays
  // within 0..255.
  const unsigned code = static_cast<unsigned char>(rtl::utf8_to_cp1252(character)[0]);
  return table_of(family)[code];
}

}  // namespace rtf
