// VAT rates, discounts, accounts and the totals of a sales operation.

#include <gtest/gtest.h>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"

namespace {

using data::testing::company_fixture;

class Prices : public testing::Test {
 protected:
  void operation(int nr, double versand, double verpackung, int versandart) {
    c1_.VK.Append();
    c1_.VK.FieldByName("Nr").SetAsInteger(nr);
    c1_.VK.FieldByName("Versandkosten").SetAsFloat(versand);
    c1_.VK.FieldByName("Verpackung").SetAsFloat(verpackung);
    c1_.VK.FieldByName("Versandart").SetAsInteger(versandart);
    c1_.VK.Post();
  }
  // A position delivered by delivery note `lieferschein` dated `geliefert`.
  void delivered_position(int nr, int uposnr, double epreis, int steuer, int lieferschein, TDateTime geliefert) {
    const std::string artikel = "A" + std::to_string(uposnr);
    c1_.VKPOS.Append();
    c1_.VKPOS.FieldByName("Nr").SetAsInteger(nr);
    c1_.VKPOS.FieldByName("UPosNr").SetAsInteger(uposnr);
    c1_.VKPOS.FieldByName("Artikel").SetAsString(artikel);
    c1_.VKPOS.FieldByName("Anzahl").SetAsFloat(1);
    c1_.VKPOS.FieldByName("EPreis").SetAsFloat(epreis);
    c1_.VKPOS.FieldByName("Steuer").SetAsInteger(steuer);
    c1_.VKPOS.Post();
    c1_.VKLIEF.Append();
    c1_.VKLIEF.FieldByName("Vorgang").SetAsInteger(nr);
    c1_.VKLIEF.FieldByName("Nr").SetAsInteger(lieferschein);
    c1_.VKLIEF.FieldByName("Datum").SetAsDateTime(geliefert);
    c1_.VKLIEF.Post();
    c1_.VKART.Append();
    c1_.VKART.FieldByName("Artikel").SetAsString(artikel);
    c1_.VKART.FieldByName("UPosNr").SetAsInteger(uposnr);
    c1_.VKART.FieldByName("VK").SetAsInteger(nr);
    c1_.VKART.FieldByName("Lieferung").SetAsString(" " + std::to_string(lieferschein) + "(1)");
    c1_.VKART.Post();
  }

  // The defaults date the VAT status from the day the company was made;
  // these positions were delivered long before.
  void SetUp() override { c1_.seteinstellung(29, EncodeDate(1990, 1, 1), "1", ""); }

  company_fixture company_;
  TC1& c1_ = company_.c1();
};

TEST_F(Prices, PositionsGoToTheGroupOfTheRateOfTheirDelivery) {
  operation(1, 0, 0, 1);
  delivered_position(1, 1, 100, 1, 501, EncodeDate(2006, 12, 20));
  delivered_position(1, 2, 200, 1, 502, EncodeDate(2007, 1, 5));
  Tgposarray groups;
  EXPECT_EQ(c1_.VKgetGesamt(1, groups, false), 2);
  EXPECT_DOUBLE_EQ(groups[6].g, 100);
  EXPECT_DOUBLE_EQ(groups[6].s, 0.16);
  EXPECT_NEAR(groups[6].u, 16, 1e-9);
  EXPECT_DOUBLE_EQ(groups[1].g, 200);
  EXPECT_DOUBLE_EQ(groups[1].s, 0.19);
  EXPECT_EQ(c1_.VKgetLieferDatum(1, 2, "A2"), EncodeDate(2007, 1, 5));
  EXPECT_EQ(c1_.VKgetLieferDatum(1, 9, "A9"), data::testing::fixture_now());
}

TEST_F(Prices, ShippingAndPackagingAreSplitAtTheMainRate) {
  // Shipping method 1 of the fixture bears VAT, 2 does not.
  operation(2, 11.90, 0, 1);
  Tgposarray groups;
  EXPECT_EQ(c1_.VKgetGesamt(2, groups, false), 1);
  EXPECT_DOUBLE_EQ(groups[11].g, 11.90);
  EXPECT_DOUBLE_EQ(groups[11].s, 0);
  operation(3, 10, 5.95, 2);
  delivered_position(3, 1, 100, 1, 503, EncodeDate(2020, 3, 1));
  EXPECT_EQ(c1_.VKgetGesamt(3, groups, false), 3);
  EXPECT_DOUBLE_EQ(groups[12].g, 10);
  EXPECT_NEAR(groups[11].g, 5, 1e-9);
  EXPECT_NEAR(groups[11].u, 0.95, 1e-9);
  c1_.seteinstellung(29, EncodeDate(2019, 1, 1), "0", "");
  EXPECT_EQ(c1_.VKgetGesamt(3, groups, false), 3);
  EXPECT_DOUBLE_EQ(groups[11].s, 0);
  EXPECT_NEAR(groups[11].g, 5.95, 1e-9);
  EXPECT_EQ(c1_.VKgetGesamt(0, groups, false), 0);
}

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
  EXPECT_EQ(TC1::interpretWG("1 999 2").count(), 2u);
}

TEST_F(Prices, RatesCountriesAndShippingMethods) {
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(EncodeDate(2006, 12, 31), 1), 0.16);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(EncodeDate(2007, 1, 1), 6), 0.19);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(0, 2), 0.07);
  EXPECT_DOUBLE_EQ(c1_.getUstSatz(0, 7), 0);
  EXPECT_THROW(c1_.getUstSatz(EncodeDate(1990, 1, 1), 1), EConvertError);
  EXPECT_EQ(c1_.getSteuerStatus("A"), 2);
  EXPECT_EQ(c1_.getSteuerStatus("CH"), 3);
  EXPECT_EQ(c1_.getSteuerStatus("XX"), 0);
  EXPECT_TRUE(c1_.getVskUst(1));
  EXPECT_FALSE(c1_.getVskUst(2));
  EXPECT_TRUE(c1_.getVskUst(99));
  EXPECT_DOUBLE_EQ(c1_.getvskvorgabe(1), 4.9);
  c1_.seteinstellung(2031, 0, "8400", "");
  int ka = -1;
  EXPECT_EQ(c1_.getVskKonto(1, 0, ka), 8400);
  EXPECT_EQ(ka, 0);
  EXPECT_EQ(c1_.getVpKonto(99, ka), 0);
  EXPECT_EQ(ka, 0);
}

TEST_F(Prices, TaxCodesOfSalesPositions) {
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
  c1_.getVarData(1, "100", 0, 3, name, surcharge);
  EXPECT_EQ(name, "NN");
  EXPECT_TRUE(c1_.lagerartikel("fehlt"));
  EXPECT_TRUE(c1_.lagerartikel("x' OR '1'='1"));
}

}  // namespace
