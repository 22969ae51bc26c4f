/*
 * Compares two ways of building XML text: the functions inserttag and insertsepatag, which change
 * a string in place, and xml_aufbau, which collects insertions and returns the text at the end.
 * Fixed cases set the expected layout and are run through both ways. Further cases cover missing
 * parents, the two content filters and the hex digits. Finally, random insertions go to both
 * builders and the results must be identical.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/payments/xmltools_.h"

namespace payments {
namespace {

struct einfuegung {
  std::string parent, tag, attributes, content;
};

// anfang is taken by value, so the insertions change a copy and the caller's text stays as it is.
std::string baue(std::string anfang, const std::vector<einfuegung>& schritte, bool sepa) {
  for (const auto& s : schritte) {
    if (sepa) {
      insertsepatag(anfang, s.parent, s.tag, s.attributes, s.content);
    } else {
      inserttag(anfang, s.parent, s.tag, s.attributes, s.content);
    }
  }
  return anfang;
}

// One sequence of insertions with the exact text expected, line breaks included.
struct dokumentfall {
  const char* name;
  bool sepa;
  std::vector<einfuegung> schritte;
  std::string erwartet;
};

// The parent "New" appends at the end of the document. Any other parent receives the child just
// before its last closing tag: A, then B and C into A gives B before C. With Id inside Othr inside
// Id, the last closing tag is the outer one, so Z lands after Othr.
TEST(XmlTools, DocumentsGrowInDocumentOrder) {
  const std::vector<dokumentfall> faelle = {
      {"empty element under New", false, {{"New", "A", "", ""}}, "\r\n<A></A>"},
      {"child between open and close, close follows on its line",
       false,
       {{"New", "A", "", ""}, {"A", "B", "", "x"}},
       "\r\n<A>\r\n<B>x</B></A>"},
      {"second of two same-named elements receives the child",
       false,
       {{"New", "A", "", ""}, {"New", "A", "", ""}, {"A", "B", "", ""}},
       "\r\n<A></A>\r\n<A>\r\n<B></B></A>"},
      {"children follow the ones already there",
       false,
       {{"New", "A", "", ""}, {"A", "B", "", "1"}, {"A", "C", "", "2"}},
       "\r\n<A>\r\n<B>1</B>\r\n<C>2</C></A>"},
      {"attributes after one blank, unescaped",
       false,
       {{"New", "A", "k=\"<&>\"", "v"}},
       "\r\n<A k=\"<&>\">v</A>"},
      {"self-closing tag of inserttag drops its slash",
       false,
       {{"New", "A", "", ""}, {"A", "Numeric/", "", "ignored"}},
       "\r\n<A>\r\n<Numeric/></A>"},
      {"self-closing tag of inserttag keeps attributes",
       false,
       {{"New", "A", "", ""}, {"A", "Numeric/", "Accuracy=\"2\"", ""}},
       "\r\n<A>\r\n<Numeric Accuracy=\"2\"/></A>"},
      {"self-closing tag of insertsepatag keeps its slash, drops attributes",
       true,
       {{"New", "A", "", ""}, {"A", "Leer/", "x=\"1\"", "c"}},
       "\r\n<A>\r\n<Leer/></A>"},
      {"slash under New gets no special treatment",
       false,
       {{"New", "A/", "", ""}},
       "\r\n<A/></A/>"},
      {"nested same name: outer closing tag is the last",
       false,
       {{"New", "Id", "", ""}, {"Id", "Othr", "", ""}, {"Othr", "Id", "", "x"}, {"Id", "Z", "", ""}},
       "\r\n<Id>\r\n<Othr>\r\n<Id>x</Id></Othr>\r\n<Z></Z></Id>"},
      {"insertion into an element closed earlier",
       true,
       {{"New", "A", "", ""}, {"A", "B", "", ""}, {"A", "C", "", ""}, {"B", "D", "", "d"}, {"C", "E", "", "e"}},
       "\r\n<A>\r\n<B>\r\n<D>d</D></B>\r\n<C>\r\n<E>e</E></C></A>"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(baue("", f.schritte, f.sepa), f.erwartet) << f.name;
    // The same steps go to the second builder, whose kind must match the functions used above.
    xml_aufbau linear(f.sepa ? xml_aufbau::art::sepa : xml_aufbau::art::xml);
    for (const auto& s : f.schritte) linear.insert(s.parent, s.tag, s.attributes, s.content);
    EXPECT_EQ(linear.text(), f.erwartet) << f.name << " (linear)";
  }
}

TEST(XmlTools, MissingParentRaisesAndLeavesTheDocument) {
  std::string doc = "<?xml version=\"1.0\"?>\r\n<A></A>";
  // The insertion functions work on doc itself, so a copy is needed to show that a failed call
  // changed nothing.
  const std::string vorher = doc;
  EXPECT_THROW(inserttag(doc, "B", "C", "", ""), EXmlParent);
  EXPECT_THROW(insertsepatag(doc, "a", "C", "", ""), EXmlParent);  // case counts
  EXPECT_EQ(doc, vorher);
  xml_aufbau linear(xml_aufbau::art::sepa);
  linear.insert("New", "A", "", "");
  EXPECT_THROW(linear.insert("B", "C", "", ""), EXmlParent);
  // The failed insertion has left the builder usable and its text unchanged.
  EXPECT_EQ(linear.text(), "\r\n<A></A>");
}

TEST(XmlTools, ContentFilters) {
  // One input with the results of both filters. The XML filter writes ü as a character reference,
  // the SEPA filter as "ue"; byte 80 vanishes in the first and becomes "EUR" in the second. When
  // adding cases, note that a hex escape swallows any hex digit that follows it.
  struct fall {
    std::string ein, xml, sepa;
  };
  // Windows-1252 bytes.
  const std::vector<fall> faelle = {
      {"M\xfcller & <S\xf6hne>", "M&#x00FC;ller &amp; &lt;S&#x00F6;hne&gt;", "Mueller u. (Soehne)"},
      {"\x80 5", " 5", "EUR 5"},
      {"\xdf!", "&#x00DF;!", "ss."},
      {"\x84x\x93", "x", "\x84x\x93"},
      {"\"'", "&quot;&apos;", "''"},
      {"$ {a} \xa7", "$ {a} &#x00A7;", "USD (a) Paragr."},
      {"\xc4\xc6\xd0\xd1\xd8\xdd\xe5\xff", "&#x00C4;&#x00C6;&#x00D0;&#x00D1;&#x00D8;&#x00DD;&#x00E5;&#x00FF;",
       "AeAeNOeYay"},
      {"\xd7\xde\xf0\xf7\xfe\xb0", "&#x00D7;&#x00DE;&#x00F0;&#x00F7;&#x00FE;&#x00B0;", "\xd7\xde\xf0\xf7\xfe\xb0"},
      {"", "", ""},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(filtercontent(f.ein), f.xml) << f.ein;
    EXPECT_EQ(filtersepacontent(f.ein), f.sepa) << f.ein;
  }
  std::string doc;
  // The content is passed raw because the insertion functions filter it themselves; filtering
  // beforehand would escape the ampersand twice.
  inserttag(doc, "New", "A", "", "\xe4&");
  insertsepatag(doc, "New", "B", "", "\xe4&");
  EXPECT_EQ(doc, "\r\n<A>&#x00E4;&amp;</A>\r\n<B>aeu.</B>");
}

TEST(XmlTools, HexDigits) {
  // The result has at least four digits, padded with zeros: 228 is 14 * 16 + 4, hence 00E4.
  const std::vector<std::pair<int, std::string>> faelle = {
      {0, "0000"}, {228, "00E4"}, {223, "00DF"}, {255, "00FF"}, {4096, "1000"}, {65535, "FFFF"}, {43981, "ABCD"}};
  for (const auto& [wert, text] : faelle) EXPECT_EQ(hexstring(wert), text) << wert;
  EXPECT_EQ(minihex(9), '9');
  EXPECT_EQ(minihex(10), 'A');
  EXPECT_EQ(minihex(15), 'F');
}

// Random documents built both ways: the linear builder matches the builder
// that searches the whole text on every insertion.
TEST(XmlTools, LinearBuilderMatchesRebuildPerInsert) {
  // The fixed seed gives the same documents in every run, so a failure can be repeated.
  std::mt19937 zufall(45);
  const std::vector<std::string> namen = {"A", "B", "C", "Id", "D/"};
  for (int lauf = 0; lauf < 200; ++lauf) {
    const bool sepa = lauf % 2 == 1;
    std::string referenz = "<?xml?>";
    xml_aufbau linear(sepa ? xml_aufbau::art::sepa : xml_aufbau::art::xml, "<?xml?>");
    std::vector<std::string> vorhanden;
    for (int i = 0; i < 40; ++i) {
      std::string parent = "New";
      // About four times in five a tag already in the document becomes the parent, so no insertion
      // fails for want of one.
      if (!vorhanden.empty() && zufall() % 5 != 0) parent = vorhanden[zufall() % vorhanden.size()];
      std::string tag = namen[zufall() % namen.size()];
      // Under "New" a slash gets no special treatment and would yield the malformed <D/></D/>, so
      // another tag is used.
      if (parent == "New" && tag.back() == '/') tag = "E";
      const std::string attr = zufall() % 3 == 0 ? "a=\"1\"" : "";
      // The umlaut and ampersand put the filters to work, and the running number makes a misplaced
      // element visible.
      const std::string inhalt = zufall() % 2 == 0 ? "t\xe4&" + std::to_string(i) : "";
      if (sepa) {
        insertsepatag(referenz, parent, tag, attr, inhalt);
      } else {
        inserttag(referenz, parent, tag, attr, inhalt);
      }
      linear.insert(parent, tag, attr, inhalt);
      // A self-closing tag has no closing tag to insert before, so it must never be chosen as a
      // parent.
      if (tag.back() != '/') vorhanden.push_back(tag);
    }
    ASSERT_EQ(linear.text(), referenz) << "run " << lauf;
  }
}

}  // namespace
}  // namespace payments
