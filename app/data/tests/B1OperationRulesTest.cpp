// The rules of sales and purchase operations and their positions: the plain
// rules (article keys, name lines, effective VAT codes, temporary numbers,
// lock questions) and the window data module's events over one company.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/ArticleNames.h"
#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/MainWindowPort.h"
#include "app/data/Money.h"
#include "app/data/OperationRules.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/rules/Tracking.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::company_fixture;
using data::testing::fake_main_window;

// The three questions are held here word for word because the tests hand them to DialogScript as
// the dialog expected next, and the third is also compared with the result of lock_question. A
// change to the wording in the module has to be repeated here.
constexpr const char* unknown_article_question =
    "Die angegebene Artikelnummer ist in der Datenbank nicht vorhanden. Wollen Sie einen temporären Artikel "
    "anlegen?";
constexpr const char* unknown_barcode_question =
    "Die Eingabe entspricht einem EAN Strichcode. dieser Code ist keinem Ihrer Artikel zugeordnet. Wollen Sie "
    "einen temporären Artikel verwenden?";
constexpr const char* delivered_invoiced_question =
    "Diese Position wurde dem Auftraggeber bereits geliefert und berechnet. Darum ist sie für Änderungen "
    "gesperrt. Wollen Sie die Sperre aufheben?";
// Unlike the questions above, this message and the next leave nothing to choose: the tests answer
// them with mrOk and then expect the action to be refused or switched back.
constexpr const char* return_operation_message = "In Retouren dürfen die Positionen nicht verändert werden!";
constexpr const char* no_direct_debit_message = "Für den Kunden ist Zahlung per Lastschrift nicht möglich!";
// A valid EAN-13 no stock record carries.
constexpr const char* unknown_ean = "4006381333931";

// The last one or two numbers after a separator become the variant parts, padded to four digits,
// and what stands before them is the master: 12*34*56*78 has master 12*34. A single number goes to
// the second part, as in 4711*3, but behind an empty master it goes to the first and the master
// becomes 0. Five digits stay whole, and a number too large for an int counts as 0.
TEST(OperationRules, EnteredTextsGiveArticleKeys) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {{"4711", "4711*0000*0000"},      {"4711*1*2", "4711*0001*0002"}, {"4711*3", "4711*0000*0003"},
               {"4711/12-7", "4711*0012*0007"}, {"ABC", "A*0000*0000"},         {"12*34*56*78", "12*34*0056*0078"},
               {"4711*12345*1", "4711*12345*0001"}, {"*5", "0*0005*0000"},      {"4711*99999999999", "4711*0000*0000"}};
  for (const auto& c : cases) EXPECT_EQ(data::article_key_of_entry(c.text), c.key) << c.text;
}

TEST(OperationRules, SalutationsGiveNameLines) {
  const struct {
    int anrede;
    const char* name1;
    const char* name2;
    const char* line1;
    const char* line2;
  } cases[] = {{0, "Meier GmbH", "", "", "Meier GmbH"},
               {0, "Meier GmbH", "Werkzeuge", "Meier GmbH", "Werkzeuge"},
               {1, "Meier", "", "Firma", "Meier"},
               {1, "Meier", "Werkzeuge", "Firma Meier", "Werkzeuge"},
               {2, "Muster", "Anna", "", "Anna Muster"},
               {3, "Muster", "", "Herrn", "Muster"},
               {4, "Muster", "Anna", "Frau", "Anna Muster"},
               {5, "Muster;Anna", "Schmidt;Bernd", "Anna Muster", "Bernd Schmidt"},
               {6, "Muster", "Anna;Bernd", "Frau Anna und", "Herrn Bernd Muster"},
               {7, "Muster;Anna", "Schmidt;Bernd", "Frau Anna Muster", "Herrn Bernd Schmidt"},
               {9, "Muster", "Anna", "", ""}};
  for (const auto& c : cases) {
    const data::name_lines lines = data::operation_name_lines(c.anrede, c.name1, c.name2);
    EXPECT_EQ(lines.line1, c.line1) << c.anrede << " " << c.name2;
    EXPECT_EQ(lines.line2, c.line2) << c.anrede << " " << c.name2;
  }
}

// The three functions may give different codes for the same pair, which is why each has its own
// column. For code 2 under status 5 the sale keeps 2, the purchase price uses 3 and the purchase
// discount uses 5. Status 2 and 3 make all three 0, while status 1 turns code 4 into 5 for sales
// alone.
TEST(OperationRules, TaxStatusAdjustsThePositionsCode) {
  const struct {
    int steuer;
    int status;
    int sales;
    int purchase_price;
    int purchase_discount;
  } cases[] = {{4, 0, 4, 4, 1}, {4, 1, 5, 4, 1}, {1, 1, 1, 1, 1}, {4, 2, 0, 0, 0}, {1, 3, 0, 0, 0},
               {2, 5, 2, 3, 5}, {4, 5, 4, 3, 4}, {1, 6, 0, 4, 1}, {2, 7, 2, 5, 2}, {3, 9, 3, 3, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(data::sales_price_code(c.steuer, c.status), c.sales) << c.steuer << "/" << c.status;
    EXPECT_EQ(data::purchase_price_code(c.steuer, c.status), c.purchase_price) << c.steuer << "/" << c.status;
    EXPECT_EQ(data::purchase_discount_code(c.steuer, c.status), c.purchase_discount) << c.steuer << "/" << c.status;
  }
}

// A temporary key is the number padded to eight digits and split four and four behind master 0. Of
// a nine-digit number the first eight digits count, so 123456789 gives the same key as 12345678.
TEST(OperationRules, TemporaryNumbersAndLockQuestions) {
  EXPECT_EQ(data::temporary_article_key(42), "0*0000*0042");
  EXPECT_EQ(data::temporary_article_key(12345678), "0*1234*5678");
  EXPECT_EQ(data::temporary_article_key(123456789), "0*1234*5678");
  // The argument is a sum of bits. Neither 0 nor bit 1 alone locks a position, so no question
  // comes back; bit 2 brings "bestätigt" into the text, and bits 4 and 8 together bring "geliefert
  // und berechnet".
  EXPECT_EQ(data::lock_question(1), std::nullopt);
  EXPECT_EQ(data::lock_question(0), std::nullopt);
  EXPECT_EQ(data::lock_question(1 + 4 + 8), delivered_invoiced_question);
  // The optional is asserted first because the next line dereferences it.
  ASSERT_TRUE(data::lock_question(2 + 4 + 8));
  EXPECT_NE(data::lock_question(2 + 4 + 8)->find("bestätigt, geliefert und berechnet"), std::string::npos);
  ASSERT_TRUE(data::lock_question(2 + 4));
  EXPECT_NE(data::lock_question(2 + 4)->find("Darum ist Sie"), std::string::npos);
}

// One company serves the whole suite, while the fake window and the module are built anew for each
// test. Tests prepare and check stored rows through c1() and act through b1(), whose events do the
// work under test and report to main_. Tables outside the list in SetUp, and settings, carry over
// from one test to the next, so a test that needs them unchanged afterwards has to put them back
// itself.
class B1Operations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  void SetUp() override {
    // Rows go by plain SQL, past the table components and their delete events. The Refresh that
    // follows makes the open component drop the rows it may still hold.
    for (TVDRTable* table :
         {&c1().VK, &c1().VKPOS, &c1().VKART, &c1().VKANG, &c1().VKBEST, &c1().VKLIEF, &c1().VKRECH, &c1().VKRET,
          &c1().EK, &c1().EKPOS, &c1().EKART, &c1().EKBEST, &c1().EKLIEF, &c1().EKRECH, &c1().EKBESTAE, &c1().EKRET,
          &c1().KK, &c1().KADR, &c1().AST, &c1().AEI, &c1().AV1, &c1().AV2, &c1().EKLIEFER}) {
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
    // The window exists before the module, since B1Create and the module's events may already
    // speak to it. TearDown releases the two in the opposite order for the same reason.
    main_ = std::make_unique<fake_main_window>();
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  void TearDown() override {
    module_.reset();
    main_.reset();
  }

  static TC1& c1() { return company_->c1(); }
  TB1& b1() { return *module_; }
  // A new sales (purchase) operation through the module; its number.
  int new_operation(TVDRTable& header) {
    // Append is enough to create an operation: the module stores the new row at once and returns
    // it to browse state, so its number can be read without a Post here.
    header.Append();
    return header.FieldByName("Nr").AsInteger();
  }
  // Writes a KK record and an address under the same number. The price level is 2 and the tax flag
  // true, both different from what an operation without a customer gets, so a test can tell copied
  // values from defaults. The address name stays empty, which leaves the names to come from the KK
  // record.
  static void add_party(int nr, int anrede, const std::string& name1, const std::string& name2,
                        const std::string& land, const std::string& ustidnr) {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(nr);
    c1().KK.FieldByName("Art").SetAsInteger(1);
    c1().KK.FieldByName("Anrede").SetAsInteger(anrede);
    c1().KK.FieldByName("Name1").SetAsString(name1);
    c1().KK.FieldByName("Name2").SetAsString(name2);
    c1().KK.FieldByName("UStIdNr").SetAsString(ustidnr);
    c1().KK.FieldByName("Preisstufe").SetAsInteger(2);
    c1().KK.FieldByName("Steuerausweis").SetAsBoolean(true);
    c1().KK.Post();
    c1().KADR.Append();
    c1().KADR.FieldByName("Nr").SetAsInteger(nr);
    c1().KADR.FieldByName("Art").SetAsInteger(0);
    c1().KADR.FieldByName("Name").SetAsString("");
    c1().KADR.FieldByName("Strasse").SetAsString("Hauptstraße 1");
    c1().KADR.FieldByName("IntPlz").SetAsString("1010");
    c1().KADR.FieldByName("Ort").SetAsString("Wien");
    c1().KADR.FieldByName("Land").SetAsString(land);
    c1().KADR.Post();
  }
  // Stores the master article and a stock record for its plain variant, whose key is the master
  // followed by *0000*0000. Entering the master number alone resolves to that key, so the article
  // is found without a question.
  static void add_article(const std::string& master, double vkpreis, int steuersatz) {
    c1().AST.Append();
    c1().AST.FieldByName("Artikelnummer").SetAsString(master);
    c1().AST.FieldByName("Kurzbezeichnung").SetAsString("Schraube");
    c1().AST.FieldByName("VKPreis").SetAsFloat(vkpreis);
    c1().AST.FieldByName("Liefereinheit").SetAsString("Stk");
    c1().AST.FieldByName("Steuersatz").SetAsInteger(steuersatz);
    c1().AST.Post();
    rules::testing::add_stock(c1(), master + "*0000*0000", 10);
  }
  // A new position of the current operation with the article entered as
  // text; questions are answered No.
  void enter_article(TVDRTable& positions, const std::string& text) {
    // A position already being edited keeps its buffer and gets the new article; otherwise a fresh
    // one is appended. A caller that wants a new position must therefore post or cancel the
    // previous one first. SetText is used so that the entry passes through the field's text
    // conversion as typing does.
    if (positions.State() != dsInsert && positions.State() != dsEdit) positions.Append();
    positions.FieldByName("Artikel").SetText(text);
  }
  // Counts by walking the refreshed table from first to last row, which leaves its cursor at the
  // end. A caller that needs a certain row afterwards must find it again.
  static int rows_of(TVDRTable& table, const char* field, int value) {
    table.Refresh();
    int n = 0;
    for (table.First(); !table.Eof(); table.Next()) n += table.FieldByName(field).AsInteger() == value ? 1 : 0;
    return n;
  }

  static company_fixture* company_;
  std::unique_ptr<fake_main_window> main_;
  std::unique_ptr<TB1> module_;
};

company_fixture* B1Operations::company_ = nullptr;

// With operation 41 stored, the next number is 42; the purchase side has an empty table and starts
// at 1. The row is then looked up through c1() to show that it is stored and does not merely stand
// in the module's buffer.
TEST_F(B1Operations, NewOperationsAreStoredWithTheirNumberAndDefaults) {
  rules::testing::add_operation(c1(), 41);
  const int nr = new_operation(b1().VK);
  EXPECT_EQ(nr, 42);
  EXPECT_EQ(b1().VK.State(), dsBrowse);
  ASSERT_TRUE(c1().VK.FindKey({TVariant(42)}));
  EXPECT_EQ(c1().VK.FieldByName("KPreisstufe").AsInteger(), 1);
  EXPECT_EQ(c1().VK.FieldByName("Versandart").AsInteger(), c1().getfirstversandart());
  EXPECT_EQ(c1().VK.FieldByName("Zahlungsart").AsInteger(), c1().getfirstzahlungsart());
  // The operation's date is the whole day, so the time of day is cut from the fixture's clock
  // before comparing.
  EXPECT_DOUBLE_EQ(c1().VK.FieldByName("Datum").AsDateTime(), static_cast<int>(data::testing::fixture_now()));
  // The default of "Post", 4,90 DM, in whole cents of the day's currency:
  // edited, shown and printed as the same 2,51.
  std::string currency;
  const double factor = c1().wf(c1().VK.FieldByName("Datum").AsDateTime(), currency);
  // With a factor of 1 the rounding could not be told from a plain copy. Here 4.90 DM is about
  // 2.505 in the day's currency and is rounded to 2.51 there; the stored DM amount is that 2.51
  // divided by the factor, which is why the check multiplies it back.
  ASSERT_NE(factor, 1);
  EXPECT_DOUBLE_EQ(c1().getvskvorgabe(c1().VK.FieldByName("Versandart").AsInteger()), 4.9);
  EXPECT_NEAR(c1().VK.FieldByName("Versandkosten").AsFloat() * factor, 2.51, 1e-12);
  EXPECT_EQ(b1().VK.FieldByName("Versandkosten").Text(), "2,51");
  EXPECT_EQ(rows_of(c1().VKPOS, "Nr", 42), 0);

  const int ek = new_operation(b1().EK);
  EXPECT_EQ(ek, 1);
  ASSERT_TRUE(c1().EK.FindKey({TVariant(ek)}));
  EXPECT_EQ(c1().EK.FieldByName("VA").AsInteger(), c1().getfirstversandart());
  EXPECT_EQ(c1().EK.FieldByName("ZA").AsInteger(), c1().getfirstzahlungsart());
}

// The customers are chosen one after another on the same operation, so each choice must also
// overwrite what the previous one left. Number 0 and the unknown 999 both fall back to the cash
// sale with empty address, price level 1 and status 0, though a full address stood there before.
TEST_F(B1Operations, ChoosingACustomerCopiesNamesAddressAndTaxStatus) {
  add_party(10, 6, "Muster", "Anna;Bernd", "A", "");
  add_party(11, 1, "Meier", "", "A", "ATU123");
  add_party(12, 4, "Huber", "Eva", "D", "");
  new_operation(b1().VK);
  // The tax status follows from country and VAT id: 10 lives in A without an id and gives 1, 11
  // has an id and gives 2, 12 lives in D and gives 0. Names go through the salutation rule and
  // reach both the K and the L fields.
  const struct {
    int kunde;
    const char* kname1;
    const char* kname2;
    const char* kstrasse;
    int preisstufe;
    int ksteuer;
  } cases[] = {{10, "Frau Anna und", "Herrn Bernd Muster", "Hauptstraße 1", 2, 1},
               {0, "Barverkauf", "", "", 1, 0},
               {11, "Firma", "Meier", "Hauptstraße 1", 2, 2},
               {999, "Barverkauf", "", "", 1, 0},
               {12, "Frau", "Eva Huber", "Hauptstraße 1", 2, 0}};
  for (const auto& c : cases) {
    b1().VK.Edit();
    b1().VK.FieldByName("Kunde").SetAsInteger(c.kunde);
    EXPECT_EQ(b1().VK.FieldByName("KName1").AsString(), c.kname1) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("KName2").AsString(), c.kname2) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("LName1").AsString(), c.kname1) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("LName2").AsString(), c.kname2) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("KStrasse").AsString(), c.kstrasse) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("LStrasse").AsString(), c.kstrasse) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("KPreisstufe").AsInteger(), c.preisstufe) << c.kunde;
    EXPECT_EQ(b1().VK.FieldByName("KSteuer").AsInteger(), c.ksteuer) << c.kunde;
    b1().VK.Post();
  }
  // A VAT id typed later makes the EU customer's delivery tax-free.
  b1().VK.Edit();
  // Choosing customer 10 first sets the status to 1, because that record has no VAT id. The id
  // typed into the operation then raises it to 2, without being stored with the customer.
  b1().VK.FieldByName("Kunde").SetAsInteger(10);
  b1().VK.FieldByName("KUstIdNr").SetAsString("ATU999");
  EXPECT_EQ(b1().VK.FieldByName("KSteuer").AsInteger(), 2);
  b1().VK.Post();
  EXPECT_EQ(main_->tags, (std::array<int, 4>{0, 0, 0, 0}));
}

// Each supplier shows one reason for a status. The P24_Ausweis flag gives 5 even for a supplier in
// D, a foreign country with a VAT id gives 2, a cleared Steuerausweis gives 4, and no supplier
// gives 0. The flags are set after add_party because that helper writes fixed values.
TEST_F(B1Operations, TheSupplierSetsTheTaxStatusOfAPurchase) {
  add_party(20, 0, "Hof", "", "D", "");
  add_party(21, 0, "Verlag", "", "A", "ATU1");
  c1().KK.FindKey({TVariant(20)});
  c1().KK.Edit();
  c1().KK.FieldByName("P24_Ausweis").SetAsBoolean(true);
  c1().KK.Post();
  add_party(22, 0, "Privat", "", "D", "");
  c1().KK.FindKey({TVariant(22)});
  c1().KK.Edit();
  c1().KK.FieldByName("Steuerausweis").SetAsBoolean(false);
  c1().KK.Post();
  new_operation(b1().EK);
  const struct {
    int lieferant;
    int lsteuer;
    const char* text;
  } cases[] = {{20, 5, "§24"}, {21, 2, "EU-Erwerb"}, {22, 4, "§19(1),privat"}, {0, 0, "Inland"}};
  for (const auto& c : cases) {
    b1().EK.Edit();
    b1().EK.FieldByName("Lieferant").SetAsInteger(c.lieferant);
    EXPECT_EQ(b1().EK.FieldByName("LSteuer").AsInteger(), c.lsteuer) << c.lieferant;
    EXPECT_EQ(b1().EK.FieldByName("LSteuer").DisplayText(), c.text) << c.lieferant;
    b1().EK.Post();
  }
  // A country changed back home gives 0, not the supplier's own status.
  b1().EK.Edit();
  b1().EK.FieldByName("Lieferant").SetAsInteger(22);
  b1().EK.FieldByName("LLand").SetAsString("D");
  EXPECT_EQ(b1().EK.FieldByName("LSteuer").AsInteger(), 0);
  // Typed text is turned back into its code. Text that names no status, such as "Zoll", leaves the
  // former code 2 standing, unlike the tax code of a position, where unknown text gives 0.
  b1().EK.FieldByName("LSteuer").SetText("EU-Erwerb");
  EXPECT_EQ(b1().EK.FieldByName("LSteuer").AsInteger(), 2);
  b1().EK.FieldByName("LSteuer").SetText("Zoll");
  EXPECT_EQ(b1().EK.FieldByName("LSteuer").AsInteger(), 2);
  b1().EK.Post();
}

TEST_F(B1Operations, ListPriceNetPriceAndDiscountFollowEachOtherOnBothSides) {
  // These settings supply the two rates the later cases divide by: 5.5 % behind the list price
  // 105.5 and 10.7 % behind 110.7, both of which come to a net 100. The values are text with a
  // decimal comma.
  c1().seteinstellung(54, Date(), "0,055", "");
  c1().seteinstellung(56, Date(), "0,107", "");
  add_article("100", 100, 1);
  add_article("200", 0, 1);
  add_article("300", 100, 1);
  add_article("400", 100, 1);
  // Supplier 0 is the one a new purchase has before a supplier is chosen, so these rows apply to
  // it. Article 400 keeps the price 0 and must be refused, article 100 is given 100 with 3 %
  // discount below, and article 300 has no supplier row at all.
  rules::testing::add_supplier_article(c1(), 0, "400*0000*0000", 0, 3);
  rules::testing::add_supplier_article(c1(), 0, "100*0000*0000", 0, 3);
  c1().EKLIEFER.FindKey({TVariant(0), TVariant("100*0000*0000")});
  c1().EKLIEFER.Edit();
  c1().EKLIEFER.FieldByName("Preis").SetAsFloat(100);
  c1().EKLIEFER.FieldByName("Rabatt").SetAsFloat(0.03);
  c1().EKLIEFER.Post();
  new_operation(b1().VK);
  new_operation(b1().EK);
  using step = std::function<void(TVDRTable&)>;
  // Each helper returns a step to be run later on the position. The lambdas capture by value
  // because they run from the case table long after the helper has returned.
  const auto set = [](const char* field, double value) {
    return [=](TVDRTable& pos) { pos.FieldByName(field).SetAsFloat(value); };
  };
  // A refusal is part of the sequence here: the step swallows the EAbort, and the case then checks
  // what the refused value left in the buffer.
  const auto refused = [](const char* field, double value) {
    return [=](TVDRTable& pos) { EXPECT_THROW(pos.FieldByName(field).SetAsFloat(value), EAbort); };
  };
  const auto article = [this](const char* text) { return [=, this](TVDRTable& pos) { enter_article(pos, text); }; };
  const auto refused_article = [this](const char* text) {
    return [=, this](TVDRTable& pos) { EXPECT_THROW(enter_article(pos, text), EAbort); };
  };
  // The operation's tax status (KSteuer, LSteuer), then the steps on a new
  // position.
  const struct {
    const char* what;
    bool sales;
    int status;
    std::vector<step> steps;
    double lpreis;
    double epreis;
    double rabatt;
  } cases[] = {
      {"list price gives net", true, 0, {set("LPreis", 119)}, 119, 100, 0},
      {"net price gives discount", true, 0, {set("LPreis", 119), set("EPreis", 90)}, 119, 90, 0.1},
      {"net price above the list price", true, 0, {set("LPreis", 119), set("EPreis", 110)}, 119, 110, -0.1},
      {"net price on a new position's placeholder list price", true, 0, {set("EPreis", 10)}, 11.9, 10, 0},
      {"net price on an article priced 0", true, 0, {article("200"), set("EPreis", 10)}, 11.9, 10, 0},
      {"purchase net price on the placeholder", false, 0, {article("300"), set("EPreis", 10)}, 11.9, 10, 0},
      {"list price 0 stays in the buffer", true, 0, {set("LPreis", 119), refused("LPreis", 0)}, 0, 100, 0},
      {"net price slightly below 0 is taken", true, 0, {set("LPreis", 119), set("EPreis", -0.00005)}, 119,
       -0.00005, 1.0000005},
      {"article priced 0", true, 0, {article("200")}, 0.0001, 0.0001 / 1.19, 0},
      {"article at home", true, 0, {article("300")}, 119, 100, 0},
      {"article abroad", true, 3, {article("300")}, 119, 119, 0},
      {"EU customer without VAT id: code 4 taxed as 5", true, 1, {set("Steuer", 4), set("LPreis", 110.7)}, 110.7,
       100, 0},
      {"supplier row", false, 0, {article("100")}, 119, 97, 0.03},
      {"no supplier row", false, 0, {article("300")}, 0.0001, 0.0001 / 1.19, 0},
      {"supplier row priced 0 refuses the article", false, 0, {refused_article("400")}, 0, 0, 0},
      {"flat-rate list price uses code 3", false, 5, {set("LPreis", 105.5)}, 105.5, 100, 0},
      {"flat-rate discount uses code 5", false, 5, {set("LPreis", 110.7), set("Rabatt", 0.5)}, 110.7, 50, 0.5},
      {"net price slightly below 0 is refused", false, 0, {set("LPreis", 119), refused("EPreis", -0.00005)}, 119,
       -0.00005, 0},
  };
  for (const auto& c : cases) {
    TVDRTable& head = c.sales ? b1().VK : b1().EK;
    TVDRTable& pos = c.sales ? b1().VKPOS : b1().EKPOS;
    // The status is posted on the operation before the position is opened, because the price
    // events take the effective VAT code from it. In the flat-rate discount case 110.7 is first
    // divided by 1.055 for the list price, and entering the discount 0.5 computes anew with 1.107,
    // giving exactly 50.
    head.Edit();
    head.FieldByName(c.sales ? "KSteuer" : "LSteuer").SetAsInteger(c.status);
    head.Post();
    ui::DialogScript script;
    pos.Append();
    for (const step& s : c.steps) s(pos);
    EXPECT_NEAR(pos.FieldByName("LPreis").AsFloat(), c.lpreis, 1e-9) << c.what;
    EXPECT_NEAR(pos.FieldByName("EPreis").AsFloat(), c.epreis, 1e-9) << c.what;
    EXPECT_NEAR(pos.FieldByName("Rabatt").AsFloat(), c.rabatt, 1e-9) << c.what;
    // Cancelling throws away the prices under test, among them refused ones still in the buffer,
    // and lets the next case begin with a new position.
    pos.Cancel();
    EXPECT_TRUE(script.done()) << c.what;
  }
  // The module posts its messages to the window rather than sending them, so the queue has to be
  // run before received() can be counted.
  main_->run_posted();
  int refreshes = 0;
  for (const auto& m : main_->received()) refreshes += m.number == data::main_window_port::ZR_RefreshEK ? 1 : 0;
  // The three purchase articles that were taken, not the refused one.
  EXPECT_EQ(refreshes, 3);
}

// A position's total is its line as every document prints it: the unit
// price as shown, times the quantity, in whole cents. Unit prices stored
// unrounded (as the VAT price adjustment leaves them) show 10 × 1,10 as
// 11,00, not 10,99.
TEST_F(B1Operations, APositionsTotalIsItsPrintedLine) {
  // The prices are chosen so that rounding before and after multiplying differ. 1.2209 shows as
  // 1.22 and ten of them make 12.20, where the unrounded product would be 12.21; 0.335 shows as
  // 0.34 and three of them make 1.02.
  const struct {
    double anzahl;
    double epreis;  // in euro
    double gpreis;  // in euro
  } cases[] = {{10, 1.0991, 11.00}, {10, 1.2209, 12.20}, {5, 12.10, 60.50}, {3, 0.335, 1.02}};
  ASSERT_EQ(c1().nachkommastellen, 2);
  for (TVDRTable* head : {&b1().VK, &b1().EK}) {
    new_operation(*head);
    std::string name;
    // Prices are stored in the base currency, so the euro amounts of the table are divided by this
    // factor on the way in and the total is multiplied by it on the way out.
    const double f = c1().wf(head->FieldByName("Datum").AsDateTime(), name);
    TVDRTable& pos = head == &b1().VK ? b1().VKPOS : b1().EKPOS;
    for (const auto& c : cases) {
      SCOPED_TRACE(head->TableName() + " " + std::to_string(c.anzahl) + " x " + std::to_string(c.epreis));
      pos.Append();
      pos.FieldByName("Anzahl").SetAsFloat(c.anzahl);
      pos.FieldByName("EPreis").SetAsFloat(c.epreis / f);
      pos.Post();
      const double gpreis = pos.FieldByName("GPreis").AsFloat();
      EXPECT_NEAR(gpreis * f, c.gpreis, 1e-9);
      // The stored total must also equal the shared line_total function given the same unrounded
      // price, so that the field and the printed line cannot drift apart.
      EXPECT_DOUBLE_EQ(gpreis, data::line_total(c.epreis / f, c.anzahl, f, c1().nachkommastellen));
    }
  }
}

// Beside their rates and the net price's floor, the sides differ in two
// more points: only the purchase list price is refused while a refused
// discount stands in the buffer, and only a sales discount has the main
// window post the position.
TEST_F(B1Operations, EachSideKeepsItsOwnPriceRules) {
  new_operation(b1().VK);
  new_operation(b1().EK);
  const struct {
    bool sales;
    bool list_price_taken;
    int posted;
  } cases[] = {{true, true, 1}, {false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sales ? "sales" : "purchase");
    TVDRTable& pos = c.sales ? b1().VKPOS : b1().EKPOS;
    pos.Append();
    pos.FieldByName("LPreis").SetAsFloat(119);
    // The refused discount of 1.5 stays in the buffer and acts on the next list price. For sales
    // 238 is accepted and gives 200 × (1 − 1.5) = −100; for purchases the list price is refused
    // and the net price remains the 100 that came from 119.
    EXPECT_THROW(pos.FieldByName("Rabatt").SetAsFloat(1.5), EAbort);
    if (c.list_price_taken) {
      pos.FieldByName("LPreis").SetAsFloat(238);
      EXPECT_NEAR(pos.FieldByName("EPreis").AsFloat(), -100, 1e-9);
    } else {
      EXPECT_THROW(pos.FieldByName("LPreis").SetAsFloat(238), EAbort);
      EXPECT_NEAR(pos.FieldByName("EPreis").AsFloat(), 100, 1e-9);
    }
    // A valid discount makes both sides computable again. The expected net price is taken from the
    // list price now in the buffer, because the two sides have come here by different paths.
    pos.FieldByName("Rabatt").SetAsFloat(0.5);
    EXPECT_NEAR(pos.FieldByName("EPreis").AsFloat(), pos.FieldByName("LPreis").AsFloat() / 1.19 * 0.5, 1e-9);
    // Messages received before this point belong to earlier work, so the count starts behind them.
    // Of the two discounts assigned the first was refused, and a single post message is expected
    // on the sales side.
    const size_t seen = main_->received().size();
    main_->run_posted();
    int posted = 0;
    for (size_t i = seen; i < main_->received().size(); ++i)
      posted += main_->received()[i].number == data::main_window_port::WM_PostVKPOS ? 1 : 0;
    EXPECT_EQ(posted, c.posted);
    pos.Cancel();
  }
}

TEST_F(B1Operations, ArticleEntryFindsKeysBarcodesAndTemporaryArticles) {
  add_article("4711", 10, 1);
  const int nr = new_operation(b1().VK);
  // The question depends on the complete key. Master 4711 exists, but its variants 0001*0002 or
  // 0000*0003 have no stock record, so those entries ask as well. After a Yes the field keeps the
  // key as entered; the temporary number is given out when the position is posted, which these
  // cases avoid by cancelling.
  const struct {
    const char* text;
    const char* key;
    bool asked;
  } cases[] = {{"4711", "4711*0000*0000", false},
               {"4711*1*2", "4711*0001*0002", true},
               {"4711*3", "4711*0000*0003", true},
               {"4711/12-7", "4711*0012*0007", true},
               {"ABC", "A*0000*0000", true}};
  for (const auto& c : cases) {
    ui::DialogScript script;
    if (c.asked) script.answer(unknown_article_question, mrYes);
    enter_article(b1().VKPOS, c.text);
    EXPECT_EQ(b1().VKPOS.FieldByName("Artikel").AsString(), c.key) << c.text;
    EXPECT_TRUE(script.done()) << c.text;
    b1().VKPOS.Cancel();
  }
  // Declined, the temporary article leaves the position's data as it stood.
  {
    ui::DialogScript script;
    script.answer(unknown_article_question, mrNo);
    enter_article(b1().VKPOS, "4711");
    b1().VKPOS.FieldByName("Anzahl").SetAsFloat(3);
    // Quantity and list price are moved away from the article's own values before the refused
    // entry. Had the module reloaded the article or cleared the fields, the comparison below would
    // show it.
    b1().VKPOS.FieldByName("LPreis").SetAsFloat(238);
    const char* const fields[] = {"Anzahl", "Bezeichnung", "Einheit", "LPreis", "EPreis", "Rabatt", "Steuer"};
    std::vector<std::string> before;
    for (const char* f : fields) before.push_back(b1().VKPOS.FieldByName(f).AsString());
    EXPECT_THROW(b1().VKPOS.FieldByName("Artikel").SetText("5555*1*2"), EAbort);
    for (size_t i = 0; i < std::size(fields); ++i)
      EXPECT_EQ(b1().VKPOS.FieldByName(fields[i]).AsString(), before[i]) << fields[i];
    EXPECT_TRUE(script.done());
    b1().VKPOS.Cancel();
  }
  {
    ui::DialogScript script;
    // The answers are used up in order: the first entry of the barcode is declined and leaves
    // article 4711 in place, the second is accepted and gives the general placeholder 0*0000*0000.
    script.answer(unknown_barcode_question, mrNo).answer(unknown_barcode_question, mrYes);
    enter_article(b1().VKPOS, "4711");
    EXPECT_THROW(b1().VKPOS.FieldByName("Artikel").SetText(unknown_ean), EAbort);
    EXPECT_EQ(b1().VKPOS.FieldByName("Artikel").AsString(), "4711*0000*0000");
    b1().VKPOS.FieldByName("Artikel").SetText(unknown_ean);
    EXPECT_EQ(b1().VKPOS.FieldByName("Artikel").AsString(), "0*0000*0000");
    EXPECT_TRUE(script.done());
    b1().VKPOS.Cancel();
  }
  // An unknown article posted gets a temporary article of its own.
  {
    ui::DialogScript script;
    script.answer(unknown_article_question, mrYes);
    enter_article(b1().VKPOS, "5555*1*2");
    b1().VKPOS.Post();
  }
  // Read after the post, because posting replaces the entered 5555*0001*0002 with the key made
  // from the new temporary number. The value is kept for the checks after the failing case.
  const std::string temporary = b1().VKPOS.FieldByName("Artikel").AsString();
  // A temporary article that cannot be written whole leaves no part of it.
  {
    const int stock_records = c1().AEI.RecordCount();
    const int numbers = b1().GETTEMP.RecordCount();
    ui::DialogScript script;
    script.answer(unknown_article_question, mrYes);
    enter_article(b1().VKPOS, "6666*1*2");
    // The handler belongs to a table of the shared company, so the former one is kept and put back
    // after the failure. The exception strikes while the article's variant is being written, and
    // both the stock record and the used number must then be gone again.
    const auto before_post = c1().AV2.BeforePost;
    c1().AV2.BeforePost = [](TDataSet&) { throw Exception("Datenträger voll"); };
    EXPECT_THROW(b1().VKPOS.Post(), Exception);
    c1().AV2.BeforePost = before_post;
    b1().VKPOS.Cancel();
    c1().AEI.Refresh();
    b1().GETTEMP.Refresh();
    EXPECT_EQ(c1().AEI.RecordCount(), stock_records);
    EXPECT_EQ(b1().GETTEMP.RecordCount(), numbers);
  }
  // Master 0, two stars and twice four digits make eleven characters. variant_numbers splits them
  // into the two numbers under which the variant tables hold the article.
  ASSERT_EQ(temporary.size(), 11u) << temporary;
  EXPECT_EQ(temporary.substr(0, 2), "0*");
  EXPECT_TRUE(c1().IsArtikelInDatabase(temporary));
  int first = 0, second = 0;
  ASSERT_TRUE(data::variant_numbers(temporary, first, second));
  EXPECT_TRUE(c1().AV1.FindKey({TVariant("0"), TVariant(first)}));
  EXPECT_TRUE(c1().AV2.FindKey({TVariant("0"), TVariant(first), TVariant(second)}));
  EXPECT_EQ(c1().AV2.FieldByName("Name").AsString(), "ohne Namen");
  ASSERT_TRUE(c1().VKPOS.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1().VKPOS.FieldByName("Artikel").AsString(), temporary);

  // The same article twice under one title becomes one position, and the
  // delete request that follows the merge is refused once.
  enter_article(b1().VKPOS, "4711");
  b1().VKPOS.Post();
  enter_article(b1().VKPOS, "4711");
  b1().VKPOS.FieldByName("Anzahl").SetAsFloat(2);
  b1().VKPOS.Post();
  EXPECT_TRUE(b1().bereitsgeloescht);
  EXPECT_EQ(rows_of(c1().VKPOS, "Nr", nr), 2);
  c1().VKPOS.Refresh();
  double merged = 0;
  for (c1().VKPOS.First(); !c1().VKPOS.Eof(); c1().VKPOS.Next())
    if (c1().VKPOS.FieldByName("Artikel").AsString() == "4711*0000*0000")
      merged = c1().VKPOS.FieldByName("Anzahl").AsFloat();
  EXPECT_DOUBLE_EQ(merged, 3);
  // The flag bereitsgeloescht makes this first request end in an abort, since the merge has
  // already removed the row it was meant for. The next Delete works as usual and takes one of the
  // two positions.
  EXPECT_THROW(b1().VKPOS.Delete(), EAbort);
  EXPECT_EQ(rows_of(c1().VKPOS, "Nr", nr), 2);
  b1().VKPOS.Delete();
  EXPECT_EQ(rows_of(c1().VKPOS, "Nr", nr), 1);
}

TEST_F(B1Operations, LockedPositionsAskOrRefuse) {
  using namespace rules::testing;
  const std::string artikel = "4711*0000*0000";
  add_stock(c1(), artikel, 10);
  add_operation(c1(), 5);
  // The position is taken through order, delivery and invoice in turn, with the current quantity
  // set before the delivery is recorded. This tracking is what later turns into the lock question
  // for delivered and invoiced goods.
  const int index = add_position(c1(), 5, 1, "Titel", artikel, 2, 10);
  c1().VKaddBestellung(5);
  set_current_quantity(c1(), 5, index, 2);
  add_delivery_note(c1(), 5, 1, data::testing::fixture_now());
  c1().VKaddLieferung(5, 1);
  add_document(c1().VKRECH, 5, 1, data::testing::fixture_now());
  c1().VKaddRechnung(5, 1);
  b1().VK.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(5)}));
  ASSERT_FALSE(b1().VKPOS.IsEmpty());
  {
    ui::DialogScript script;
    // The No leaves the position in browse state with an abort, and the Yes opens it. No third
    // answer is scripted, so the edits further down show that the lifted lock is remembered.
    script.answer(delivered_invoiced_question, mrNo).answer(delivered_invoiced_question, mrYes);
    EXPECT_THROW(b1().VKPOS.Edit(), EAbort);
    EXPECT_EQ(b1().VKPOS.State(), dsBrowse);
    b1().VKPOS.Edit();
    EXPECT_EQ(b1().VKPOS.State(), dsEdit);
    b1().VKPOS.Cancel();
    // The lifted lock holds for further edits, and a changed quantity
    // reaches the order tracking when it is posted.
    const std::string ordered = tracking(c1(), 5, 1, artikel, rules::order_field);
    b1().VKPOS.Edit();
    b1().VKPOS.FieldByName("Anzahl").SetAsFloat(4);
    b1().VKPOS.Post();
    // The expected tracking is the old text with its first entry renewed to quantity 4. The check
    // after it makes sure that this differs from the old text, as otherwise an update that never
    // happened would pass.
    EXPECT_EQ(tracking(c1(), 5, 1, artikel, rules::order_field), rules::renewed_first_entry(ordered, 4));
    EXPECT_NE(tracking(c1(), 5, 1, artikel, rules::order_field), ordered);
    EXPECT_TRUE(script.done());
  }
  // A position taken into a return names the return's operation.
  main_->VKsperreaufgehoben = false;
  // The return record ties sales operation 5 to purchase 8, and purchase 8 carries the return's
  // number 1. Since the lock flag has been reset, a refusal now has to come from the return.
  add_purchase(c1(), 8, 0, data::testing::fixture_now(), 1);
  add_purchase_position(c1(), 8, 1, "Titel", artikel, 1);
  c1().VKRET.Append();
  c1().VKRET.FieldByName("Nr").SetAsInteger(1);
  c1().VKRET.FieldByName("Vorgang").SetAsInteger(5);
  c1().VKRET.FieldByName("VgNeu").SetAsInteger(8);
  c1().VKRET.Post();
  {
    // The message names the operation by its displayed number, the stored 8 plus the offset for
    // purchases. It is scripted twice because editing and deleting are refused with the same text.
    const std::string message =
        "Diese Position darf wegen ihrer Beziehung zu einer Retoure nicht verändert werden! Löschen Sie zunächst "
        "den Vorgang (Eingang) Nr." +
        std::to_string(8 + c1().getOffset(80)) + ".";
    ui::DialogScript script;
    script.answer(message, mrOk).answer(message, mrOk);
    EXPECT_THROW(b1().VKPOS.Edit(), EAbort);
    EXPECT_THROW(b1().VKPOS.Delete(), EAbort);
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(rows_of(c1().VKPOS, "Nr", 5), 1);
  // Positions of a return operation never change.
  add_operation(c1(), 6, 3);
  add_position(c1(), 6, 1, "Titel", artikel, 1);
  b1().VK.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(6)}));
  {
    ui::DialogScript script;
    script.answer(return_operation_message, mrOk);
    EXPECT_THROW(b1().VKPOS.Edit(), EAbort);
    EXPECT_TRUE(script.done());
  }
}

TEST_F(B1Operations, ADirectDebitTheCustomerCannotPayIsSwitchedBack) {
  add_party(30, 0, "Ohnekonto", "", "D", "");
  // Payment kind 7 is marked for direct debit, while customer 30 has no bank details. The IZA
  // table is not emptied by SetUp, so the row is removed again at the end of the test.
  c1().IZA.Append();
  c1().IZA.FieldByName("Index").SetAsInteger(7);
  c1().IZA.FieldByName("Name").SetAsString("Lastschrift");
  c1().IZA.FieldByName("Einzug").SetAsBoolean(true);
  c1().IZA.Post();
  new_operation(b1().VK);
  b1().VK.Edit();
  b1().VK.FieldByName("Kunde").SetAsInteger(30);
  {
    ui::DialogScript script;
    // Said together with what the customer lacks.
    script.answer(std::string(no_direct_debit_message) + "\nEs fehlt: eine Bankverbindung.", mrOk);
    // The assignment itself does not throw: the message appears, and the return to the former
    // payment kind follows as a posted ZR_ChangeZA. That is why the queue is run before looking at
    // the last message, which must carry the value of VKgetZAre.
    b1().VK.FieldByName("Zahlungsart").SetAsInteger(7);
    EXPECT_TRUE(script.done());
  }
  b1().VK.Post();
  main_->run_posted();
  ASSERT_FALSE(main_->received().empty());
  EXPECT_EQ(main_->received().back(),
            (fake_main_window::message{data::main_window_port::ZR_ChangeZA, c1().VKgetZAre()}));
  c1().IZA.FindKey({TVariant(7)});
  c1().IZA.Delete();
}

TEST_F(B1Operations, DeletingTheLastPositionTakesTheDocumentsWithIt) {
  using namespace rules::testing;
  // Operation 6 is a twin of 5 with the same documents. It shows that the cascade is confined to
  // the operation whose position was deleted.
  for (int vg : {5, 6}) {
    add_operation(c1(), vg);
    add_position(c1(), vg, 1, "Titel", "4711*0000*0000", 1);
    add_document(c1().VKBEST, vg, vg, data::testing::fixture_now());
    add_document(c1().VKLIEF, vg, vg, data::testing::fixture_now());
    add_document(c1().VKRECH, vg, vg, data::testing::fixture_now());
  }
  b1().VK.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(5)}));
  // With the lock lifted beforehand the delete needs no answer from the user.
  main_->VKsperreaufgehoben = true;
  b1().VKPOS.Delete();
  for (TVDRTable* documents : {&c1().VKBEST, &c1().VKLIEF, &c1().VKRECH}) {
    EXPECT_EQ(rows_of(*documents, "Vorgang", 5), 0) << documents->TableName();
    EXPECT_EQ(rows_of(*documents, "Vorgang", 6), 1) << documents->TableName();
  }
  // This is the module's own view of the delivery notes: it must have been brought up to date
  // after the cascade and show the one note of operation 6.
  EXPECT_EQ(b1().VKLIEF.RecordCount(), 1);
  EXPECT_EQ(main_->focused, std::vector<std::string>{"DBEdit1"});

  // The purchase side: a new position takes the last title, and the last
  // position takes the operation's documents with it.
  for (int vg : {7, 8}) {
    add_purchase(c1(), vg, 0, data::testing::fixture_now());
    for (TVDRTable* documents : {&c1().EKBEST, &c1().EKLIEF, &c1().EKRECH})
      add_document(*documents, vg, vg, data::testing::fixture_now());
  }
  add_purchase_position(c1(), 8, 1, "Titel", "4711*0000*0000", 1);
  b1().EK.Refresh();
  ASSERT_TRUE(b1().EK.FindKey({TVariant(7)}));
  // The window remembers the title last used on the purchase side, and Append copies its text and
  // number. The article begins as the placeholder 0*0000*0000 with the name "unbekannt", which can
  // be posted as it stands.
  main_->EKlastupos = "Werkzeug";
  main_->EKlastuposnr = 3;
  b1().EKPOS.Append();
  EXPECT_EQ(b1().EKPOS.FieldByName("UPos").AsString(), "Werkzeug");
  EXPECT_EQ(b1().EKPOS.FieldByName("UPosNr").AsInteger(), 3);
  EXPECT_EQ(b1().EKPOS.FieldByName("Artikel").AsString(), "0*0000*0000");
  EXPECT_EQ(b1().EKPOS.FieldByName("Bezeichnung").AsString(), "unbekannt");
  b1().EKPOS.Post();
  EXPECT_EQ(rows_of(c1().EKPOS, "Nr", 7), 1);
  main_->EKsperreaufgehoben = true;
  b1().EKPOS.Delete();
  EXPECT_EQ(rows_of(c1().EKPOS, "Nr", 7), 0);
  for (TVDRTable* documents : {&c1().EKBEST, &c1().EKLIEF, &c1().EKRECH}) {
    EXPECT_EQ(rows_of(*documents, "Vorgang", 7), 0) << documents->TableName();
    EXPECT_EQ(rows_of(*documents, "Vorgang", 8), 1) << documents->TableName();
  }
  EXPECT_EQ(main_->focused, (std::vector<std::string>{"DBEdit1", "DBEdit102"}));
}

// A position delete writes the tracking, then (the row gone) either the
// titles of the positions left or, for the last one, the operation's
// documents with the customer's balance. A failure at any of these steps,
// or of the row's own delete, leaves every stored row and the view as they
// were, and no transaction open.
TEST_F(B1Operations, APositionDeleteGoesWholeOrNotAtAll) {
  using namespace rules::testing;
  // The values name the step at which a case forces an error; nothing means a delete that goes
  // through.
  enum class failing { nothing, tracking, documents, titles, row };
  // Members are named by pointers to members, so one test body covers both sides. They also stay
  // usable when the module is rebuilt between cases, where plain pointers to its tables would
  // dangle.
  const struct {
    bool sales;
    // The stored tables a position delete may write.
    std::vector<TVDRTable TC1::*> stored;
    TVDRTable TC1::*tracking;
    const char* tracked_operation;
    TVDRTable TC1::*stored_positions;
    TVDRTable TB1::*invoices;
  } sides[] = {
      {true,
       {&TC1::VKPOS, &TC1::VKART, &TC1::VKBEST, &TC1::VKLIEF, &TC1::VKRECH, &TC1::KK, &TC1::AEI},
       &TC1::VKART,
       "VK",
       &TC1::VKPOS,
       &TB1::VKRECH},
      {false,
       {&TC1::EKPOS, &TC1::EKART, &TC1::EKBEST, &TC1::EKLIEF, &TC1::EKRECH, &TC1::AEI},
       &TC1::EKART,
       "EK",
       &TC1::EKPOS,
       &TB1::EKRECH},
  };
  // Every value of the tables, row by row, in a stable order.
  const auto stored_rows = [](const std::vector<TVDRTable TC1::*>& tables) {
    std::vector<std::string> rows;
    for (TVDRTable TC1::*table : tables) {
      // A query of its own reads what is stored in the database, past the buffers of the table
      // components and without moving their cursors. Sorting below makes two readings comparable
      // although the query asks for no order.
      const auto query = data::company_query("SELECT * FROM " + (c1().*table).TableName());
      query->Open();
      for (; !query->Eof(); query->Next()) {
        std::string row = (c1().*table).TableName();
        for (int i = 0; i < query->FieldCount(); ++i) row += "|" + query->Fields()[i].AsString();
        rows.push_back(row);
      }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  // The number of positions decides which steps can be reached at all: documents are deleted with
  // the last position, so that failure needs 1, and titles are renumbered when another position
  // remains, so that failure needs 2.
  const struct {
    failing step;
    // Positions of the operation: 1 makes the deleted one the last, 2 leaves
    // one under a second title, which then moves up to title 1.
    int positions;
  } cases[] = {{failing::nothing, 1}, {failing::nothing, 2},   {failing::tracking, 2},
               {failing::documents, 1}, {failing::titles, 2}, {failing::row, 1}};
  for (const auto& side : sides) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(side.sales ? "sales" : "purchase") + ", failing step " +
                   std::to_string(static_cast<int>(c.step)) + ", positions " + std::to_string(c.positions));
      // GoogleTest calls these once per test, so they are called by hand to give each combination
      // empty tables and a new module. The final SetUp is matched by the framework's own TearDown.
      TearDown();
      SetUp();
      const TDateTime now = data::testing::fixture_now();
      add_party(20, 1, "Kunde", "", "D", "");
      ASSERT_TRUE(c1().KK.FindKey({TVariant(20)}));
      c1().KK.Edit();
      // The balance of 100 and the invoice's claim of 40, set further down, make a cascade
      // visible: it leaves 60 on the sales side, and a rolled-back one leaves 100.
      c1().KK.FieldByName("Saldo").SetAsFloat(100);
      c1().KK.Post();
      for (const char* artikel : {"4711*0000*0000", "4712*0000*0000"}) add_stock(c1(), artikel, 10);
      if (side.sales) {
        add_operation(c1(), 5);
        ASSERT_TRUE(c1().VK.FindKey({TVariant(5)}));
        c1().VK.Edit();
        c1().VK.FieldByName("Kunde").SetAsInteger(20);
        c1().VK.Post();
      } else {
        add_purchase(c1(), 5, 20, now);
      }
      // The two lambdas have different types, and the conditional joins them through their common
      // function pointer. This works as long as neither captures anything; c1() can be used
      // because it is static.
      const auto add = side.sales ? [](int uposnr, const char* upos, const char* artikel) {
        return add_position(c1(), 5, uposnr, upos, artikel, 2);
      } : [](int uposnr, const char* upos, const char* artikel) {
        return add_purchase_position(c1(), 5, uposnr, upos, artikel, 2);
      };
      const int deleted = add(1, "Werkzeug", "4711*0000*0000");
      if (c.positions == 2) add(2, "Schrauben", "4712*0000*0000");
      if (side.sales)
        c1().VKaddBestellung(5);
      else
        c1().EKaddBestellung(5);
      TVDRTable& head = side.sales ? b1().VK : b1().EK;
      TVDRTable& positions = side.sales ? b1().VKPOS : b1().EKPOS;
      for (TVDRTable* documents : side.sales ? std::vector<TVDRTable*>{&c1().VKBEST, &c1().VKLIEF, &c1().VKRECH}
                                             : std::vector<TVDRTable*>{&c1().EKBEST, &c1().EKLIEF, &c1().EKRECH})
        add_document(*documents, 5, 5, now);
      TVDRTable& invoices = side.sales ? c1().VKRECH : c1().EKRECH;
      ASSERT_TRUE(invoices.FindKey({TVariant(5)}));
      invoices.Edit();
      invoices.FieldByName("Forderung").SetAsFloat(40);
      invoices.Post();
      (side.sales ? main_->VKsperreaufgehoben : main_->EKsperreaufgehoben) = true;
      head.Refresh();
      ASSERT_TRUE(head.FindKey({TVariant(5)}));
      ASSERT_TRUE(positions.Locate("Index", TVariant(deleted), {}));
      // Tracking rows must exist before the delete, or the failure planted in their BeforeDelete
      // would have nothing to fire on.
      ASSERT_EQ(rows_of(c1().*side.tracking, side.tracked_operation, 5), c.positions);

      // An exception alone could come from some other place. This flag proves that the delete got
      // as far as the planned step.
      bool reached = false;
      const auto fail = [&reached](TDataSet&) {
        reached = true;
        throw EDatabaseError("Datenträger voll");
      };
      TVDRTable& tracking = c1().*side.tracking;
      TVDRTable& stored_positions = c1().*side.stored_positions;
      // Both tables belong to the company shared by the suite, so their handlers are kept and
      // restored after the delete. Handlers set on the module's tables vanish with the module when
      // the next case begins.
      const auto tracking_delete = tracking.BeforeDelete;
      const auto position_post = stored_positions.BeforePost;
      switch (c.step) {
        case failing::nothing:
          break;
        case failing::tracking:
          tracking.BeforeDelete = fail;
          break;
        case failing::documents:
          // After the balance was lowered by the invoice's claim.
          (b1().*side.invoices).BeforeDelete = [&, cascade = (b1().*side.invoices).BeforeDelete](TDataSet& d) {
            // The module's own handler runs first and changes the customer's balance; the
            // exception comes after it. The rollback therefore has to undo work in another table
            // too, not just keep the invoice.
            cascade(d);
            fail(d);
          };
          break;
        case failing::titles:
          stored_positions.BeforePost = fail;
          break;
        case failing::row:
          // The row's own delete is broken off through the scroll event of the module's table.
          // Abort raises a silent EAbort, so this case also covers a failure that is no database
          // error.
          positions.BeforeScroll = [&reached](TDataSet&) {
            reached = true;
            Abort();
          };
          break;
      }
      const std::vector<std::string> before = stored_rows(side.stored);
      const int shown = positions.RecordCount();
      if (c.step == failing::nothing) {
        positions.Delete();
      } else {
        // The planted failures differ in type, EDatabaseError or EAbort, so the check accepts
        // either and leaves the proof of the right step to the flag.
        EXPECT_ANY_THROW(positions.Delete());
        EXPECT_TRUE(reached);
      }
      tracking.BeforeDelete = tracking_delete;
      stored_positions.BeforePost = position_post;
      // A failing BeforePost leaves the component in edit; an engine failure
      // would have cancelled it through TC1's post-error event.
      if (stored_positions.State() == dsEdit) stored_positions.Cancel();
      EXPECT_FALSE(c1().transaction_database()->InTransaction());
      if (c.step != failing::nothing) {
        EXPECT_EQ(stored_rows(side.stored), before);
        EXPECT_EQ(positions.RecordCount(), shown);
        // Focus moves after a completed delete, so a failed one must have left no trace in the
        // window.
        EXPECT_TRUE(main_->focused.empty());
        continue;
      }
      // Deleted: the position with its tracking, and the documents with the
      // last one, or the title of the one left renumbered.
      EXPECT_EQ(positions.RecordCount(), shown - 1);
      EXPECT_EQ(main_->focused.size(), 1u);
      EXPECT_EQ(rows_of(stored_positions, "Nr", 5), c.positions - 1);
      EXPECT_EQ(rows_of(tracking, side.tracked_operation, 5), c.positions - 1);
      // With one position the invoice goes along; with two it stays, and the balance checked next
      // stays at 100 as well.
      EXPECT_EQ(rows_of(invoices, "Vorgang", 5), c.positions == 1 ? 0 : 1);
      if (side.sales) {
        c1().KK.Refresh();
        ASSERT_TRUE(c1().KK.FindKey({TVariant(20)}));
        EXPECT_DOUBLE_EQ(c1().KK.FieldByName("Saldo").AsFloat(), c.positions == 1 ? 60 : 100);
      }
      if (c.positions == 2) {
        // The remaining position had title number 2 and must now have 1, both in the stored row
        // and in the module's view, which would otherwise show the former number.
        EXPECT_EQ(rows_of(stored_positions, "UPosNr", 1), 1);
        EXPECT_EQ(positions.FieldByName("UPosNr").AsInteger(), 1);
      }
    }
  }
}

TEST_F(B1Operations, DeletingAnOperationRemovesWhatHangsOffItOrNothing) {
  using namespace rules::testing;
  const TDateTime now = data::testing::fixture_now();
  // Operation 5 is also a return operation with number 3, matching the EKRET record made below,
  // while 6 is an ordinary one. Both get two positions and one document of each kind, so 6 shows
  // what the cascade must leave alone.
  for (int vg : {5, 6}) {
    add_operation(c1(), vg, vg == 5 ? 3 : 0);
    add_position(c1(), vg, 1, "Titel", "4711*0000*0000", 1);
    add_position(c1(), vg, 1, "Titel", "4712*0000*0000", 1);
    c1().VKANG.Append();
    c1().VKANG.FieldByName("Vorgang").SetAsInteger(vg);
    c1().VKANG.FieldByName("Nr").SetAsInteger(vg);
    c1().VKANG.Post();
    for (TVDRTable* documents : {&c1().VKBEST, &c1().VKLIEF, &c1().VKRECH}) add_document(*documents, vg, vg, now);
  }
  // Operation 5 belongs to customer 20, whose balance holds its invoice's
  // claim of 40.
  const auto set_by_key = [](TVDRTable& table, int key, const char* field, double value) {
    // A failed assertion here leaves just the lambda, and the test goes on with the later checks.
    ASSERT_TRUE(table.FindKey({TVariant(key)}));
    table.Edit();
    table.FieldByName(field).SetAsFloat(value);
    table.Post();
  };
  add_party(20, 1, "Kunde", "", "D", "");
  set_by_key(c1().KK, 20, "Saldo", 100);
  set_by_key(c1().VK, 5, "Kunde", 20);
  set_by_key(c1().VKRECH, 5, "Forderung", 40);
  // Reads the balance afresh, and gives −1 for a missing customer so that the comparison fails
  // instead of reading some other record.
  const auto saldo = [&] {
    c1().KK.Refresh();
    return c1().KK.FindKey({TVariant(20)}) ? c1().KK.FieldByName("Saldo").AsFloat() : -1;
  };
  c1().EKRET.Append();
  c1().EKRET.FieldByName("Nr").SetAsInteger(3);
  c1().EKRET.Post();
  b1().VK.Refresh();
  b1().EKRET.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(5)}));
  // A failure at the last step of the cascade leaves everything as before.
  b1().EKRET.BeforeDelete = [](TDataSet&) { throw Exception("Datenträger voll"); };
  EXPECT_THROW(b1().VK.Delete(), Exception);
  b1().EKRET.BeforeDelete = nullptr;
  // The flag must be down again after a failed cascade and after a successful one. Left up, it
  // would let positions of other operations be changed without the lock question.
  EXPECT_FALSE(main_->VKsperreaufgehoben);
  // The counts stand in the order operation, positions, offers, orders, delivery notes, invoices.
  // An untouched operation therefore reads 1, 2, 1, 1, 1, 1.
  const auto count_all = [&](int vg) {
    std::vector<int> counts{rows_of(c1().VK, "Nr", vg), rows_of(c1().VKPOS, "Nr", vg)};
    for (TVDRTable* documents : {&c1().VKANG, &c1().VKBEST, &c1().VKLIEF, &c1().VKRECH})
      counts.push_back(rows_of(*documents, "Vorgang", vg));
    return counts;
  };
  EXPECT_EQ(count_all(5), (std::vector<int>{1, 2, 1, 1, 1, 1}));
  EXPECT_EQ(rows_of(c1().EKRET, "Nr", 3), 1);
  EXPECT_DOUBLE_EQ(saldo(), 100);

  // The module's table is read again and put back on operation 5, so that the second attempt
  // starts from the stored state and not from what the failed one left behind.
  b1().VK.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(5)}));
  b1().VK.Delete();
  EXPECT_EQ(count_all(5), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(count_all(6), (std::vector<int>{1, 2, 1, 1, 1, 1}));
  // The invoice's claim of 40 is taken off the 100 once, although the first attempt had already
  // run through the cascade before it was undone.
  EXPECT_DOUBLE_EQ(saldo(), 60);
  EXPECT_EQ(rows_of(c1().EKRET, "Nr", 3), 0);
  EXPECT_FALSE(main_->VKsperreaufgehoben);
  EXPECT_EQ(b1().VKLIEF.RecordCount(), 1);
  EXPECT_EQ(b1().VKRECH.RecordCount(), 1);

  // The purchase side: positions, documents and the sales return it came from.
  add_purchase(c1(), 9, 0, now, 4);
  add_purchase_position(c1(), 9, 1, "Titel", "4711*0000*0000", 1);
  for (TVDRTable* documents : {&c1().EKBEST, &c1().EKLIEF, &c1().EKRECH}) add_document(*documents, 9, 1, now);
  c1().VKRET.Append();
  c1().VKRET.FieldByName("Nr").SetAsInteger(4);
  c1().VKRET.Post();
  b1().EK.Refresh();
  b1().VKRET.Refresh();
  ASSERT_TRUE(b1().EK.FindKey({TVariant(9)}));
  b1().EK.Delete();
  EXPECT_EQ(rows_of(c1().EK, "Nr", 9), 0);
  EXPECT_EQ(rows_of(c1().EKPOS, "Nr", 9), 0);
  for (TVDRTable* documents : {&c1().EKBEST, &c1().EKLIEF, &c1().EKRECH})
    EXPECT_EQ(rows_of(*documents, "Vorgang", 9), 0) << documents->TableName();
  EXPECT_EQ(rows_of(c1().VKRET, "Nr", 4), 0);
}

TEST_F(B1Operations, TotalsAndStatusOfAnOperation) {
  using namespace rules::testing;
  add_operation(c1(), 5);
  // The first position is set to code 1, the second keeps the helper's default and is untaxed.
  // This separates the base of the VAT from the net total.
  set_position_field(c1().VKPOS, 5, add_position(c1(), 5, 1, "Titel", "4711*0000*0000", 2, 50), "Steuer", 1);
  add_position(c1(), 5, 1, "Titel", "4712*0000*0000", 1, 100);
  c1().VK.FindKey({TVariant(5)});
  c1().VK.Edit();
  c1().VK.FieldByName("KName1").SetAsString("Anna");
  c1().VK.FieldByName("KName2").SetAsString("Muster");
  // Shipping costs are set to 0 so that the totals consist of the positions alone.
  c1().VK.FieldByName("Versandkosten").SetAsFloat(0);
  c1().VK.FieldByName("BestDatum").SetAsDateTime(data::testing::fixture_now());
  c1().VK.Post();
  add_document(c1().VKBEST, 5, 1, data::testing::fixture_now());
  add_delivery_note(c1(), 5, 1, data::testing::fixture_now());
  b1().VK.Refresh();
  ASSERT_TRUE(b1().VK.FindKey({TVariant(5)}));
  EXPECT_EQ(b1().VK.FieldByName("Langname").AsString(), "Anna Muster");
  // The order number shown is the stored number plus the offset for sales operations.
  EXPECT_EQ(b1().VK.FieldByName("Auftrag").AsInteger(), 5 + c1().getOffset(75));
  // 2 × 25,56 at 19 % and 51,13 untaxed, in whole cents of the Euro they
  // are shown in.
  EXPECT_EQ(b1().VK.FieldByName("Gesamtnetto").DisplayText(), "102,25 Euro");
  EXPECT_EQ(b1().VK.FieldByName("GesamtUst").DisplayText(), "9,71 Euro");
  EXPECT_EQ(b1().VK.FieldByName("Gesamtbrutto").DisplayText(), "111,96 Euro");
  // The order has a document and its date in the operation and shows as B, the delivery note shows
  // as l, and the missing invoice as a blank.
  EXPECT_EQ(b1().VK.FieldByName("bestellt").DisplayText(), "B");
  EXPECT_EQ(b1().VK.FieldByName("geliefert").DisplayText(), "l");
  EXPECT_EQ(b1().VK.FieldByName("berechnet").DisplayText(), " ");
  EXPECT_EQ(b1().VK.FieldByName("KSteuer").DisplayText(), "Inland");
  EXPECT_EQ(b1().VKPOS.FieldByName("Steuer").DisplayText(), "normal");
  b1().VKPOS.Edit();
  b1().VKPOS.FieldByName("Steuer").SetText("ermäßigt");
  EXPECT_EQ(b1().VKPOS.FieldByName("Steuer").AsInteger(), 2);
  // Text that names no tax code sets the position to 0, so the 2 from the entry before does not
  // survive.
  b1().VKPOS.FieldByName("Steuer").SetText("irgendwas");
  EXPECT_EQ(b1().VKPOS.FieldByName("Steuer").AsInteger(), 0);
  b1().VKPOS.Cancel();
}

}  // namespace

namespace {

// Article and customer both carry the Dreizehn flag, and setting 57 decides whether it has an
// effect. Switched on, the position gets code 7, the operation status 6, and the list price falls
// from 119 to the net 100.
TEST_F(B1Operations, ConstructionWorkForAReverseChargeCustomerIsUntaxed) {
  add_article("900", 100, 1);
  c1().AST.FindKey({TVariant("900")});
  c1().AST.Edit();
  c1().AST.FieldByName("Dreizehn").SetAsBoolean(true);
  c1().AST.Post();
  add_party(40, 1, "Bau", "", "D", "");
  c1().KK.FindKey({TVariant(40)});
  c1().KK.Edit();
  c1().KK.FieldByName("Dreizehn").SetAsBoolean(true);
  c1().KK.Post();
  const int nr = new_operation(b1().VK);
  b1().VK.Edit();
  b1().VK.FieldByName("Kunde").SetAsInteger(40);
  b1().VK.Post();
  const struct {
    const char* setting;
    int steuer;
    int ksteuer;
    double lpreis;
    // FALSE is tried first, while the operation still has status 0, because the TRUE case changes
    // the operation itself.
    double epreis;
  } cases[] = {{"FALSE", 1, 0, 119, 100}, {"TRUE", 7, 6, 100, 100}};
  for (const auto& c : cases) {
    c1().seteinstellung(57, Date(), c.setting, "");
    enter_article(b1().VKPOS, "900");
    EXPECT_EQ(b1().VKPOS.FieldByName("Steuer").AsInteger(), c.steuer) << c.setting;
    EXPECT_NEAR(b1().VKPOS.FieldByName("LPreis").AsFloat(), c.lpreis, 1e-9) << c.setting;
    EXPECT_NEAR(b1().VKPOS.FieldByName("EPreis").AsFloat(), c.epreis, 1e-9) << c.setting;
    b1().VKPOS.Cancel();
    // The status is read from the stored operation after the position was cancelled. Entering the
    // article alone has thus written 6 to the operation, and cancelling the position does not take
    // it back.
    ASSERT_TRUE(c1().VK.FindKey({TVariant(nr)}));
    EXPECT_EQ(c1().VK.FieldByName("KSteuer").AsInteger(), c.ksteuer) << c.setting;
  }
  // Settings outlive the test within the shared company, so the rule is switched off again for
  // those that follow.
  c1().seteinstellung(57, Date(), "FALSE", "");
}

}  // namespace

namespace {

// The purchase has an order with a confirmation and a goods receipt but no invoice, which gives
// the states 2, 2 and 0. They are checked as numbers here, not as the letters shown for sales.
TEST_F(B1Operations, TotalsAndStatusOfAPurchase) {
  using namespace rules::testing;
  const TDateTime now = data::testing::fixture_now();
  add_purchase(c1(), 4, 0, now);
  add_purchase_position(c1(), 4, 1, "Titel", "4711*0000*0000", 2, 50, 1);
  add_document(c1().EKBEST, 4, 4, now);
  c1().EKBESTAE.Append();
  c1().EKBESTAE.FieldByName("VG").SetAsInteger(4);
  c1().EKBESTAE.FieldByName("Datum").SetAsDateTime(now);
  c1().EKBESTAE.Post();
  add_receipt(c1(), 4, 4, now);
  c1().EK.FindKey({TVariant(4)});
  c1().EK.Edit();
  c1().EK.FieldByName("LName1").SetAsString("Firma");
  c1().EK.FieldByName("LName2").SetAsString("Meier");
  c1().EK.Post();
  // The page is chosen before the table is refreshed and positioned, so that the status refreshes
  // caused by those steps already see it as the active one.
  main_->active_page = data::main_window_port::page::TabSheet2;
  b1().EK.Refresh();
  ASSERT_TRUE(b1().EK.FindKey({TVariant(4)}));
  EXPECT_EQ(b1().EK.FieldByName("Langname").AsString(), "Firma Meier");
  // 50 DM is 25.56 Euro after rounding, and two of them make 51.12. With 19 % VAT of 9.71 the
  // gross total is 60.83.
  EXPECT_EQ(b1().EK.FieldByName("Gesamtnetto").DisplayText(), "51,12 Euro");
  EXPECT_EQ(b1().EK.FieldByName("GesamtUst").DisplayText(), "9,71 Euro");
  EXPECT_EQ(b1().EK.FieldByName("Gesamtbrutto").DisplayText(), "60,83 Euro");
  EXPECT_EQ(b1().EK.FieldByName("bestellt").AsInteger(), 2);
  EXPECT_EQ(b1().EK.FieldByName("geliefert").AsInteger(), 2);
  EXPECT_EQ(b1().EK.FieldByName("berechnet").AsInteger(), 0);
  // The line as printed, 2 × 25,56: the net total is its sum.
  EXPECT_EQ(b1().EKPOS.FieldByName("GPreis").DisplayText(), "51,12 Euro");
  // back() needs at least one entry, so an empty list ends the test here with a clear failure.
  ASSERT_FALSE(main_->status_refreshes.empty());
  EXPECT_EQ(main_->status_refreshes.back(), (std::pair<std::string, bool>{"EK", false}));
}

}  // namespace
