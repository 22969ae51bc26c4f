// Barcodes, texts, tracking entries, server URLs, files and mail bodies.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "app/data/D1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;

// Check digits are worked out by weighting the digits in turn and filling the sum up to the next
// ten. For 400638133393 the weights 1 and 3 give 20 + 3 * 23 = 89, so the last digit must be 1.
// The eight-digit code starts with weight 3: 9638507 sums to 86 and needs a 4.
TEST(Texts, BarcodesAndCheckDigits) {
  EXPECT_TRUE(isEAN("4006381333931"));
  EXPECT_FALSE(isEAN("4006381333932"));
  EXPECT_FALSE(isEAN("400638133393"));
  EXPECT_FALSE(isEAN("400638133393a"));
  EXPECT_TRUE(isEAN("96385074"));
  EXPECT_EQ(bcvoll(1, "400638133393"), "4006381333931");
  EXPECT_EQ(bcvoll(0, "9638507"), "96385074");
  // Short input is filled with zeros on the right up to twelve digits: 120000000000 sums to 1 + 3
  // * 2 = 7, so the check digit is 3. Blanks give an empty result instead of a row of zeros, and
  // kind 2 hands its text back unchanged.
  EXPECT_EQ(bcvoll(1, "12"), "1200000000003");
  EXPECT_EQ(bcvoll(1, "   "), "");
  EXPECT_EQ(bcvoll(2, "abc"), "abc");
  // The result is 98 less the remainder by 97, as two digits: 97 leaves 0 and gives 98, 95 leaves
  // 95 and gives 3, padded to 03.
  EXPECT_EQ(hugemodulo("97", 97), "98");
  EXPECT_EQ(hugemodulo("95", 97), "03");
}

TEST(Texts, NamesCountriesAndTrackingEntries) {
  EXPECT_EQ(upstr("Müller-Straße"), "MUELLER-STRASSE");
  EXPECT_EQ(extractland("D-79098 Freiburg"), "D");
  EXPECT_EQ(extractland("A 1010 Wien"), "A");
  EXPECT_EQ(extractland(" Freiburg "), "Freiburg");
  // The colon turns into a blank beside the one already there, hence two blanks in the result.
  EXPECT_EQ(entferneUngueltigeZeichen("12/2024: A*B"), "12-2024  A-B");
  Tartausgang items;
  // An entry is a number followed by its quantity in brackets, with a decimal comma: 18(1,5) is
  // number 18, quantity 1.5.
  ASSERT_EQ(makeartausgang(" 17(2) 18(1,5)", items), 2);
  EXPECT_EQ(items[0].nr, 17);
  EXPECT_DOUBLE_EQ(items[0].anzahl, 2);
  EXPECT_EQ(items[1].nr, 18);
  EXPECT_DOUBLE_EQ(items[1].anzahl, 1.5);
  EXPECT_EQ(makeartausgang("", items), 0);
  std::string many;
  // Forty entries go in and thirty are taken; the rest is dropped without an error, so the last
  // filled index is 29.
  for (int i = 1; i <= 40; ++i) many += " " + std::to_string(i) + "(1)";
  EXPECT_EQ(makeartausgang(many, items), 30);
  EXPECT_EQ(items[29].nr, 30);
  TStringList lines;
  EXPECT_FALSE(strToStringlist("eins\r\n\r\nzwei", lines));
  EXPECT_EQ(lines.Text(), "eins\r\n\r\nzwei\r\n\r\n");
  EXPECT_TRUE(strToStringlist("<HTML>x", lines));
}

TEST(Texts, ServerUrlsAreEncodedByteForByte) {
  // The umlaut, two bytes in UTF-8, goes out as the single byte FC, and the percent sign is itself
  // encoded; the blank and the URL's own separators stay.
  EXPECT_EQ(kodiere("/neu?name=Müller 100%"), "/neu?name=M%FCller 100%25");
  EXPECT_EQ(hexstr(10), "0A");
  EXPECT_EQ(withoutlastslash("a\\"), "a");
}

TEST(Texts, FilesAndFolders) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("zr_texts_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(makevz((folder / "a" / "b").string()));
  // The unnamed stream is closed at the end of this statement, so all bytes are on disk before the
  // copy starts.
  std::ofstream((folder / "quelle").string()) << std::string(3000000, 'x');
  EXPECT_TRUE(kopieredatei((folder / "quelle").string(), (folder / "ziel").string()));
  EXPECT_EQ(dateisize((folder / "ziel").string()), 3000000);
  EXPECT_THROW(dateisize((folder / "fehlt").string()), Exception);
  EXPECT_THROW(kopieredatei((folder / "fehlt").string(), (folder / "x").string()), Exception);
  EXPECT_FALSE(testreadonly(folder.string()));
  EXPECT_TRUE(ERASEDATEI((folder / "ziel").string()));
  EXPECT_FALSE(ERASEDATEI((folder / "ziel").string()));
  // Moves the working directory out of the folder, so that the process is not left standing in a
  // deleted one.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
}

TEST(Texts, MailBodies) {
  company_fixture company;
  TC1& c1 = company.c1();
  c1.seteinstellung(1, 0, "Holz & Söhne", "");
  c1.seteinstellung(3, 0, "Weg 1", "");
  c1.seteinstellung(4, 0, "79098", "");
  c1.seteinstellung(5, 0, "Freiburg", "");
  c1.seteinstellung(7, 0, "0761 <1>", "");
  c1.seteinstellung(109, 0, "www.holz.example", "");
  // One occurrence of the word is replaced, the second stays as text. Settings 4 and 5 share a
  // line.
  EXPECT_EQ(fillinabsender("ABSENDER ABSENDER"),
            "Holz & Söhne\r\nWeg 1\r\n79098 Freiburg\r\n0761 <1>\r\n\r\nwww.holz.example ABSENDER");
  const std::string html = fillinabsender("<html>ABSENDER</html>");
  EXPECT_NE(html.find("<strong>Holz &amp; S&ouml;hne</strong>"), std::string::npos) << html;
  EXPECT_NE(html.find("<strong>0761 &lt;1&gt;</strong>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"http://www.holz.example\">www.holz.example</a>"), std::string::npos) << html;
  // A value with a script scheme must not become a link in the mail.
  c1.seteinstellung(109, 0, "javascript:alert(1)", "");
  EXPECT_EQ(fillinabsender("<html>ABSENDER").find("<a "), std::string::npos);

  // An empty line separates paragraphs; the address is recognised in capitals too, and the full
  // stop after it stays outside the link.
  const std::string mail = makehtml("Erste Zeile\r\n\r\nSiehe WWW.holz.example.");
  EXPECT_NE(mail.find("<p>Erste Zeile</p>\r\n<p>Siehe <a href=\"http://WWW.holz.example\">WWW.holz.example</a>.</p>"),
            std::string::npos)
      << mail;
  EXPECT_EQ(mail.rfind("<!DOCTYPE HTML PUBLIC", 0), 0u);
  EXPECT_EQ(makehtml("\r\n"), "\r\n");
  EXPECT_EQ(filterhtmlcontent("a<b>&\"€"), "a&lt;b&gt;&amp;&quot;&euro;");
}

TEST(Texts, VirtualPrintersPrintOneCopy) {
  for (const char* name : {"Microsoft XPS Document Writer", "Fax", "PDF24"}) EXPECT_TRUE(nureinekopie(name)) << name;
  EXPECT_FALSE(nureinekopie("LaserJet 4"));
}

}  // namespace
