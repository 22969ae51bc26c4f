// Lookups of customers, addresses, phone numbers and text blocks.

#include <gtest/gtest.h>

#include "app/data/D1_.h"
#include "app/data/ListPort.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;

// Gives each test its own open company and two helpers that append rows straight to the customer
// and address tables, past any input checks of the forms.
class Lookups : public testing::Test {
 protected:
  void party(int nr, int anrede, const std::string& name1, const std::string& name2) {
    c1_.KK.Append();
    c1_.KK.FieldByName("Nr").SetAsInteger(nr);
    c1_.KK.FieldByName("Art").SetAsInteger(1);
    c1_.KK.FieldByName("Anrede").SetAsInteger(anrede);
    c1_.KK.FieldByName("Name1").SetAsString(name1);
    c1_.KK.FieldByName("Name2").SetAsString(name2);
    c1_.KK.Post();
  }
  void address(int nr, int art, const std::string& land, const std::string& plz, const std::string& ort) {
    c1_.KADR.Append();
    c1_.KADR.FieldByName("Nr").SetAsInteger(nr);
    c1_.KADR.FieldByName("Art").SetAsInteger(art);
    // The street carries the address kind, so a test can tell from the answer which of several
    // addresses was used.
    c1_.KADR.FieldByName("Strasse").SetAsString("Straße " + std::to_string(art));
    c1_.KADR.FieldByName("Land").SetAsString(land);
    c1_.KADR.FieldByName("IntPlz").SetAsString(plz);
    c1_.KADR.FieldByName("Ort").SetAsString(ort);
    c1_.KADR.Post();
  }

  // Must stay ahead of c1_, since members are initialised in the order of declaration and the
  // reference is taken from the open company.
  company_fixture company_;
  TC1& c1_ = company_.c1();
};

// With salutations 6 and 7 a name field holds two parts divided by a semicolon, and the lines put
// them together per person: "Anna;Hans" under "Muster" gives "Frau Anna und" and then "Herrn Hans
// Muster". Number 0 stands for the cash sale. An unknown customer or line kind gives an empty
// line.
TEST_F(Lookups, AddressBlockLinesBySalutation) {
  party(10, 3, "Muster", "Hans");
  party(11, 6, "Muster", "Anna;Hans");
  party(12, 1, "Holz GmbH", "");
  party(13, 7, "Muster;Anna", "Meier;Hans");
  const struct {
    int art, nr;
    const char* line;
  } cases[] = {
      {1, 0, "Barverkauf"},           {2, 0, ""},
      {1, 10, "Herrn"},               {2, 10, "Hans Muster"},
      {11, 10, "Hans Muster"},        {1, 11, "Frau Anna und"},
      {2, 11, "Herrn Hans Muster"},   {11, 11, "Anna+Hans Muster"},
      {1, 12, "Firma"},               {2, 12, "Holz GmbH"},
      {10, 12, "Holz GmbH "},         {12, 12, ""},
      {1, 13, "Frau Anna Muster"},    {2, 13, "Herrn Hans Meier"},
      {1, 99, ""},                    {13, 10, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c1_.getAdressZeile(c.art, c.nr), c.line) << c.art << "/" << c.nr;
  EXPECT_EQ(c1_.getKKbez(10), "Muster, Hans");
  // The blank between the two names is written even when the second is empty, so the result ends
  // in a blank.
  EXPECT_EQ(c1_.getKKbez(12), "Holz GmbH ");
  EXPECT_EQ(c1_.getKKbez(99), "");
}

TEST_F(Lookups, AddressesFallBackByKindAndMakePostalLines) {
  party(20, 2, "Nur", "Lieferung");
  address(20, 2, "", "12345", "Lieferort");
  party(21, 2, "Mit", "Land");
  address(21, 0, "D", "79098", "Freiburg");
  address(21, 1, "", "79098", "Freiburg");
  address(21, 2, "CH", "CH-8050", "Zürich");
  // Asking for kind 0 falls back to the one address there is, kind 2; asking for kind 1 does not.
  EXPECT_EQ(c1_.getStrasse(20, 0), "Straße 2");
  EXPECT_EQ(c1_.getStrasse(20, 1), "");
  // The country goes in front of the postcode unless it is empty or the postcode already begins
  // with it, as "CH-8050" does.
  EXPECT_EQ(c1_.getPlzOrt(21, 0), "D  79098  Freiburg");
  EXPECT_EQ(c1_.getPlzOrt(21, 1), "79098  Freiburg");
  EXPECT_EQ(c1_.getPlzOrt(21, 2), "CH-8050  Zürich");
  EXPECT_EQ(c1_.getPlzOrt(99, 0), "n.n.  n.n.");
}

TEST_F(Lookups, FreeNumbersEmailAndPhones) {
  EXPECT_EQ(c1_.nextFreeKK(true, 0), 1);
  for (int nr = 10001; nr <= 10006; ++nr) party(nr, 0, "K", "");
  // The flag gives the direction: from 10004 the next gap upwards is 10007 and downwards 10000.
  // Starting from 0 gives the number after the highest, although 1 is free as well; 1 comes out
  // only while the table is empty.
  EXPECT_EQ(c1_.nextFreeKK(true, 10004), 10007);
  EXPECT_EQ(c1_.nextFreeKK(false, 10004), 10000);
  EXPECT_EQ(c1_.nextFreeKK(true, 0), 10007);
  // Edit works on the current row, so the customer has to be found first.
  c1_.KK.FindKey({TVariant(10001)});
  c1_.KK.Edit();
  c1_.KK.FieldByName("Email").SetAsString("keine-adresse");
  c1_.KK.Post();
  // A text without an @ is not handed out as an e-mail address.
  EXPECT_EQ(c1_.getEmail(10001), "");
  for (const char* label : {"Telefon", "Telefax"}) {
    c1_.KTEL.Append();
    c1_.KTEL.FieldByName("Ktonr").SetAsInteger(10001);
    c1_.KTEL.FieldByName("TelBez").SetAsString(label);
    c1_.KTEL.FieldByName("Telefon").SetAsString(std::string(label) + " 0761");
    c1_.KTEL.Post();
  }
  EXPECT_EQ(c1_.getTelefon(10001), "Telefon 0761");
  EXPECT_EQ(c1_.getTel(10001, "FAX"), "Telefax 0761");
  EXPECT_TRUE(c1_.TelMatch("Tele?ax*", 10001));
  // The pattern has to fit from the first character on, so "Fax*" does not find "Telefax"; getTel,
  // by contrast, finds "FAX" inside the label and ignores case.
  EXPECT_FALSE(c1_.TelMatch("Fax*", 10001));
  // Customer 0 has no account of its own and gets one of two collective accounts, depending on the
  // second argument.
  EXPECT_EQ(c1_.kkgetfibukonto(0, 1), 140);
  EXPECT_EQ(c1_.kkgetfibukonto(0, 0), 130);
  EXPECT_EQ(c1_.kkgetfibukonto(10001, 0), 10001);
}

// Stands in for the list control on a form. It starts with index 5 and the text "alt", values that
// no filling of the list should leave behind, so a missed reset shows up in the test.
class fake_list : public data::list_port {
 public:
  TStrings& items() override { return items_; }
  int item_index() const override { return index_; }
  void set_item_index(int index) override { index_ = index; }
  std::string text() const override { return text_; }
  void set_text(const std::string& text) override { text_ = text; }
  int text_width(const std::string& text) const override { return static_cast<int>(text.size()) * 7; }

 private:
  TStringList items_;
  int index_ = 5;
  std::string text_ = "alt";
};

TEST_F(Lookups, TextBlocksByUsageAndLanguage) {
  // The fixture's text blocks: "Zahlungsziel" (1, usage 1) and "AGB" (2, usage 2).
  EXPECT_EQ(c1_.getTextNr("AGB"), 2);
  EXPECT_EQ(c1_.getTextNr("Fehlt"), -1);
  EXPECT_EQ(c1_.getTextText(1), "Zahlungsziel");
  EXPECT_EQ(c1_.getTextInhalt(1, 0), "Zahlbar innerhalb von 14 Tagen.\r\nVielen Dank.");
  // Missing contents come back as a single blank, not as an empty string; callers that test for
  // "nothing" have to allow for that. getstring answers the same way below.
  EXPECT_EQ(c1_.getTextInhalt(1, 1), " ");
  EXPECT_EQ(c1_.getTextInhalt(42, 0), " ");
  fake_list list;
  c1_.maketextitems(list, 1, -1);
  ASSERT_EQ(list.items().Count(), 1);
  EXPECT_EQ(list.item_index(), 0);
  EXPECT_EQ(list.text(), "Zahlungsziel");
  // No block has this usage, so the second filling must also remove what the first one left:
  // entries, selection and text.
  c1_.maketextitems(list, 3, 1);
  EXPECT_EQ(list.items().Count(), 0);
  EXPECT_EQ(list.item_index(), -1);
  EXPECT_EQ(list.text(), "");
  TStringList names;
  c1_.MakeTextItemsDB(names, 2);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "AGB");
  // The same list is passed again on purpose: an unmatched usage has to clear the earlier "AGB".
  c1_.MakeTextItemsDB(names, 35);
  EXPECT_EQ(names.Count(), 0);
  EXPECT_EQ(c1_.getstring(1, 1, 1), "Invoice");
  EXPECT_EQ(c1_.getstring(0, 9, 9), " ");
}

TEST(Helpers, SearchKeysPartsAndWildcards) {
  EXPECT_EQ(upstr("Müßig straße"), "MUESSIG STRASSE");
  EXPECT_EQ(umdrehen(" Muster ; Anna "), "Anna Muster");
  EXPECT_EQ(umdrehen("Muster"), "Muster");
  EXPECT_EQ(getteil("Anna; Hans", 2), "Hans");
  // Without a semicolon the whole text counts as either part, so asking for the second part of a
  // single name gives that name.
  EXPECT_EQ(getteil("Anna", 2), "Anna");
  EXPECT_TRUE(matching("*a*a*b", std::string(1000, 'a') + "b"));
  // The closing b is missing, so the match can fail only after the stars have been tried. A
  // matcher that tries every split of the 1000 letters between three stars would take very long
  // here.
  EXPECT_FALSE(matching("*a*a*b", std::string(1000, 'a')));
  EXPECT_TRUE(matching("", ""));
  EXPECT_FALSE(matching("?", ""));
}

}  // namespace
