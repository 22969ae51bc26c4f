// VAT rates, discounts, accounts and the totals of a sales operation.

#include <gtest/gtest.h>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/Rounding.h"

namespace {

using data::testing::company_fixture;

// Builds small sales operations in the tables of a test company and checks the amounts, rates,
// discounts and accounts that TC1 works out from them. operation() writes the head record and
// delivered_position() a position with its delivery; both must have run before VKgetGesamt() fills
// the groups with net g, VAT u and rate s. Tables and groups hold DM amounts, so shown() or
// formfloat() brings them into the currency of a date before they are compared. Tests without an
// operation change settings or single rows and ask TC1 directly. GoogleTest makes a new Prices
// object, and so a new company, for each test.
class Prices : public testing::Test {
 protected:
  // Both costs are gross amounts in DM: the 11.90 of operation 2 shows as 6.08 Euro.
  void operation(int nr, double versand, double verpackung, int versandart) {
    c1_.VK.Append();
    c1_.VK.FieldByName("Nr").SetAsInteger(nr);
    c1_.VK.FieldByName("Versandkosten").SetAsFloat(versand);
    c1_.VK.FieldByName("Verpackung").SetAsFloat(verpackung);
    c1_.VK.FieldByName("Versandart").SetAsInteger(versandart);
    c1_.VK.Post();
  }
  // A position delivered by delivery note `lieferschein` dated `geliefert`.
  void delivered_position(int nr, int uposnr, double epreis, int steuer, int lieferschein, TDateTime geliefert,
                          double anzahl = 1) {
    // The article depends on the position number alone, so A1 turns up in many operations; VK and
    // UPosNr in the VKART row tell them apart.
    const std::string artikel = "A" + std::to_string(uposnr);
    c1_.VKPOS.Append();
    c1_.VKPOS.FieldByName("Nr").SetAsInteger(nr);
    c1_.VKPOS.FieldByName("UPosNr").SetAsInteger(uposnr);
    c1_.VKPOS.FieldByName("Artikel").SetAsString(artikel);
    c1_.VKPOS.FieldByName("Anzahl").SetAsFloat(anzahl);
    c1_.VKPOS.FieldByName("EPreis").SetAsFloat(epreis);
    c1_.VKPOS.FieldByName("Steuer").SetAsInteger(steuer);
    c1_.VKPOS.Post();
    // Each call makes a delivery note of its own, so two positions of one operation can have
    // different delivery dates and with them different rates.
    c1_.VKLIEF.Append();
    c1_.VKLIEF.FieldByName("Vorgang").SetAsInteger(nr);
    c1_.VKLIEF.FieldByName("Nr").SetAsInteger(lieferschein);
    c1_.VKLIEF.FieldByName("Datum").SetAsDateTime(geliefert);
    c1_.VKLIEF.Post();
    c1_.VKART.Append();
    c1_.VKART.FieldByName("Artikel").SetAsString(artikel);
    c1_.VKART.FieldByName("UPosNr").SetAsInteger(uposnr);
    c1_.VKART.FieldByName("VK").SetAsInteger(nr);
    // This text ties the position to its delivery note: note 501 is written as " 501(1)", with a
    // blank in front. Without it the VKLIEF row and its date could not be reached from the
    // position.
    c1_.VKART.FieldByName("Lieferung").SetAsString(" " + std::to_string(lieferschein) + "(1)");
    c1_.VKART.Post();
  }

  // An amount of the totals as shown today: in whole cents of the Euro.
  double shown(double base) {
    std::string name;
    // Nothing is rounded here; the tests pass the product through rtl::round_money before they
    // compare it with a decimal amount.
    return base * c1_.wf(Now(), name);
  }

  // The defaults date the VAT status from the day the company was made;
  // these positions were delivered long before.
  void SetUp() override { c1_.seteinstellung(29, EncodeDate(1990, 1, 1), "1", ""); }

  // Must stay declared before c1_, which is bound to a part of it: members are initialised in the
  // order of their declaration.
  company_fixture company_;
  TC1& c1_ = company_.c1();
};

// Both positions carry tax code 1. The one delivered in December 2006 lands in group 6 at 16
// percent, the one of January 2007 in group 1 at 19 percent.
TEST_F(Prices, PositionsGoToTheGroupOfTheRateOfTheirDelivery) {
  operation(1, 0, 0, 1);
  delivered_position(1, 1, 100, 1, 501, EncodeDate(2006, 12, 20));
  delivered_position(1, 2, 200, 1, 502, EncodeDate(2007, 1, 5));
  Tgposarray groups;
  EXPECT_EQ(c1_.VKgetGesamt(1, groups, false), 2);
  // 100 DM / 1.95583 gives 51.13 Euro, and 16 percent of that gives 8.18.
  EXPECT_EQ(rtl::round_money(shown(groups[6].g)), 51.13);
  EXPECT_DOUBLE_EQ(groups[6].s, 0.16);
  EXPECT_EQ(rtl::round_money(shown(groups[6].u)), 8.18);
  EXPECT_EQ(rtl::round_money(shown(groups[1].g)), 102.26);
  EXPECT_EQ(rtl::round_money(shown(groups[1].u)), 19.43);
  EXPECT_DOUBLE_EQ(groups[1].s, 0.19);
  EXPECT_EQ(c1_.VKgetLieferDatum(1, 2, "A2"), EncodeDate(2007, 1, 5));
  // Operation 1 has no position 9, so the current date of the fixture comes back instead of a
  // delivery date.
  EXPECT_EQ(c1_.VKgetLieferDatum(1, 9, "A9"), data::testing::fixture_now());
}

TEST_F(Prices, ShippingAndPackagingAreSplitAtTheMainRate) {
  // Shipping method 1 of the fixture bears VAT, 2 does not.
  operation(2, 11.90, 0, 1);
  Tgposarray groups;
  // The operation has shipping costs but no position, hence one filled group. No rate applies
  // either: the 11.90 DM stay whole as net, 6.08 Euro.
  EXPECT_EQ(c1_.VKgetGesamt(2, groups, false), 1);
  EXPECT_EQ(rtl::round_money(shown(groups[11].g)), 6.08);
  EXPECT_DOUBLE_EQ(groups[11].s, 0);
  operation(3, 10, 5.95, 2);
  delivered_position(3, 1, 100, 1, 503, EncodeDate(2020, 3, 1));
  // The three groups are the position in 1, packaging in 11 and shipping without VAT in 12. The
  // array still holds the result of operation 2, and the 2.55 below shows that it is replaced and
  // not added to.
  EXPECT_EQ(c1_.VKgetGesamt(3, groups, false), 3);
  EXPECT_EQ(rtl::round_money(shown(groups[12].g)), 5.11);
  // Packaging of 3,04 Euro gross: net and VAT add up to it.
  EXPECT_EQ(rtl::round_money(shown(groups[11].g)), 2.55);
  // The VAT is what the rounded net leaves of the gross: 3.04 - 2.55 = 0.49. Converting the parts
  // of 5.95 DM one by one would give 2.56 and 0.49, a cent too much.
  EXPECT_EQ(rtl::round_money(shown(groups[11].u)), 0.49);
  // The same operation dated before the Euro: whole Pfennige of the DM.
  EXPECT_EQ(c1_.VKgetGesamt(3, groups, false, EncodeDate(2001, 6, 1)), 3);
  // The date passed in picks the currency only. The rate still follows the delivery of 2020, so
  // 5.95 DM splits at 19 percent into 5.00 and 0.95.
  EXPECT_EQ(rtl::round_money(groups[11].g), 5.0);
  EXPECT_EQ(rtl::round_money(groups[11].u), 0.95);
  EXPECT_EQ(groups[12].g, 10);
  // From 2019 on the setting says "0", and the delivery of 2020 falls under it: packaging is no
  // longer split and shows its whole 3.04 Euro as net.
  c1_.seteinstellung(29, EncodeDate(2019, 1, 1), "0", "");
  EXPECT_EQ(c1_.VKgetGesamt(3, groups, false), 3);
  EXPECT_DOUBLE_EQ(groups[11].s, 0);
  EXPECT_EQ(rtl::round_money(shown(groups[11].g)), 3.04);
  EXPECT_EQ(c1_.VKgetGesamt(0, groups, false), 0);
}

// Over prices, quantities, rates, extra costs and both currencies: the lines
// as printed add up to each group's net, the printed nets and VAT to the
// printed total, and the total stored converts back to exactly that.
TEST_F(Prices, PrintedPartsAddUpToThePrintedTotalInEitherCurrency) {
  struct line {
    double epreis, anzahl;
    int steuer;
  };
  struct fall {
    std::vector<line> lines;
    double versand, verpackung;
    int versandart;
  };
  // Many prices lie on half a cent, such as 1.005 and 2.675, which a double holds slightly too
  // low; others have more than two decimals or a fractional quantity. Tax codes 0, 1 and 2 and
  // both shipping methods occur.
  const std::vector<fall> faelle = {
      {{{47.11, 1, 1}}, 0, 0, 1},
      {{{4.50, 1, 1}}, 0, 0, 1},
      {{{5.11, 2, 1}, {0.285, 3, 2}}, 4.90, 1.05, 1},
      {{{12.02, 1, 1}, {20.06, 1, 2}, {1.005, 7, 1}}, 3.33, 2.22, 2},
      {{{0.01, 333, 2}, {19.99, 0.5, 1}, {99.995, 1, 0}}, 0, 7.77, 1},
      {{{1234.565, 3, 1}, {0.335, 11, 2}, {8.355, 2, 2}}, 11.90, 0, 2},
      {{{2.675, 4, 2}}, 6.95, 3.45, 1},
      {{{14.995, 6, 1}, {3.3333, 3, 1}, {0.125, 1, 2}}, 0.99, 0.49, 1},
  };
  const auto number = [](const std::string& text) { return WstrToFloat(text); };
  int nr = 40;
  // The first date prints in DM, the second in Euro. nr runs on through both rounds, so the 16
  // operations get the numbers 41 to 56 and never share rows.
  for (const TDateTime datum : {EncodeDate(2001, 6, 1), EncodeDate(2023, 6, 1)})
    for (const fall& f : faelle) {
      SCOPED_TRACE(std::to_string(nr) + " " + DateToStr(datum));
      operation(++nr, f.versand, f.verpackung, f.versandart);
      std::array<double, 13> printed_lines{};
      int uposnr = 0;
      for (const line& l : f.lines) {
        ++uposnr;
        // Operation 41 gets notes from 1311 on, operation 42 from 1321 on; the numbers stay
        // distinct while an operation has fewer than ten lines. The delivery in 2020 also keeps
        // code 1 in group 1; one in 2006 would move it to group 6 and break the comparison by
        // index below.
        delivered_position(nr, uposnr, l.epreis, l.steuer, 900 + nr * 10 + uposnr, EncodeDate(2020, 3, 1), l.anzahl);
        // The unit price as printed times the quantity, to the cent.
        const double unit = number(formfloatNKW(l.epreis, datum));
        EXPECT_EQ(number(formfloat(line_amount_at(l.epreis, l.anzahl, datum), datum)),
                  rtl::round_money(unit * l.anzahl));
        printed_lines[static_cast<size_t>(l.steuer)] += rtl::round_money(unit * l.anzahl);
      }
      Tgposarray groups;
      c1_.VKgetGesamt(nr, groups, false, datum);
      double parts = 0;
      for (size_t i = 0; i < groups.size(); ++i) {
        const double net = number(formfloat(groups[i].g, datum));
        const double vat = number(formfloat(groups[i].u, datum));
        if (i <= 5) EXPECT_EQ(rtl::round_money(printed_lines[i]), net) << "group " << i;
        // VAT is taken from the printed net, not from the exact one. Group 11 is left out because
        // its VAT is the rest of a gross amount: 2.55 at 19 percent would give 0.48, where 0.49 is
        // right.
        if (groups[i].s != 0 && i <= 10) EXPECT_EQ(rtl::round_money(net * groups[i].s), vat) << "group " << i;
        parts += net + vat;
      }
      double gross = 0;
      for (const Tgpos& g : groups) gross += g.g + g.u;
      const double total = number(formfloat(gross, datum));
      // The first case shows why rounding comes before adding: 47.11 DM prints as 24.09 Euro net
      // and 4.58 VAT, together 28.67, while the exact gross of 56.0609 DM would convert to 28.66.
      EXPECT_EQ(rtl::round_money(parts), total);
      // The extra costs keep the gross amount entered.
      const double extra = f.versandart == 1 ? f.versand + f.verpackung : f.verpackung;
      EXPECT_EQ(rtl::round_money(number(formfloat(groups[11].g, datum)) + number(formfloat(groups[11].u, datum))),
                number(formfloat(extra, datum)));
      // A claim stored as total / factor shows the total again.
      std::string name;
      const double factor = c1_.wf(datum, name);
      EXPECT_EQ(rtl::round_money(cents_at(gross, datum) * factor), total);
      EXPECT_EQ(formfloat(cents_at(gross, datum), datum), formfloat(gross, datum));
    }
}

// A setting reads percent, bar, product groups: ALLE takes all, OHNE all but those listed, and a
// list may use blanks or commas. A percentage that is no number gives no discount, and neither
// does group 256, since the groups end at 255.
TEST_F(Prices, DiscountsOfPriceLevelsByProductGroup) {
  const struct {
    const char* setting;
    int group;
    double discount;
  } cases[] = {{"10|ALLE", 200, 0.1},       {"5|OHNE 3 12", 3, 0},  {"5|OHNE 3 12", 12, 0},
               {"5|OHNE 3 12", 4, 0.05},    {"7|12,14", 14, 0.07},  {"7|12,14", 13, 0},
               {"x|ALLE", 1, 0},            {"10|ALLE", 256, 0},    {"0|0", 0, 0}};
  for (const auto& c : cases) {
    c1_.seteinstellung(67, 0, c.setting, "");
    EXPECT_DOUBLE_EQ(c1_.getRabatt(2, c.group), c.discount) << c.setting << " / " << c.group;
  }
  EXPECT_EQ(TC1::interpretWG("").count(), 0u);
  EXPECT_EQ(TC1::interpretWG("ALLE").count(), 256u);
  // 999 lies beyond the last group and is dropped, which leaves 1 and 2.
  EXPECT_EQ(TC1::interpretWG("1 999 2").count(), 2u);
}

TEST_F(Prices, RatesCountriesAndShippingMethods) {
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(EncodeDate(2006, 12, 31), 1), 0.16);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(EncodeDate(2007, 1, 1), 6), 0.19);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(0, 2), 0.07);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(0, 7), 0);
  // A date before the known rates throws instead of giving 0, which would pass for a position
  // without VAT.
  EXPECT_THROW(c1_.getUstSatz(EncodeDate(1990, 1, 1), 1), EConvertError);
  EXPECT_EQ(c1_.getSteuerStatus("A"), 2);
  EXPECT_EQ(c1_.getSteuerStatus("CH"), 3);
  EXPECT_EQ(c1_.getSteuerStatus("XX"), 0);
  EXPECT_TRUE(c1_.getVskUst(1));
  EXPECT_FALSE(c1_.getVskUst(2));
  // An unknown shipping method counts as bearing VAT.
  EXPECT_TRUE(c1_.getVskUst(99));
  EXPECT_DOUBLE_EQ(c1_.getvskvorgabe(1), 4.9);
  c1_.seteinstellung(2031, 0, "8400", "");
  // Starts at a value that is not expected, so the check for 0 fails if the call leaves ka alone.
  int ka = -1;
  EXPECT_EQ(c1_.getVskKonto(1, 0, ka), 8400);
  EXPECT_EQ(ka, 0);
  EXPECT_EQ(c1_.getVpKonto(99, ka), 0);
  EXPECT_EQ(ka, 0);
}

TEST_F(Prices, TaxCodesOfSalesPositions) {
  // With status 1 and code 2 the party alone decides: 0 keeps code 2, 1 turns it into 1, and 2
  // into 0. The key is 1 wherever a code remains, and a larger number where the code becomes 0.
  const struct {
    int status, party, code, expected_code, expected_key;
  } cases[] = {{1, 0, 2, 2, 1}, {1, 2, 2, 0, 32897}, {1, 1, 6, 0, 36865}, {2, 0, 1, 5, 1},
               {0, 0, 6, 0, 40961}, {1, 1, 2, 1, 1}};
  for (const auto& c : cases) {
    int key = -1;
    EXPECT_EQ(c1_.VKgetstschl(c.status, c.party, c.code, key), c.expected_code) << c.status << c.party << c.code;
    EXPECT_EQ(key, c.expected_key) << c.status << c.party << c.code;
  }
}

TEST_F(Prices, StockVariantsAndArticles) {
  c1_.AEI.Append();
  c1_.AEI.FieldByName("Artikelstamm").SetAsString("100");
  c1_.AEI.FieldByName("Artikelnummer").SetAsString("100*0001*0000");
  c1_.AEI.FieldByName("Lagerartikel").SetAsBoolean(true);
  c1_.AEI.FieldByName("Bestand").SetAsFloat(5);
  c1_.AEI.FieldByName("Lieferzeit").SetAsInteger(14);
  c1_.AEI.Post();
  double missing = -1;
  // Eight are wanted and five in stock: three are missing, so the delivery time of the article
  // counts. Five can be met from stock, which gives 0 days.
  EXPECT_EQ(c1_.VKgetLieferfrist("100*0001*0000", 8, missing), 14);
  EXPECT_DOUBLE_EQ(missing, 3);
  EXPECT_EQ(c1_.VKgetLieferfrist("100*0001*0000", 5, missing), 0);
  EXPECT_DOUBLE_EQ(missing, 0);
  c1_.AV2.Append();
  c1_.AV2.FieldByName("Artikelnummer").SetAsString("100");
  c1_.AV2.FieldByName("Var1Nummer").SetAsInteger(2);
  c1_.AV2.FieldByName("Nummer").SetAsInteger(3);
  c1_.AV2.FieldByName("Name").SetAsString("blau");
  c1_.AV2.FieldByName("VK_Zuschlag").SetAsFloat(1.5);
  c1_.AV2.Post();
  std::string name;
  double surcharge = 0;
  c1_.getVarData(2, "100", 2, 3, name, surcharge);
  EXPECT_EQ(name, "blau");
  EXPECT_DOUBLE_EQ(surcharge, 1.5);
  // The row above belongs to the second variant level; the first has none for this article, and
  // the name falls back to NN.
  c1_.getVarData(1, "100", 0, 3, name, surcharge);
  EXPECT_EQ(name, "NN");
  // An article that is not found counts as a stock article, and so does a number with quotes in
  // it.
  EXPECT_TRUE(c1_.lagerartikel("fehlt"));
  EXPECT_TRUE(c1_.lagerartikel("x' OR '1'='1"));
}

}  // namespace
