// Purchase terms text, party names, tax deviation entries, barcodes and
// the names articles are printed and shown by.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/D1_.h"
#include "app/data/ViewPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

// Reads back small facts about articles, parties, operations and taxes through TC1 and compares
// each with the rows they came from. The suite's seed fills one company by appending table
// records, with the payment method ahead of the purchase operations that name it and the masters
// ahead of their variants and stock. Most tests loop over a table of cases and print the failing
// case's key. Tests that add parties or operations take numbers the seed leaves free. The last
// test stands apart and builds its own company around the starter template's text file.
constexpr int supplier = 300, purchase_op = 31, purchase_op_missing_method = 32;

// One article master as the seed writes it. An empty variant name means the article has no such
// variant; trenner is the text set between the two variant parts, as in "rot/Größe XL".
struct article {
  const char* master;
  const char* kurz;
  const char* v1_name;
  const char* v2_name;
  const char* trenner;
};

void add_article(TC1& c1, const article& a) {
  c1.AST.Append();
  c1.AST.FieldByName("Artikelnummer").SetAsString(a.master);
  c1.AST.FieldByName("Kurzbezeichnung").SetAsString(a.kurz);
  c1.AST.FieldByName("V1_Name").SetAsString(a.v1_name);
  c1.AST.FieldByName("V2_Name").SetAsString(a.v2_name);
  c1.AST.FieldByName("TRENNER").SetAsString(a.trenner);
  // The base price under every price expected here; the variants' surcharges come on top of it.
  c1.AST.FieldByName("VKPreis").SetAsFloat(20);
  c1.AST.FieldByName("Liefereinheit").SetAsString("Stück");
  c1.AST.Post();
}

// First variants are numbered within their master, so the same nr may occur under several
// articles.
void add_variant1(TC1& c1, const char* master, int nr, const char* name, double zuschlag) {
  c1.AV1.Append();
  c1.AV1.FieldByName("Artikelnummer").SetAsString(master);
  c1.AV1.FieldByName("Nummer").SetAsInteger(nr);
  c1.AV1.FieldByName("Name").SetAsString(name);
  c1.AV1.FieldByName("VK_Zuschlag").SetAsFloat(zuschlag);
  c1.AV1.Post();
}

// Second variants are numbered within a first variant. A v1 of 0 serves articles without a first
// variant, such as F1.
void add_variant2(TC1& c1, const char* master, int v1, int nr, const char* name, double zuschlag) {
  c1.AV2.Append();
  c1.AV2.FieldByName("Artikelnummer").SetAsString(master);
  c1.AV2.FieldByName("Var1Nummer").SetAsInteger(v1);
  c1.AV2.FieldByName("Nummer").SetAsInteger(nr);
  c1.AV2.FieldByName("Name").SetAsString(name);
  c1.AV2.FieldByName("VK_Zuschlag").SetAsFloat(zuschlag);
  c1.AV2.Post();
}

// A stock record of 4 at a mean purchase price of 3.
void add_priced_stock(TC1& c1, const std::string& nummer) {
  // Quantity 4 times the mean price 3 gives the stock value of 12 that AEICalculatedFields has to
  // return.
  rules::testing::add_stock(c1, nummer, 4);
  rules::testing::set_stock(c1, nummer, "EKMittel", 3);
}

class Lookups : public company_suite<Lookups> {
 public:
  static void seed(TC1& c1) {
    const int method = add_payment_method(
        c1, {.name = "30 Tage", .frist = 30, .skonto1 = 0.03, .skonto2 = 0.01, .skontofrist1 = 10, .skontofrist2 = 20});
    party(c1, supplier, 1, "Großhandel Süd für Werkzeuge GmbH");
    purchase_operation(c1, purchase_op, supplier, method);
    // The seed adds no payment method 999, so this operation exists but leads to no terms.
    purchase_operation(c1, purchase_op_missing_method, supplier, 999);
    for (const auto& [art, wert] : {std::pair{10, "123456"}, {11, "37040044"}, {12, "Commerzbank"}, {15, "987"},
                                    {16, "10000000"}, {17, "Bundesbank"}, {39, "("}, {40, ")"}})
      c1.seteinstellung(art, 0, wert, "");

    // Each master stands for one form of name: both variants, the first alone, none, a separator
    // with a blank, a separator without one, and the second alone. E1's first variant is called
    // "ohne Namen", which the expected names leave out.
    for (const article& a : {article{"A1", "Hemd", "Farbe", "Größe", ""}, article{"B1", "Jacke", "Farbe", "", ""},
                             article{"C1", "Kappe", "", "", ""}, article{"D1", "Hose", "Farbe", "Größe", " -"},
                             article{"E1", "Rock", "ohne Namen", "Größe", "/"}, article{"F1", "Schal", "", "Länge", ""}})
      add_article(c1, a);
    // C1 is missing here because it has no variants.
    for (const char* master : {"A1", "B1", "D1", "E1", "F1"}) {
      add_variant1(c1, master, 1, "rot", 2.5);
      // A variant called "ohne Namen" drops out of the name altogether: A1*0002*0001 reads "Hemd
      // (Größe XL)", without "Farbe".
      add_variant1(c1, master, 2, "ohne Namen", 0);
      add_variant2(c1, master, 1, 1, "XL", 1);
      add_variant2(c1, master, 2, 1, "XL", 1);
      add_variant2(c1, master, 0, 1, "lang", 0);
    }
    // A stock number is master, first and second variant joined by '*', the variants in four
    // digits and 0000 for none. Z9 gets stock but no master.
    for (const char* nummer : {"A1*0002*0001", "B1*0001*0000", "C1*0000*0000", "D1*0001*0001", "E1*0001*0001",
                               "E1*0002*0001", "F1*0000*0001", "Z9*0000*0000"})
      add_priced_stock(c1, nummer);
    add_priced_stock(c1, "A1*0001*0001");
    // Edit works on the current record, so the key must be found first. A failed ASSERT leaves
    // seed at once, but does not by itself stop whoever called it.
    ASSERT_TRUE(c1.AEI.FindKey({TVariant("A1"), TVariant("A1*0001*0001")}));
    c1.AEI.Edit();
    c1.AEI.FieldByName("Barcode").SetAsString("4006381333931");
    c1.AEI.Post();
  }
};

TEST_F(Lookups, PurchaseTermsText) {
  // The expected amount is formatted by formfloat for this same date, so the case holds whatever
  // currency and number layout apply to it.
  const TDateTime d = EncodeDate(2026, 3, 1);
  // A variable is replaced once per text: the second SKONTO1 stays as written. With ohnebetrag the
  // amount becomes empty and both blanks around it remain. If the operation or its payment method
  // is not found, the text comes back unchanged.
  const struct {
    int op;
    const char* text;
    bool ohnebetrag;
    std::string expected;
  } cases[] = {
      {purchase_op, "Ohne Variablen.", false, "Ohne Variablen."},
      {purchase_op, "SKONTO1 in SFRIST1 Tagen, FRIST Tage netto", false, "3% in 10 Tagen, 30 Tage netto"},
      {purchase_op, "SKONTO2 / SFRIST2", false, "1% / 20"},
      {purchase_op, "SKONTO1 und SKONTO1", false, "3% und SKONTO1"},
      {purchase_op, "Bitte BETRAG zahlen", false, "Bitte " + formfloat(250, d) + " zahlen"},
      {purchase_op, "Bitte BETRAG zahlen", true, "Bitte  zahlen"},
      {purchase_op, "BANK1; BANK2", false,
       "Nr. 123456 bei der Commerzbank (BLZ 37040044); Nr. 987 bei der Bundesbank (BLZ 10000000)"},
      {purchase_op_missing_method, "FRIST SKONTO1", false, "FRIST SKONTO1"},
      {999, "FRIST", false, "FRIST"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c1().EKZWFillIn(c.text, c.op, d, 250, c.ohnebetrag, 0), c.expected) << c.text << " / " << c.ohnebetrag;
}

// The third argument of party decides how the two names are joined. A firm keeps their order, a
// person's first name moves to the front, and couples split at the semicolon: 314 has two
// surnames, 315 shares one. Code 9 yields an empty name although both fields are filled.
TEST_F(Lookups, PartyNames) {
  party(c1(), 310, 1, "Holz GmbH", "Werk 2");
  party(c1(), 311, 0, "Holz GmbH");
  party(c1(), 312, 3, "Muster", "Hans");
  party(c1(), 313, 2, "Muster");
  party(c1(), 314, 5, "Muster;Anna", "Meier;Hans");
  party(c1(), 315, 6, "Muster", "Anna;Hans");
  party(c1(), 316, 9, "Muster", "Hans");
  const struct {
    // Number 0 stands for a cash sale and has a name without any party record; 999 has neither.
    int nr;
    const char* expected;
  } cases[] = {{0, "Barverkauf"},           {310, "Holz GmbH Werk 2"}, {311, "Holz GmbH"},
               {312, "Hans Muster"},        {313, "Muster"},           {314, "Anna Muster und Hans Meier"},
               {315, "Anna und Hans Muster"}, {316, ""},                {999, ""}};
  for (const auto& c : cases) EXPECT_EQ(c1().getkundenname(c.nr), c.expected) << c.nr;
  // Thirty characters, not bytes: the umlauts count once.
  EXPECT_EQ(c1().getlieferantenname(supplier), "Großhandel Süd für Werkzeuge G");
  EXPECT_EQ(c1().getlieferantenname(999), "");
  // The argument is a purchase operation, not a party: operation 31 leads to supplier 300.
  EXPECT_EQ(c1().getlieferant(purchase_op), supplier);
  EXPECT_EQ(c1().getlieferant(999), 0);
}

// Entries are kept in one string as a five-digit key, '=' and an amount with a decimal comma,
// parted by blanks.
TEST_F(Lookups, TaxDeviationEntries) {
  const struct {
    int schl;
    double betrag;
    const char* after;
  } writes[] = {
      {19, 1.5, "00019=1,5"},
      {7, 2, "00019=1,5 00007=2"},
      {19, 3, " 00007=2 00019=3"},
      {19, -4.25, " 00007=2 00019=-4,25"},
      {11, 5, " 00007=2 00019=-4,25 00011=5"},
  };
  std::string text;
  // The text is carried from one write to the next, so the order of the rows matters. Writing a
  // key again removes its old entry and appends the new one at the end; removing the first entry
  // leaves its blank behind, hence the leading blank from the third row on.
  for (const auto& w : writes) {
    c1().setsteuereintrag(w.schl, text, w.betrag);
    EXPECT_EQ(text, w.after) << w.schl;
  }
  // Key 1 must not match inside 00011, and an entry whose amount is empty or not a number counts
  // as not found.
  const struct {
    const char* text;
    int schl;
    bool found;
    double betrag;
  } reads[] = {
      {" 00007=2 00019=-4,25 00011=5", 19, true, -4.25}, {" 00007=2 00019=-4,25 00011=5", 7, true, 2},
      {" 00007=2 00019=-4,25 00011=5", 11, true, 5},     {"00011=5", 1, false, 0},
      {"00007=x 00011=5", 7, false, 0},                  {"00007=", 7, false, 0},
      {"", 19, false, 0},
  };
  for (const auto& r : reads) {
    double betrag = 0;
    EXPECT_EQ(c1().getsteuereintrag(r.text, r.schl, betrag), r.found) << r.text << " / " << r.schl;
    // The amount is compared just for entries that were found; nothing is demanded of it
    // otherwise.
    if (r.found) {
      EXPECT_DOUBLE_EQ(betrag, r.betrag) << r.text;
    }
  }
}

TEST_F(Lookups, PrintedAndDisplayedArticleNames) {
  const struct {
    const char* nummer;
    const char* expected;
  } cases[] = {
      {"A1*0001*0001", "Hemd (Farbe rot Größe XL)"},
      {"A1*0002*0001", "Hemd (Größe XL)"},
      {"B1*0001*0000", "Jacke (Farbe rot)"},
      {"C1*0000*0000", "Kappe"},
      {"D1*0001*0001", "Hose (Farbe rot - Größe XL)"},
      {"E1*0001*0001", "Rock (rot/Größe XL)"},
      {"E1*0002*0001", "Rock (Größe XL)"},
      {"F1*0000*0001", "Schal (Länge lang)"},
      {"A1*0003*0001", ""},  // no stock record
      {"Z9*0000*0000", ""},  // no master
  };
  for (const auto& c : cases) {
    // The name can be had from the stock number alone or from master and number together; both
    // ways must agree.
    EXPECT_EQ(c1().getartikelbezeichnung(c.nummer), c.expected) << c.nummer;
    const std::string nummer = c.nummer;
    // The master number is whatever precedes the first '*', so "A1*0002*0001" gives "A1".
    const std::string stamm = nummer.substr(0, nummer.find('*'));
    if (stamm != "Z9") {
      EXPECT_EQ(c1().artikelbezeichnung(stamm, nummer), c.expected) << c.nummer;
    }
  }
  std::string name;
  double vkpreis = 0, vorratswert = 0;
  ASSERT_TRUE(c1().AEICalculatedFields("A1*0001*0001", name, vkpreis, vorratswert));
  EXPECT_EQ(name, "Hemd (Farbe rot Größe XL)");
  // Base price 20 plus 2.5 for "rot" plus 1 for "XL".
  EXPECT_DOUBLE_EQ(vkpreis, 23.5);
  EXPECT_DOUBLE_EQ(vorratswert, 12);
  EXPECT_FALSE(c1().AEICalculatedFields("A1*0003*0001", name, vkpreis, vorratswert));
}

TEST_F(Lookups, BarcodeAndDeliveryUnit) {
  EXPECT_EQ(c1().findbarcode("4006381333931"), "A1*0001*0001");
  EXPECT_EQ(c1().findbarcode("4006381333948"), "");
  // The other stock records carry no barcode, and an empty search must not land on one of them.
  EXPECT_EQ(c1().findbarcode(""), "");
  // The stock records are keyed by master and number again afterwards.
  EXPECT_TRUE(c1().AEI.FindKey({TVariant("B1"), TVariant("B1*0001*0000")}));
  // The unit stands in the article master, so it is reached from the stock number by way of A1.
  EXPECT_EQ(c1().getliefereinheit("A1*0001*0001"), "Stück");
  EXPECT_EQ(c1().getliefereinheit("Q7*0001*0001"), "");
}

TEST_F(Lookups, RateOfTheCurrentPurchasePosition) {
  c1().seteinstellung(29, 0, "1", "");
  // Rates are stored as text with a decimal comma. The cases expect this one for tax code 1 and
  // the next for codes 2 and 4.
  c1().seteinstellung(51, 0, "0,19", "");
  c1().seteinstellung(52, 0, "0,07", "");
  const struct {
    int lsteuer, retoure, steuer;
    double rate;
  } cases[] = {
      {0, 0, 2, 0.07}, {0, 0, 4, 0.07}, {0, 0, 1, 0.19}, {2, 0, 1, 0},
      // A flat-rate farmer's supply bears VAT, the return of a sale to one not.
      {5, 0, 1, 0.19}, {5, 3, 1, 0},
  };
  int nr = 40;
  for (const auto& c : cases) {
    // EKgetsteuersatz takes no arguments and works from the current records. Posting the operation
    // and then its position leaves both tables on the rows just written, so the check must follow
    // directly.
    c1().EK.Append();
    c1().EK.FieldByName("Nr").SetAsInteger(++nr);
    c1().EK.FieldByName("LSteuer").SetAsInteger(c.lsteuer);
    c1().EK.FieldByName("Retoure").SetAsInteger(c.retoure);
    c1().EK.Post();
    c1().EKPOS.Append();
    c1().EKPOS.FieldByName("Nr").SetAsInteger(nr);
    c1().EKPOS.FieldByName("Steuer").SetAsInteger(c.steuer);
    c1().EKPOS.Post();
    EXPECT_DOUBLE_EQ(c1().EKgetsteuersatz(), c.rate) << c.lsteuer << "/" << c.retoure << "/" << c.steuer;
  }
}

TEST_F(Lookups, PaymentFlagsAndShippingName) {
  bool scheck, kk, ez, bar, pnn, nn;
  // The flags have no value yet, so the call has to write all six of them.
  c1().EKgetzaparams(1, scheck, kk, ez, bar, pnn, nn);
  EXPECT_TRUE(bar);
  EXPECT_FALSE(scheck || kk || ez || pnn || nn);
  // Everything is set beforehand to show that an unknown method clears the flags instead of
  // leaving them alone.
  scheck = kk = ez = bar = pnn = nn = true;
  c1().EKgetzaparams(999, scheck, kk, ez, bar, pnn, nn);
  EXPECT_FALSE(scheck || kk || ez || bar || pnn || nn);
  EXPECT_EQ(c1().getINCOTERM(1), "Post");
  EXPECT_EQ(c1().getINCOTERM(999), "");
}

// Notes which tables the data layer asks the forms to refresh; requests to post pending edits are
// ignored.
class recording_view_port : public data::view_port {
 public:
  void refresh(const std::string& table) override { refreshed.push_back(table); }
  void post_pending(const std::string&) override {}
  std::vector<std::string> refreshed;
};

TEST_F(Lookups, PostedStockRecordRefreshesTheView) {
  recording_view_port port;
  // The port lives in this test's scope while TC1 keeps a pointer to it, so it must be taken off
  // again before the test ends.
  c1().set_view_port(&port);
  ASSERT_TRUE(c1().AEI.FindKey({TVariant("C1"), TVariant("C1*0000*0000")}));
  c1().AEI.Edit();
  c1().AEI.FieldByName("Bestand").SetAsFloat(9);
  c1().AEI.Post();
  c1().set_view_port(nullptr);
  EXPECT_EQ(port.refreshed, std::vector<std::string>{"AEI"});
}

TEST_F(Lookups, PriceWithVariantSurchargesAndOnlineDelivery) {
  // A variant of 0000 adds nothing. A number with a letter in a variant, or without variants,
  // gives 0 and not the base price.
  const struct {
    const char* artikel;
    double vk;
  } cases[] = {{"A1*0001*0001", 20 + 2.5 + 1}, {"A1*0001*0000", 20 + 2.5}, {"A1*0000*0000", 20},
               {"A1*00x1*0001", 0},           {"A1*0001*abcd", 0},        {"A1", 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c1().getvk(c.artikel, 20), c.vk) << c.artikel;

  ASSERT_TRUE(c1().AEI.FindKey({TVariant("B1"), TVariant("B1*0001*0000")}));
  c1().AEI.Edit();
  // Both kinds of quote character must survive being stored and read back.
  c1().AEI.FieldByName("Liefermail").SetAsString("Ihr Zugang: \"x\" 'y'");
  c1().AEI.Post();
  EXPECT_EQ(c1().getLiefermail("B1*0001*0000"), "Ihr Zugang: \"x\" 'y'");
  EXPECT_TRUE(c1().CheckForOnlineDelivery("B1*0001*0000"));
  // C1 has stock but no delivery text, and Q9 does not exist. The third begins like B1's number
  // but must be compared as a whole, quotes included, and so finds nothing.
  for (const char* artikel : {"C1*0000*0000", "Q9*0000*0000", "B1*0001*0000') OR ('1'='1"}) {
    EXPECT_EQ(c1().getLiefermail(artikel), "") << artikel;
    EXPECT_FALSE(c1().CheckForOnlineDelivery(artikel)) << artikel;
  }
}

// The starter template's salutation words follow the salutation codes: the
// word numbered as the code, the couple's second word for the man.
TEST(LetterSalutation, TheStarterTemplateGreetsEachPartyByItsSalutation) {
  // Binary mode hands the template's bytes and line ends over unchanged.
  std::ifstream file(std::string(ZR_VORLAGE) + "/SPRACHE.txt", std::ios::binary);
  ASSERT_TRUE(file) << ZR_VORLAGE;
  std::stringstream bytes;
  bytes << file.rdbuf();
  data::testing::company_fixture::options how;
  // The file has to be in the options before the fixture is built from them.
  how.reference_files["SPRACHE"] = bytes.str();
  data::testing::company_fixture company(how);
  TC1& c1 = company.c1();
  struct row {
    int nr, anrede;
    const char *name1, *name2, *expected;
  };
  // For the couple, Name2 holds both first names parted by a semicolon, the woman's first, and the
  // greeting names her first as well.
  const row rows[] = {{801, 3, "Mustermann", "Max", "Sehr geehrter Herr Mustermann,"},
                      {802, 4, "Mustermann", "Erika", "Sehr geehrte Frau Mustermann,"},
                      {803, 6, "Mustermann", "Erika;Max", "Sehr geehrte Frau Mustermann, sehr geehrter Herr Mustermann,"},
                      {804, 1, "Muster GmbH", "", "Sehr geehrte Damen und Herren,"}};
  for (const row& r : rows) {
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(r.nr);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(r.anrede);
    c1.KK.FieldByName("Name1").SetAsString(r.name1);
    c1.KK.FieldByName("Name2").SetAsString(r.name2);
    c1.KK.Post();
    EXPECT_EQ(c1.getBriefAnrede(r.nr, 0), r.expected) << r.anrede;
  }
}

}  // namespace
