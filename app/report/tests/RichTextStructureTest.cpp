// Splitting rich text into paragraphs, the link list and the picture list.

#include <sstream>

#include "app/report/RptRichText.h"
#include "app/report/RptWmfPlayer.h"
#include "app/report/testing/ReportTest.h"
#include "platform/rtl/Exceptions.h"

namespace {

using report_test::ReportTest;

// Feeds rich text strings to the report writer and checks what it makes of them: a paragraph list
// with one settings object per entry, a link list with places left in the text, and a picture list
// with \picN marks. The font, colour and link tables are state of rw that each call fills and the
// tests read straight afterwards. The picture tests build a small metafile byte by byte, pass it
// in as hex text and look at single pixels of the result. The last test skips rw and hands
// hand-made records directly to the metafile player.
class RichTextStructureTest : public ReportTest {
 protected:
  // Stands for the three fixed entries MakePictureList puts first, all empty here. A picture a
  // test pushes therefore gets index 3 and is addressed as \pic3.
  TPictureList pictures{{"0;0", {}}, {"0;0", {}}, {"0;0", {}}};
};

// A document as the editor saves it: a numbered item, three bullets,
// line spacing, a reset by \pard, a sender line and a coloured line.
const char* const kDocument =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\sl360\\slmult1\\lang1031\\f0\\fs20 "
    "Erste \\b fett\\b0  und \\'e4 \\'80.\\par\r\n"
    "\\sl300 Zweite \\super hoch\\par\r\n"
    "{\\pntext\\f0 3.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart3\\pndec{\\pntxta.}}"
    "\\pard\\fi-360\\li720\\sa120 Punkt drei\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}Eins\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}Zwei\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}Drei\\par\r\n"
    "\\pard\\qc ABSENDER Firma\\par\r\n"
    "\\cf2\\fs28 Gr\\'fcn\\par\r\n"
    "}\r\n";

// Gives one line per paragraph with its text in brackets. It serves as the failure message of the
// structure test, so one failed comparison shows the state of the whole list.
std::string describe(const TRtfParagraphs& list) {
  std::ostringstream out;
  for (const TRtfParagraph& p : list) {
    const TRTFAktuell& a = *p.rtfa;
    out << a.paranummer() << " [" << p.text << "] al" << int(a.paraalignment()) << " fi" << a.parafirstindent()
        << " li" << a.paraleftindent() << " ri" << a.pararightindent() << " rule" << int(a.paralinespacingrule())
        << " ls" << a.paralinespacing() << " sa" << a.paraspaceafter() << " sb" << a.paraspacebefore() << " num"
        << int(a.paranumbering()) << "/" << int(a.paranumberingnumber()) << " max" << a.paramaxfontsize() << " min"
        << int(a.paraminfontsize()) << " nf" << int(a.numbcharfont()) << " ns" << int(a.numbcharsize()) << " nc"
        << int(a.numbcharcolor()) << "\n";
  }
  return out.str();
}

TEST_F(RichTextStructureTest, DocumentIntoParagraphs) {
  TRtfParagraphs list;
  // The editor ends its text with a closing brace, a line break and NUL.
  rw.strukturierertf(std::string(kDocument) + '\0', list, 0, pictures);
  // The font and colour tables come from the header groups. They are checked before the
  // paragraphs, whose \f and \cf numbers refer to them.
  EXPECT_EQ(rw.fonttable.Count(), 2);
  EXPECT_EQ(rw.fonttable[0], "Arial");
  EXPECT_EQ(rw.fonttable[1], "Symbol");
  // A colour is stored as red + 256 * green + 65536 * blue, so \red0\green128\blue255 gives 255 *
  // 65536 + 128 * 256. The empty entry before the first semicolon of the table gets no element.
  EXPECT_EQ(rw.colortable, (std::vector<int>{255, 255 * 65536 + 128 * 256}));
  const std::string actual = describe(list);
  // Eight \par marks give eight paragraphs; the brace, line break and NUL behind the last one add
  // no ninth. The check must stop the test, because the code below indexes the list and the rows
  // in step.
  ASSERT_EQ(list.size(), 8u) << actual;
  // Texts and numbering, paragraph by paragraph.
  EXPECT_EQ(list[0].text, "\\f0\\fs20 Erste \\b fett\\b0  und \xC3\xA4 \xE2\x82\xAC.") << actual;
  // From the second paragraph on, the font, size and colour in force are written in front of the
  // text, so that each paragraph can be printed by itself. The \super left open is closed with
  // \nosupersub at the end.
  EXPECT_EQ(list[1].text, "\\f0\\fs20\\cf1 Zweite \\super hoch\\nosupersub") << actual;
  // Expected settings per paragraph. Indents are twips turned into centimetres: -360 / 1440 * 2.54
  // = -0.635 and 720 gives 1.27. Numbering is 2 for a numbered item and 1 for a bullet. The last
  // item of a run has 128 added to its number: 131 is 128 + 3, both for the single item "3." and
  // for the third bullet. The sender line keeps its entry but its text is replaced by the left-out
  // mark.
  const struct {
    int alignment;
    double first, left;
    int rule, numbering, number;
    std::string text;
  } rows[] = {
      {0, 0, 0, 1, 0, 0, list[0].text},
      {0, 0, 0, 1, 0, 0, list[1].text},
      {0, -0.635, 1.27, 0, 2, 131, "\\f0\\fs20\\cf1  Punkt drei"},
      {0, -0.635, 1.27, 0, 1, 1, "\\f0\\fs20\\cf1 Eins"},
      {0, -0.635, 1.27, 0, 1, 2, "\\f0\\fs20\\cf1 Zwei"},
      {0, -0.635, 1.27, 0, 1, 131, "\\f0\\fs20\\cf1 Drei"},
      {1, 0, 0, 0, 0, 0, std::string(rtf::kLeftOut)},
      {1, 0, 0, 0, 0, 0, "\\f0\\fs20\\cf1\\cf2\\fs28 Gr\xC3\xBCn"},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const TRTFAktuell& a = *list[i].rtfa;
    SCOPED_TRACE(actual);
    // Paragraph numbers count from 1, list indices from 0.
    EXPECT_EQ(a.paranummer(), static_cast<int>(i) + 1);
    EXPECT_EQ(a.paraalignment(), rows[i].alignment) << i;
    EXPECT_NEAR(a.parafirstindent(), rows[i].first, 1e-9) << i;
    EXPECT_NEAR(a.paraleftindent(), rows[i].left, 1e-9) << i;
    EXPECT_EQ(a.paralinespacingrule(), rows[i].rule) << i;
    EXPECT_EQ(a.paranumbering(), rows[i].numbering) << i;
    EXPECT_EQ(a.paranumberingnumber(), rows[i].number) << i;
    EXPECT_EQ(list[i].text, rows[i].text) << i;
  }
  // Space after from \sa120 stays for the following paragraphs.
  EXPECT_NEAR(list[2].rtfa->paraspaceafter(), 120 * 2.54 / 1440, 1e-9);
  // The \pard in front of the sender line resets indents and line spacing but not this value: 120
  // twips are still 0.2117 cm here.
  EXPECT_NEAR(list[7].rtfa->paraspaceafter(), 120 * 2.54 / 1440, 1e-9);
  // The coloured line: 14 pt, the largest size of its paragraph.
  EXPECT_EQ(list[7].rtfa->paramaxfontsize(), 14);
  // 10 pt is 0.352778 cm; rule 1 gives one and a half times that.
  EXPECT_NEAR(list[0].rtfa->paralinespacing(), 10 * 2.54 / 72 * 1.5, 1e-9);
  // The \pard before the numbered item ends the one and a half spacing, which leaves the plain
  // 0.3528 cm of a 10-point line.
  EXPECT_NEAR(list[2].rtfa->paralinespacing(), 10 * 2.54 / 72, 1e-9);
}

TEST_F(RichTextStructureTest, TargetDecidesWhichParagraphsStayOut) {
  // Plain text: the last paragraph needs no mark.
  const std::string text = "Hallo\\par ABSENDER Firma\\par BETREFF Angebot\\par KEINHTML x";
  // Each row gives the target number and, for the four paragraphs in order, whether the text is
  // replaced. Targets 0 and 2 drop the ABSENDER and KEINHTML lines, target 1 drops BETREFF and
  // KEINHTML. Dropped paragraphs still count, so the list keeps four entries; target 3 yields no
  // paragraphs at all.
  const struct {
    int ziel;
    std::vector<bool> left_out;
  } cases[] = {{0, {false, true, false, true}}, {1, {false, false, true, true}}, {2, {false, true, false, true}},
               {3, {}}};
  for (const auto& c : cases) {
    TRtfParagraphs list;
    rw.strukturierertf(text, list, c.ziel, pictures);
    // Stops before the loop would read past the expected flags.
    ASSERT_EQ(list.size(), c.left_out.size()) << c.ziel;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].text == rtf::kLeftOut, c.left_out[i]) << c.ziel << " " << i;
    }
  }
}

TEST_F(RichTextStructureTest, PlainTextBecomesArialParagraphs) {
  TRtfParagraphs list;
  rw.strukturierertf("Erste Zeile\\par Zweite\\par Dritte", list, 0, pictures);
  // Text without a header still gets one font and one colour, black, so that the \f0 and \cf1
  // written into the paragraphs have an entry behind them.
  EXPECT_EQ(rw.fonttable.Count(), 1);
  EXPECT_EQ(rw.fonttable[0], "Arial");
  EXPECT_EQ(rw.colortable, std::vector<int>{0});
  ASSERT_EQ(list.size(), 3u);
  // The first paragraph starts with a default colour and size and no font mark; later ones carry
  // the full prefix of font, size and colour.
  EXPECT_EQ(list[0].text, "\\cf1\\fs20 Erste Zeile");
  EXPECT_EQ(list[1].text, "\\f0\\fs20\\cf1 Zweite");
  EXPECT_EQ(list[2].text, "\\f0\\fs20\\cf1 Dritte");
  for (const TRtfParagraph& p : list) {
    // \fs counts half points, so \fs20 reads as 10.
    EXPECT_EQ(p.rtfa->numbcharsize(), 10);
    EXPECT_EQ(p.rtfa->paramaxfontsize(), 10);
  }
}

TEST_F(RichTextStructureTest, HeaderWithoutColourTableGivesNoColours) {
  TRtfParagraphs list;
  rw.strukturierertf("{\\rtf1{\\fonttbl{\\f0 Times New Roman;}}\\uc1\\fs24 Text\\par Rest}", list, 0, pictures);
  EXPECT_TRUE(rw.colortable.empty());
  EXPECT_EQ(rw.fonttable[0], "Times New Roman");
  // Text after the last paragraph mark forms one last paragraph.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, "\\fs24 Text");
  EXPECT_EQ(list[1].text, "\\f0\\fs24\\cf1 Rest");
}

TEST_F(RichTextStructureTest, PictureHeightRaisesTheLinePitch) {
  pictures.push_back({"1440;1440", {}});  // one inch: 72 pt
  TRtfParagraphs list;
  rw.strukturierertf("Bild \\pic3 hier", list, 0, pictures);
  ASSERT_EQ(list.size(), 1u);
  // The picture's 1440 twips are 72 points, which outdoes the 10 points of the words beside it.
  EXPECT_EQ(list[0].rtfa->paramaxfontsize(), 72);
}

TEST_F(RichTextStructureTest, NumbersThatDoNotReadAreErrors) {
  TRtfParagraphs list;
  // A control word whose number cannot be read raises a conversion error instead of falling back
  // to a default size.
  EXPECT_THROW(rw.strukturierertf("{\\rtf1\\uc1\\fsx Text\\par }", list, 0, pictures), EConvertError);
  // The list has entries 0 to 2, so \pic7 points past its end and raises the list error.
  EXPECT_THROW(rw.strukturierertf("Bild \\pic7 \\par ", list, 0, pictures), EStringListError);
}

// Links: the editor's hidden notation, as stored.
const char* const kTwoLinks =
    "Preise \\v\\'01HR\\'02\\v0 \\ul\\cf2 Liste\\ulnone\\cf0 "
    "\\v\\'01/HR:URL=http://zr45.de/preise\\'02\\v0  und \\v\\'01HR\\'02\\v0 \\pic3 Bild"
    "\\v\\'01/HR:URL=http://zr45.de/bild\\'02\\v0  Ende";

TEST_F(RichTextStructureTest, LinksGetPlacesFilledInOrder) {
  // Each link is taken out and leaves the place "\href " with its blank, while address and words
  // go to linklist. The places carry no number; they are matched to the entries purely by order,
  // so the text and linklist have to stay together.
  const std::string placed = rw.MakeLinkList(kTwoLinks);
  ASSERT_EQ(rw.linklist.size(), 2u);
  EXPECT_EQ(rw.linklist[0].url, "http://zr45.de/preise");
  // The name holds just the words. The underline and colour marks around them remain in the text,
  // as the placed string below shows.
  EXPECT_EQ(rw.linklist[0].name, "Liste");
  EXPECT_EQ(rw.linklist[1].url, "http://zr45.de/bild");
  // Words keep the blank that ends them, so that what follows stays text.
  EXPECT_EQ(rw.linklist[1].name, "\\pic3 Bild");
  // Of the two blanks after \href the first belongs to the place and vanishes when it is filled;
  // the second is the blank before "und".
  EXPECT_EQ(placed, "Preise \\ul\\cf2\\ulnone\\cf0 \\href  und \\href  Ende");
  EXPECT_EQ(rw.LinksDruck(placed), "Preise \\ul\\cf2\\ulnone\\cf0 Liste und \\pic3 Bild Ende");
  EXPECT_EQ(rw.Linkshtml(placed),
            "Preise \\ul\\cf2\\ulnone\\cf0 \\href{http://zr45.de/preise;Liste} und "
            "\\href{http://zr45.de/bild;\\pic3 Bild} Ende");
  // A link text holding a place is not filled again.
  rw.linklist = {{"\\href ", "u1"}, {"zwei", "u2"}};
  // The first place becomes "\href " again and the search goes on behind it, so "zwei" fills the
  // place after b. Starting over from the front would put "zwei" into the inserted text.
  EXPECT_EQ(rw.LinksDruck("a\\href b\\href c"), "a\\href bzweic");
}

TEST_F(RichTextStructureTest, KillLinksLeavesTheLinkText) {
  // The blank behind each \v0 stays, hence two blanks after a, while the blank behind \protect and
  // \protect0 goes with the mark, which joins b, c and d.
  EXPECT_EQ(rw.killlinks("a \\v\\'01HR\\'02\\v0 Text\\v\\'01/HR:URL=x\\'02\\v0 b\\protect c\\protect0 d"),
            "a  Text bcd");
}

// A metafile of a 2 x 2 picture: header, mapping records, one
// StretchDIBits of a 2 x 2 24-bit bitmap. Its words 25 and 26 are the
// window extent (height, width).
std::string metafile() {
  std::string m;
  // Metafile numbers are little-endian, so the low byte goes first; w32 below likewise writes the
  // low word first.
  auto w16 = [&](int v) {
    m += static_cast<char>(v & 0xFF);
    m += static_cast<char>((v >> 8) & 0xFF);
  };
  auto w32 = [&](uint32_t v) {
    w16(v & 0xFFFF);
    w16(v >> 16);
  };
  // Header: type, header words, version, size (filled below), objects, max record, 0.
  w16(1), w16(9), w16(0x300), w32(0), w16(0), w32(0), w16(0);
  w32(4), w16(wmf::kSetMapMode), w16(8);             // words 9..12
  w32(5), w16(wmf::kSetWindowOrg), w16(0), w16(0);   // 13..17
  w32(4), w16(0x0102), w16(1);                       // SetBkMode, 18..21
  w32(5), w16(wmf::kSetWindowExt), w16(2), w16(2);   // 22..26: height, width
  // StretchDIBits: rop, usage, src h, src w, ysrc, xsrc, dest h, dest w, y, x, DIB.
  std::string dib;
  auto d32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) dib += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Bitmap header of 40 bytes: 2 x 2 pixels, one plane, 24 bits, 16 bytes of pixels. The string
  // needs its explicit length because it contains zero bytes.
  d32(40), d32(2), d32(2), dib += std::string("\x01\x00\x18\x00", 4), d32(0), d32(16), d32(0), d32(0), d32(0), d32(0);
  // Rows bottom-up, blue green red, padded to four bytes.
  dib += std::string("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00", 8);  // bottom: red, green
  dib += std::string("\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 8);  // top: blue, white
  // Record length in words: 3 for size and function, 11 for the parameters (the raster operation
  // takes two), and 28 for the 56 bytes of the bitmap, 42 together.
  const size_t words = 3 + 11 + dib.size() / 2;
  w32(static_cast<uint32_t>(words)), w16(wmf::kStretchDib), w32(0x00CC0020), w16(0);
  w16(2), w16(2), w16(0), w16(0), w16(2), w16(2), w16(0), w16(0);
  m += dib;
  w32(3), w16(wmf::kEof);
  return m;
}

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes are read as unsigned; a negative char would give a negative index into the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST_F(RichTextStructureTest, PictureListWithFixedAndEmbeddedPictures) {
  QImage letterhead(4, 2, QImage::Format_RGB32);
  letterhead.fill(Qt::blue);
  QImage stamp(3, 3, QImage::Format_RGB32);
  stamp.fill(Qt::white);
  stamp.setPixel(1, 1, qRgb(200, 0, 0));
  const std::string text = "BRIEFKOPF Gru\xC3\x9F UNTERSCHRIFT und STEMPEL {\\pict\\wmetafile8\\picw53\\pich53"
                           "\\picwgoal1134\\pichgoal567 \r\n" + hex(metafile()) + "\r\n} FOTO";
  TPictureList list;
  const std::string out = rw.MakePictureList(text, list, &letterhead, 5000, 1000, &stamp, 800, 800, nullptr, 0, 0);
  // UNTERSCHRIFT and STEMPEL share entry 1. The embedded picture gets number 3 although it stands
  // before FOTO, because 0 to 2 are kept for the fixed pictures.
  EXPECT_EQ(out, "\\pic0  Gru\xC3\x9F \\pic1  und \\pic1  \\pic3  \\pic2 ");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].size, "5000;1000");
  EXPECT_EQ(list[1].size, "800;800");
  // No photo was passed, yet its empty entry must exist, or the embedded pictures would move down
  // to index 2.
  EXPECT_EQ(list[2].size, "0;0");
  EXPECT_TRUE(list[2].picture.isNull());
  // The size comes from the \picwgoal and \pichgoal twips, not from \picw and \pich: 1134 / 1440 *
  // 2.54 is 2.0003 cm.
  EXPECT_EQ(list[3].size, "1134;567");
  EXPECT_NEAR(rw.picwidth(list, 3), 2.0, 1e-3);
  EXPECT_NEAR(rw.picheight(list, 3), 1.0, 1e-3);
  // The stamp is transparent where its bottom-left colour is.
  EXPECT_EQ(qAlpha(list[1].picture.pixel(0, 0)), 0);
  EXPECT_EQ(list[1].picture.pixel(1, 1), qRgb(200, 0, 0));
  // The embedded metafile played: bottom-left red is the transparent colour.
  const QImage& picture = list[3].picture;
  ASSERT_EQ(picture.size(), QSize(2, 2));
  // Bitmap rows are stored bottom-up and QImage counts from the top, so the row written last, blue
  // and white, is row 0.
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 255));
  EXPECT_EQ(qAlpha(picture.pixel(0, 1)), 0);
  EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 255, 0));
}

TEST_F(RichTextStructureTest, DamagedPictureDataGiveAnEmptyPicture) {
  const std::string full = hex(metafile());
  // Four hex digits make a word, so the extent words 25 and 26 are characters 100 to 107. The
  // first case ends before them, the second directly behind them, the third overwrites them with
  // zeros.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"too short for the size words", full.substr(0, 50)},
      {"no records", full.substr(0, 27 * 4)},
      {"size words zero", full.substr(0, 100) + "0000" + "0000" + full.substr(108)},
  };
  for (const auto& c : cases) {
    TPictureList list;
    rw.MakePictureList("{\\pict\\picwgoal10\\pichgoal20 " + c.data + "}", list, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                       0, 0);
    ASSERT_EQ(list.size(), 4u) << c.what;
    EXPECT_EQ(list[3].size, "10;20") << c.what;
    // The case "no records" is checked for its list entry and size alone; whether its picture is
    // null is left open here.
    if (c.data.size() < 27 * 4 || c.what == std::string("size words zero")) {
      EXPECT_TRUE(list[3].picture.isNull()) << c.what;
    }
  }
  TPictureList list;
  EXPECT_THROW(rw.MakePictureList("{\\pict\\picwgoalx\\pichgoal20 00}", list, nullptr, 0, 0, nullptr, 0, 0, nullptr,
                                  0, 0),
               EConvertError);
  // The error leaves the caller's list without even the three fixed entries.
  EXPECT_TRUE(list.empty());
}

// Records of a metafile: size in words, function, parameters.
std::string record(uint16_t function, std::initializer_list<int> params) {
  std::string r;
  auto w16 = [&](int v) {
    r += static_cast<char>(v & 0xFF);
    r += static_cast<char>((v >> 8) & 0xFF);
  };
  // The length counts its own two words and the function word, so a record without parameters is 3
  // words long.
  const uint32_t words = 3 + static_cast<uint32_t>(params.size());
  w16(words & 0xFFFF), w16(words >> 16), w16(function);
  // Parameters go out in file order, which for shapes is the reverse of the drawing call: bottom,
  // right, top, left.
  for (int p : params) w16(p);
  return r;
}

TEST(MetafilePlayer, ShapesPensBrushesAndSavedStates) {
  // The first 18 bytes are the nine header words; the records of the sample picture are left
  // behind.
  const std::string header = metafile().substr(0, 18);
  // Logical 20 x 20 on a 40 x 40 picture: every unit is two pixels.
  const std::string records =
      record(wmf::kSetWindowExt, {20, 20}) + record(wmf::kCreatePenIndirect, {0, 1, 0, 0x00FF, 0}) +
      record(wmf::kCreateBrushIndirect, {0, 0, 0x00FF, 0}) +        // object 1: blue (0x00FF0000)
      record(wmf::kCreateBrushIndirect, {0, 0xFF00, 0x0000, 0}) +   // object 2: green
      record(wmf::kSelectObject, {0}) + record(wmf::kSelectObject, {1}) +
      record(wmf::kRectangle, {9, 9, 1, 1}) + record(wmf::kSaveDC, {}) + record(wmf::kSelectObject, {2}) +
      record(wmf::kEllipse, {19, 9, 11, 1}) + record(wmf::kRestoreDC, {-1}) +
      record(wmf::kPolygon, {3, 11, 11, 19, 11, 11, 19}) +
      record(wmf::kPolygon, {30000, 1, 1}) +  // a count beyond its record
      record(wmf::kEof, {});
  const QImage picture = wmf::play(wmf::placeable_header(40, 40) + header + records);
  ASSERT_EQ(picture.size(), QSize(40, 40));
  // Pixels are twice the logical units. The rectangle from 1 to 9 covers 2 to 18, so (2,10) lies
  // on its red outline and (10,10) in the blue fill. (10,30) is the centre of the green ellipse.
  // (25,25) lies in the triangle drawn after the restore and is blue again; (36,36) lies beyond
  // its slanting side.
  const struct {
    int x, y;
    QRgb colour;
  } pixels[] = {
      {0, 0, qRgb(255, 255, 255)},   {10, 10, qRgb(0, 0, 255)},  {2, 10, qRgb(255, 0, 0)},
      {10, 30, qRgb(0, 255, 0)},     {25, 25, qRgb(0, 0, 255)},  {36, 36, qRgb(255, 255, 255)},
  };
  for (const auto& p : pixels) EXPECT_EQ(picture.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
  // A picture without width and data without a metafile header both give a null image rather than
  // an error.
  EXPECT_TRUE(wmf::play(wmf::placeable_header(0, 10) + header + records).isNull());
  EXPECT_TRUE(wmf::play("not a metafile").isNull());
}

}  // namespace
