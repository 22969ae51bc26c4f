// Text-only steps of rich text: symbol-font characters, the HTML clean-up
// passes, bare addresses made links, and whole paragraphs turned into HTML.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "app/report/RptRichText.h"
#include "app/report/testing/ReportTest.h"
#include "platform/print/PainterCanvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace {

using report_test::ReportTest;

// Builds the UTF-8 text for one Windows-1252 byte, the form htmlersatz takes. Code 150, an en
// dash, becomes the three bytes E2 80 93.
std::string code(int c) { return rtl::cp1252_to_utf8(std::string(1, static_cast<char>(c))); }

// Stands for a symbol-font code that has no HTML counterpart; the family test below recognises
// unmapped codes by it.
constexpr const char* kPlaceholder = "&#x2047;";

// Text fonts write characters of Windows-1252 by their byte value, so the en dash is 150 and not
// its code point. Symbol fonts are looked up by family: "MS Symbol Neu" behaves like "Symbol",
// while code 37 has a sign in "Wingdings 2" but none in "Wingdings". Codes 94 to 105 of Wingdings
// run in step with 2648 to 2653 hexadecimal, eleven steps on both sides.
TEST(HtmlErsatz, EdgeCases) {
  struct Case {
    const char* font;
    std::string character;
    const char* html;
  } cases[] = {
      {"Arial", "<", "&lt;"},
      {"Arial", "A", "A"},
      {"Arial", code(150), "&#150;"},
      {"Arial", code(0x80), "&euro;"},
      {"Arial", code(0x8D), "&nbsp;"},
      {"Arial", "\xC3\xA4", "&#228;"},
      {"Arial", "\"", "&quot;"},
      {"Arial", "&", "&amp;"},
      {"Arial", ">", "&gt;"},
      {"Arial", "\xCE\xA9", "&#937;"},  // outside Windows-1252: its code point
      {"Wingdings 2", code(37), "&#x2704;"},
      {"Wingdings", code(37), kPlaceholder},
      {"Wingdings", "A", "&#x270c;"},
      {"Wingdings", code(129), "&#x2460;"},
      {"Wingdings", code(255), kPlaceholder},
      {"Wingdings", code(94), "&#x2648;"},
      {"Wingdings", code(105), "&#x2653;"},
      {"Wingdings", code(106), "&#x0026;"},
      {"Wingdings", code(252), "&#x2713;"},
      {"Wingdings", " ", " "},
      {"Symbol", "a", "&alpha;"},
      {"Symbol", code(96), kPlaceholder},
      {"Symbol", " ", " "},
      {"Symbol", code(39), "&#8717;"},
      {"Symbol", code(183), "&#8729;"},
      {"Symbol", code(240), "&euro;"},
      {"Symbol", code(230), "&#9115;"},
      {"Symbol", code(245), "&#8993;"},
      {"MS Symbol Neu", "a", "&alpha;"},
      {"Webdings", " ", kPlaceholder},
      {"Webdings", code(201), "&#x260e;"},
      {"Wingdings 3", code(241), kPlaceholder},
      {"Wingdings 3", code(90), "&#8656;"},
      {"Wingdings 3", code(91), "&#8658;"},
      {"Wingdings 3", code(213), "&#8598;"},
      {"Wingdings 2", code(135), "&nbsp;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtf::htmlersatz(c.font, c.character), c.html) << c.font << " " << c.character;
  }
}

// Both ends of a range are included, so {65, 65} is the single code 65 and {33, 36} gives four
// codes.
std::set<int> codes(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> out;
  for (auto [from, to] : ranges) {
    for (int c = from; c <= to; ++c) out.insert(c);
  }
  return out;
}

// Tries the codes up to 255 and collects those that do not give the placeholder. Most families
// start at 33 because a blank passes through unchanged and would count as mapped; Webdings starts
// at 0, since even its blank gives the placeholder.
TEST(HtmlErsatz, EachFamilyMapsExactlyItsCodes) {
  const struct {
    const char* font;
    int first;
    std::set<int> mapped;
  } families[] = {
      {"Wingdings", 33,
       codes({{33, 36}, {40, 42}, {54, 55}, {62, 63}, {65, 65}, {69, 74}, {76, 76}, {78, 79}, {81, 82}, {84, 84},
              {86, 86}, {88, 111}, {113, 149}, {158, 162}, {164, 165}, {167, 168}, {170, 175}, {177, 179},
              {181, 182}, {213, 214}, {216, 216}, {220, 220}, {232, 232}, {239, 254}})},
      {"Wingdings 2", 33,
       codes({{37, 37}, {39, 39}, {62, 65}, {70, 71}, {79, 80}, {82, 96}, {105, 126}, {128, 128}, {130, 131},
              {133, 151}, {153, 153}, {158, 161}, {174, 175}, {178, 178}, {183, 184}, {186, 187}, {190, 190},
              {194, 195}, {198, 199}, {204, 205}, {208, 208}, {211, 211}, {222, 222}, {232, 232}, {234, 235},
              {237, 237}, {240, 240}, {243, 243}, {248, 249}})},
      {"Wingdings 3", 33,
       codes({{33, 42}, {49, 57}, {66, 70}, {72, 76}, {80, 81}, {90, 126}, {128, 155}, {157, 175}, {209, 240}})},
      {"Symbol", 33, codes({{33, 95}, {97, 126}, {161, 254}})},
      {"Webdings", 0, codes({{200, 202}})},
  };
  for (const auto& f : families) {
    std::set<int> mapped;
    for (int c = f.first; c <= 255; ++c) {
      // The string from code() has length one even for code 0, so the zero byte is tested as a
      // character and not as an empty text.
      if (rtf::htmlersatz(f.font, code(c)) != kPlaceholder) mapped.insert(c);
    }
    std::vector<int> differ;
    // The symmetric difference reports codes missing from the table as well as codes mapped
    // unexpectedly. It needs sorted input, which the sets provide.
    std::set_symmetric_difference(mapped.begin(), mapped.end(), f.mapped.begin(), f.mapped.end(),
                                  std::back_inserter(differ));
    EXPECT_TRUE(differ.empty()) << f.font << ": " << ::testing::PrintToString(differ);
  }
}

// The first blank of a run stays an ordinary one and the others become &nbsp;, so three blanks
// give one blank and two entities. Blanks inside a tag are left alone.
TEST(HtmlPasses, BlankRuns) {
  EXPECT_EQ(rtf::htmlleerzeichen("a  b"), "a &nbsp;b");
  EXPECT_EQ(rtf::htmlleerzeichen(" a"), " a");
  EXPECT_EQ(rtf::htmlleerzeichen("<span   x>   y"), "<span   x> &nbsp;&nbsp;y");
}

// The result has one bit for each kind of tag left open: underline 1, italic 2, bold 4,
// superscript 8 and subscript 16. Two <i> against one </i> still leave bit 2 set.
TEST(HtmlPasses, OpenTags) {
  EXPECT_EQ(rtf::checkps("<b>x"), 4);
  EXPECT_EQ(rtf::checkps("<b>x</b><i>y</i>"), 0);
  EXPECT_EQ(rtf::checkps("<i>x<i>y</i>"), 2);
  EXPECT_EQ(rtf::checkps("<u><sup><sub>"), 1 + 8 + 16);
  // Matches do not overlap: "aaaa" holds "aa" twice, not three times.
  EXPECT_EQ(rtf::strcount("aa", "aaaa"), 2);
}

// A span counts as empty when it holds nothing but tags, and those tags survive its removal; a
// blank or &nbsp; is content. The other two passes pull closing tags in front of tab markers or
// span tags, keeping their order, and a blank in between ends up behind the span tag.
TEST(HtmlPasses, EmptySpansAndClosingTags) {
  const struct {
    std::string (*pass)(std::string_view);
    const char* in;
    const char* out;
  } cases[] = {
      {rtf::entferneleerespan, "<span a><b></span>x", "<b>x"},
      {rtf::entferneleerespan, "<span a> </span>", "<span a> </span>"},
      {rtf::entferneleerespan, "<span a>&nbsp;</span>", "<span a>&nbsp;</span>"},
      {rtf::entferneleerespan, "<span a></span><span b>x</span>", "<span b>x</span>"},
      {rtf::schliesservortabsetzen, "<tab><tab></b>", "</b><tab><tab>"},
      {rtf::schliesservortabsetzen, "<tab></i></u>", "</i></u><tab>"},
      {rtf::schliesservorspansetzen, "x<span a></i>y", "x</i><span a>y"},
      {rtf::schliesservorspansetzen, "x</span> </b>", "x</b></span> "},
      {rtf::schliesservorspansetzen, "x</span></sub>", "x</sub></span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.pass(c.in), c.out) << c.in;
}

TEST(HtmlPasses, TabMarkersBecomeBlankRuns) {
  // A single tab and a run of tabs differ in the blanks after the semicolons of their style, so
  // the two texts cannot share one constant.
  const std::string lone = "</span><span style=\"font-size:4pt; color:#000000; font-family:'Arial'\">";
  const std::string run = "</span><span style=\"font-size:4pt;color:#000000;font-family:'Arial'\">";
  EXPECT_EQ(rtf::getlz(3), " &nbsp;&nbsp;");
  EXPECT_EQ(rtf::getlz(0), "");
  EXPECT_EQ(rtf::leerzeichenfuertabs("a<tab>b", {"3"}, {"<span S>"}), "a" + lone + " &nbsp;&nbsp;</span><span S>b");
  // Neighbouring markers share one small span. The widths 1, 2 and 1 each start again with an
  // ordinary blank, and the style reopened afterwards is the one listed for the last marker.
  EXPECT_EQ(rtf::leerzeichenfuertabs("a<tab><tab><tab>b", {"1", "2", "1"}, {"<span S>", "<span S>", "<span T>"}),
            "a" + run + " " + " &nbsp;" + " " + "</span><span T>b");
  // Markers with text between them are handled apart, each reopening the style at its own place in
  // the list.
  EXPECT_EQ(rtf::leerzeichenfuertabs("<tab>x<tab>", {"1", "1"}, {"<s1>", "<s2>"}),
            lone + " </span><s1>x" + lone + " </span><s2>");
}

TEST(Linkeinsetzen, BareAddressesBecomeAnchors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Siehe http://zr45.de/a.", "Siehe <a href=\"http://zr45.de/a\">http://zr45.de/a</a>."},
      {"Gr\xC3\xBC\xC3\x9F http://x.de", "Gr\xC3\xBC\xC3\x9F <a href=\"http://x.de\">http://x.de</a>"},
      {"Unter www.zr45.de, bitte", "Unter <a href=\"http://www.zr45.de\">www.zr45.de</a>, bitte"},
      {"<a href=\"http://www.zr45.de\">www.zr45.de</a>", "<a href=\"http://www.zr45.de\">www.zr45.de</a>"},
      {"HTTP://www.a.de und http://www.a.de",
       "<a href=\"HTTP://www.a.de\">HTTP://www.a.de</a> und <a href=\"http://www.a.de\">http://www.a.de</a>"},
  };
  for (const auto& c : cases) EXPECT_EQ(rtf::linkeinsetzen(c.in), c.out) << c.in;
}

TEST(Upstr, SpellsOutUmlauts) {
  // The literal is split after 9F because a hex escape takes in all hex digits that follow, and
  // the "e" would become part of it.
  EXPECT_EQ(rtf::upstr("M\xC3\xBCller Stra\xC3\x9F" "e \xC3\x84\xC3\xB6"), "MUELLER STRASSE AEOE");
}

// RtfToHtml on one paragraph at a time.
class RtfToHtmlTest : public ReportTest {
 protected:
  void SetUp() override {
    // The order matters because control words refer to fonts by position from 0: \f0 is Arial and
    // \f1 is Wingdings.
    rw.fonttable.Add("Arial");
    rw.fonttable.Add("Wingdings");
    rw.fonttable.Add("Times New Roman");
    // The low byte is red, so 255 comes out as #FF0000 and 0 as black. \cf1 selects the first
    // entry, whereas setcharcolor(1) below selects the second.
    rw.colortable = {255, 0};
    // The first three pictures only fill their places, so that \pic3 and \pic4 reach entries with
    // a width. The number before the semicolon sets the width in the output: half of it, 4536
    // against 9072, gives 295 instead of 590.
    pictures = {{"0;0", {}}, {"0;0", {}}, {"0;0", {}}, {"9072;1000", {}}, {"4536;1000", {}}};
  }
  // A plain paragraph in Arial 10 pt, black.
  static TRTFAktuell paragraph(uint8_t numbering = 0, uint8_t number = 0) {
    TRTFAktuell a(1, 0, 0, 0, 0, 0, 0, numbering, number, 0, 0, 0, 10, 10, 0, 10, 1);
    a.setcharsize(10);
    a.setcharcolor(1);
    return a;
  }
  // The paragraph state is taken by value, so changes made during conversion do not reach the
  // caller. The 7 and "Brief" turn up again in picture names such as pic_Brief7_3.jpg.
  std::string html(const std::string& in, TRTFAktuell a = paragraph()) {
    // RtfToHtml reports through this variable, so it is cleared first and tags left by an earlier
    // call cannot influence the next.
    geerbt = 0;
    return rw.RtfToHtml(7, in, a, "Brief", geerbt, pictures);
  }

  TPictureList pictures;
  int geerbt = 0;
  // P and span are the opening tags that the default paragraph() must produce; the expected texts
  // are built on them.
  const std::string P =
      "<P style=\"text-align:left; margin-top:0cm; padding-bottom:0cm; padding-top:0.100cm; margin-bottom:0.100cm; "
      "line-height:1.000\">";
  const std::string span = "<span style=\"font-size:10pt; color:#000000; font-family:'Arial'\">";
};

TEST_F(RtfToHtmlTest, GoldenParagraphs) {
  const std::string red = "<span style=\"font-size:10pt; color:#FF0000; font-family:'Arial'\">";
  const std::string small = "<span style=\"font-size:10pt; color:#000000; font-family:'Arial'\">";
  // The blank that ends a control word is swallowed, and escaped backslashes and braces come out
  // as plain characters. In the link case the quote and angle brackets of the target are encoded,
  // so they cannot end the attribute early.
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"", P + span + " </span></P>"},
      {"Hallo  Welt\\par ", P + span + "Hallo &nbsp;Welt</span></P>"},
      {"Hallo  Welt", P + span + "Hallo  Welt</span></P>"},  // the last run stays as it is
      {"a\\\\b\\{c\\} {d}", P + span + "a\\b{c} d</span></P>"},
      {"\\cf1 rot", P + red + "rot</span></P>"},
      {"\\b fett\\b0 normal", P + span + "<b>fett</b>normal</span></P>"},
      {"\\super a\\sub b\\nosupersub c", P + span + "<sup>a</sup><sub>b</sub>c</span></P>"},
      {"A\\f1 A\\f0 A", P + span + "A&#x270c;A</span></P>"},
      {"x\\pic3 y", P + span + "x<img width=\"590\" src=\"cid:pic_Brief7_3.jpg\"/>y</span></P>"},
      {"\\href{mailto:a@b.de\"><script>;Post} x",
       P + span + "<a href=\"mailto:a@b.de&quot;&gt;&lt;script&gt;\">Post</a> x</span></P>"},
      {"eins\rzwei", P + span + "eins<br>zwei</span></P>"},
      {"\\i kursiv", P + span + "<i>kursiv</i></span></P>"},
  };
  for (const auto& c : cases) EXPECT_EQ(html(c.in), c.out) << c.in;

  TRTFAktuell twelve = paragraph();
  twelve.setcharsize(12);
  // \fs counts half points and the division drops the remainder, so 21 gives 10 pt. Starting at 12
  // pt shows that the control word overrides the paragraph's own size.
  EXPECT_EQ(html("\\fs21 x", twelve), P + small + "x</span></P>");
}

TEST_F(RtfToHtmlTest, OpenTagsAreClosedAndReported) {
  EXPECT_EQ(html("\\b fett"), P + span + "<b>fett</b></span></P>");
  // The bits are those of checkps: 4 is bold alone, and 3 below is underline 1 plus italic 2. They
  // are reported although the closing tags have been added to the output.
  EXPECT_EQ(geerbt, 4);
  // Closing tags follow the bit order, underline first.
  EXPECT_EQ(html("\\ul\\i x"), P + span + "<u><i>x</u></i></span></P>");
  EXPECT_EQ(geerbt, 3);
}

TEST_F(RtfToHtmlTest, BoldAndItalicAtTheStartGiveBoldOnly) {
  TRTFAktuell a = paragraph();
  // The styles are set in the starting state here and not by control words; an \i in the text does
  // give <i>, as the cases above show.
  a.setcharstyle(TRTFAktuell::kBold | TRTFAktuell::kItalic);
  EXPECT_EQ(html("x", a), P + span + "<b>x</b></span></P>");
}

TEST_F(RtfToHtmlTest, BlanksOnlyGiveNothingAndKeepTheTags) {
  TRTFAktuell a = paragraph();
  // A value other than 0 tells "left untouched" from "reset". RtfToHtml is called directly because
  // html() would clear the variable and keep the changed paragraph to itself.
  int kept = 7;
  // The bytes C2 8D are code 8D hexadecimal, which htmlersatz turns into &nbsp;, so it counts as a
  // blank here.
  EXPECT_EQ(rw.RtfToHtml(1, "  \xC2\x8D ", a, "x", kept, pictures), "");
  EXPECT_EQ(kept, 7);
  EXPECT_EQ(a.paraspacebefore(), 0);
}

TEST_F(RtfToHtmlTest, OneItemNumberedList) {
  // Adding 128 to the item number marks the last item. 129 is therefore first and last at once,
  // and the list is opened and closed around one paragraph. Numbering 2 gives OL and 1 gives UL.
  const std::string out = html("Punkt", paragraph(2, 129));
  EXPECT_EQ(out,
            "<OL style=\"margin-left:-0.3cm; font-size:10pt; color:#000000; font-family:'Arial'\">"
            "<LI style=\"margin-left:-0.700cm; margin-right:0.000cm; margin-top:0cm; margin-bottom:0cm; "
            "padding-top:0.100cm; padding-bottom:0.100cm\">"
            "<P style=\"text-align:left; margin-top:0cm; margin-bottom:0cm; padding-top:0cm; paddingbottom:0cm; "
            "line-height:1.000\">" +
                span + "Punkt</span></LI></OL>");
  // The last item of a longer list: its LI has a blank before padding-top.
  EXPECT_NE(html("x", paragraph(1, 130)).find("margin-bottom:0cm;  padding-top:"), std::string::npos);
  EXPECT_TRUE(html("x", paragraph(1, 130)).ends_with("</LI></UL>"));
  // Without the 128, item 2 leaves the list open for the items that follow.
  EXPECT_TRUE(html("x", paragraph(1, 2)).ends_with("</P></LI>"));
}

TEST_F(RtfToHtmlTest, ParagraphWithLinkAndPicture) {
  EXPECT_EQ(html("Siehe \\href{http://www.zr45.de/preise;Preisliste} und \\pic4 Ende"),
            P + span +
                "Siehe <a href=\"http://www.zr45.de/preise\">Preisliste</a> und "
                "<img width=\"295\" src=\"cid:pic_Brief7_4.jpg\"/>Ende</span></P>");
}

TEST_F(RtfToHtmlTest, TabsFillToTheNextStop) {
  // The tab filler is set in 4 pt, so its blanks must be measured in that size and not in the 10
  // pt of the text.
  const print::Font small{"Arial", 4, Qt::black, 0};
  const int dpi = print::screen_dpi();
  const double blank = print::exact_text_width(small, dpi, U" ") / dpi * 2.54;
  auto tab_blanks = [&](const std::string& out) {
    const std::string open = "font-family:'Arial'\">";
    const size_t at = out.find("4pt");
    const size_t from = out.find(open, at) + open.size();
    const std::string run = out.substr(from, out.find("</span>", from) - from);
    // Each run starts with one ordinary blank followed by entities, hence the 1 added to the
    // count.
    return 1 + static_cast<int>(rtf::strcount("&nbsp;", run));
  };
  // At x = 0 the tab is one pitch wide.
  const int at_start = tab_blanks(html("\\tab x"));
  // Blanks are added until the run is half a blank wider than the gap.
  EXPECT_NEAR(at_start * blank, 1.27 + blank, blank / 2 + 1e-9);
  // After some text it reaches the next multiple of 1.27 cm.
  const print::Font arial{"Arial", 10, Qt::black, 0};
  const std::string text = "Rechnungsbetrag";
  const double x = print::exact_text_width(arial, dpi, U"Rechnungsbetrag") / dpi * 2.54;
  // A text 2.9 cm wide is 0.36 cm past the second stop, which leaves 0.91 cm to the third.
  const double expected = 1.27 - std::fmod(x, 1.27);
  const int after = tab_blanks(html(text + "\\tab x"));
  EXPECT_NEAR(after * blank, expected + blank, blank / 2 + 1e-9);
  // A tab word at the end makes no tab.
  EXPECT_EQ(html("x\\tab"), P + span + "x</span></P>");
  // Nor does one that a character from code 128 on ends.
  EXPECT_EQ(html("x\\tab\xC3\xA4"), P + span + "x&#228;</span></P>");
}

// The digits must follow the known word directly: \fi360 is read as \f with "i360", which is no
// number. \f9 and \pic9 do read as numbers but lie beyond the three fonts and five pictures, so
// they raise the list error instead.
TEST_F(RtfToHtmlTest, NumbersThatDoNotReadAreErrors) {
  EXPECT_THROW(html("\\fi360 x"), EConvertError);
  EXPECT_THROW(html("\\cfx x"), EConvertError);
  EXPECT_THROW(html("\\f9 x"), EStringListError);
  EXPECT_THROW(html("\\pic9 x"), EStringListError);
}

}  // namespace
