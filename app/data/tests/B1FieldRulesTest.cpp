// The window data module's field rules over one company: money, percent
// and number texts, articles with their variants and stock records,
// stock-takings, and customers with their sub-tables.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/MainWindowPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::company_fixture;

// Euro per DM. Amounts in these tables are stored in DM, so a stored 100 is shown as 51,13 Euro,
// and an entry typed in Euro is divided by this factor before it is stored.
constexpr double euro = 0.511291881196218;
// The dialog script and the message list are compared with this exact text, including the carriage
// return, so a change of wording in the module has to be repeated here.
constexpr const char* master_question =
    "Alle mit diesem Artikelstamm verbundenen Einzelartikel werden gelöscht.\rWollen Sie das?";

// Rows are prepared and checked through c1(), the company's own tables, while the rules under test
// run on the tables of b1(). The two are separate components over the same data, so a case that
// writes on one side refreshes the other before it reads there.
class B1FieldRules : public ::testing::Test {
 protected:
  // One company serves the whole suite. Whatever SetUp does not empty, such as settings, print
  // defaults and text blocks, stays as an earlier case left it, so a case sets the values it
  // depends on itself.
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Every case starts without parties, articles and stock-takings.
  void SetUp() override {
    // The rows go by plain SQL, which runs none of the tables' delete events, and the refresh then
    // makes each component notice that its rows are gone. A case that needs another table empty
    // has to add it here.
    for (TVDRTable* table : {&c1().KK, &c1().KTEL, &c1().KADR, &c1().KAN, &c1().KBK, &c1().KNOT, &c1().KMANDATE,
                             &c1().AST, &c1().AV1, &c1().AV2, &c1().AEI, &c1().DINV_ST, &c1().DINV}) {
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
    // The module is made only after the tables are empty, so it opens on a company without
    // leftovers from the case before.
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  // Destroying the module closes its tables, which has to happen before the next SetUp empties
  // them and before the suite deletes the company.
  void TearDown() override { module_.reset(); }

  static TC1& c1() { return company_->c1(); }
  TB1& b1() { return *module_; }
  // The value goes in as text, also for numbers: an interest of 8 percent is passed as "0,08".
  static void setting(int art, const std::string& value) { c1().seteinstellung(art, Date(), value, ""); }
  // Rows of a TC1 table whose field holds value.
  static int rows(TVDRTable& table, const char* field, const std::string& value) {
    // The refresh brings in what the module or a statement has changed since the last read. The
    // comparison is made on the field's text, so a numeric key is passed as "1", and the table is
    // left at its end.
    table.Refresh();
    int n = 0;
    for (table.First(); !table.Eof(); table.Next()) n += table.FieldByName(field).AsString() == value ? 1 : 0;
    return n;
  }
  // A negative v2 asks for a first-level variant. ("TS", 1, -1, "rot") writes number 1 to AV1, and
  // ("TS", 1, 1, "XL") writes number 1 to AV2 below first-level variant 1.
  static void add_variant(const std::string& master, int v1, int v2, const std::string& name) {
    TVDRTable& level = v2 < 0 ? c1().AV1 : c1().AV2;
    level.Append();
    level.FieldByName("Artikelnummer").SetAsString(master);
    // Only the second level carries the number of the first-level variant it belongs to.
    if (v2 >= 0) level.FieldByName("Var1Nummer").SetAsInteger(v1);
    level.FieldByName("Nummer").SetAsInteger(v2 < 0 ? v1 : v2);
    level.FieldByName("Name").SetAsString(name);
    level.Post();
  }
  // The two level names and the separator end up in the composed article name: with variants rot
  // and XL they give "Farbe rot,Größe XL".
  static void add_master(const std::string& master, const std::string& kurz) {
    c1().AST.Append();
    c1().AST.FieldByName("Artikelnummer").SetAsString(master);
    c1().AST.FieldByName("Kurzbezeichnung").SetAsString(kurz);
    c1().AST.FieldByName("V1_Name").SetAsString("Farbe");
    c1().AST.FieldByName("V2_Name").SetAsString("Größe");
    c1().AST.FieldByName("TRENNER").SetAsString(",");
    c1().AST.Post();
  }
  // The article number is master, first and second variant joined by stars, the variants with four
  // digits. The master is the part before the first star, so "TS*0001*0001" is filed under "TS".
  static void add_stock(const std::string& artikel, double ek, double vk) {
    c1().AEI.Append();
    c1().AEI.FieldByName("Artikelstamm").SetAsString(artikel.substr(0, artikel.find('*')));
    c1().AEI.FieldByName("Artikelnummer").SetAsString(artikel);
    c1().AEI.FieldByName("EKMittel").SetAsFloat(ek);
    c1().AEI.FieldByName("VKMittel").SetAsFloat(vk);
    c1().AEI.Post();
  }
  static void add_party(int nr) {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(nr);
    c1().KK.FieldByName("Name1").SetAsString("Partei " + std::to_string(nr));
    c1().KK.Post();
  }
  // The assertion ends only this helper, not the test that called it. The refresh comes first
  // because the party was written through c1() and the module's table has not read it yet.
  void show_party(int nr) {
    b1().KK.Refresh();
    ASSERT_TRUE(b1().KK.FindKey({TVariant(nr)}));
  }

  static company_fixture* company_;
  std::unique_ptr<TB1> module_;
};

company_fixture* B1FieldRules::company_ = nullptr;

// Each row of the case table runs through the same steps: append a record, store a raw value,
// compare the shown and the editing text, type an entry, compare what is stored then, and cancel.
TEST_F(B1FieldRules, MoneyPercentAndNumbersAreShownAndEnteredInTheirUnits) {
  int eroeffnung, schluss, anlage, positionen, formular, kopien, offset;
  c1().getStandard(80, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // The values just read are written back with only the offset replaced. With 80000 a stored
  // serial number 12 is shown as 80012.
  c1().setStandard(80, eroeffnung, schluss, anlage, positionen, formular, kopien, 80000);
  c1().ITXT.Append();
  c1().ITXT.FieldByName("Name").SetAsString("Gruss");
  c1().ITXT.Post();
  // The number is given when the text block is stored, so it is read back after the post. The case
  // that enters the block by its name expects this number in the field.
  const double gruss = c1().ITXT.FieldByName("Nr").AsInteger();
  // The year decides the currency: the same stored 100 is shown in DM for 2001 and in Euro for
  // 2003. The returned function copies the field name and the year because it runs long after this
  // call has ended.
  const auto dated = [](const char* field, int year) {
    return [=](TVDRTable& t) { t.FieldByName(field).SetAsDateTime(EncodeDate(year, 5, 1)); };
  };
  const auto none = [](TVDRTable&) {};
  struct Case {
    const char* what;
    // A pointer to member lets the static description of a case name a table, which the loop then
    // looks up in the module of this test.
    TVDRTable TB1::*table;
    const char* field;
    std::function<void(TVDRTable&)> prepare;
    double stored;
    const char* shown;
    const char* editing;
    const char* entered;  // null: nothing entered
    double stored_after;
    bool refused = false;  // the entry raises EConvertError, the value stays
  };
  // In Euro the shown text is rounded but the editing text is not: a stored 100 gives 51,13 Euro
  // and 51,1291881196218. Typing 51,13 therefore stores 51.13 / euro, about 100.0017, whereas the
  // debit amount is rounded back to exactly 100. Percentages are stored as fractions: 2,6 becomes
  // 0.026 and is shown as 3. An unknown text block name stores -1, and interest typed as "1.5"
  // ends as 0.
  const Case cases[] = {
      {"invoice of 2001 in DM", &TB1::VKRECH, "Forderung", dated("Datum", 2001), 100, "100,00 DM", "100", "51,13",
       51.13},
      {"invoice of 2003 in Euro", &TB1::VKRECH, "Forderung", dated("Datum", 2003), 100, "51,13 Euro",
       "51,1291881196218", "51,13", 51.13 / euro},
      {"grouping and sign dropped", &TB1::VKRECH, "Bezahlt", dated("Datum", 2003), 0, "0,00 Euro", "0",
       "1.234,50 €", 1234.5 / euro},
      {"letters are no amount", &TB1::EKRECH, "Forderung", dated("Datum", 2003), 7, "3,58 Euro", "3,57904316837353",
       "abc", 7, true},
      {"a currency name without an amount", &TB1::VKRECH, "Bezahlt", dated("Datum", 2003), 7, "3,58 Euro",
       "3,57904316837353", "xyz Euro", 7, true},
      {"signs that make no number", &TB1::VKRECH, "Forderung", dated("Datum", 2003), 7, "3,58 Euro",
       "3,57904316837353", "1-2", 7, true},
      {"a blank entry is 0", &TB1::VKRECH, "Forderung", dated("Datum", 2003), 7, "3,58 Euro", "3,57904316837353",
       " ", 0},
      {"balance owed to the party", &TB1::KK, "Saldo", none, -10, "5,11 Euro H", "-5,11291881196218", "-5,11",
       -5.11 / euro},
      {"balance owed by the party", &TB1::KK, "Saldo", none, 10, "5,11 Euro S", "5,11291881196218", nullptr, 0},
      {"balance settled", &TB1::KK, "Saldo", none, 0, "0,00 Euro", "0", nullptr, 0},
      {"unit price with its decimals", &TB1::EKPOS, "LPreis", none, 10000, "5.112,92 Euro", "5.112,92",
       "5.112,92", 5112.92 / euro},
      {"debit rounded to cents", &TB1::SEPA_E, "Betrag", dated("Faellig", 2003), 0, "0,00 Euro", "0", "51,13",
       100},
      {"discount typed whole", &TB1::VKPOS, "Rabatt", none, 0.03, "3", "3", "3", 0.03},
      {"discount shown rounded", &TB1::VKPOS, "Rabatt", none, 0.026, "3", "3", "2,6", 0.026},
      {"interest not parsed", &TB1::KK, "Zinsen", none, 0.05, "5", "5", "1.5", 0},
      {"booking-list VAT rate", &TB1::DPN, "UstSatz", none, 0.16, "16,0", "16,0", "19", 0.19},
      {"serial number with offset", &TB1::NRN, "VR", none, 12, "80012", "", nullptr, 0},
      {"no serial number", &TB1::NRN, "VR", none, 0, "", "", nullptr, 0},
      {"purchase number with offset", &TB1::EK, "Nr", none, 12, "80012", "", nullptr, 0},
      {"deleted text block", &TB1::VKRECH, "Eroeffnung", none, 999, "", "", "Unbekannt", -1},
      {"text block by name", &TB1::VKRECH, "Anlage", none, -1, "", "", "Gruss", gruss},
      {"debit file without its form", &TB1::DTA, "Betrag", none, 10, "", "", "5", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVDRTable& table = b1().*c.table;
    table.Append();
    // A new operation is stored at once; its number is then edited.
    if (table.State() == dsBrowse) table.Edit();
    // The date has to be in the record before the amount is shown or typed, because the currency
    // is chosen from it.
    c.prepare(table);
    TField& field = table.FieldByName(c.field);
    // SetAsFloat puts the raw value into the field without the conversion from text, so the two
    // texts below are derived from a known number.
    field.SetAsFloat(c.stored);
    EXPECT_EQ(field.DisplayText(), c.shown);
    EXPECT_EQ(field.Text(), c.editing);
    // A null entry marks a case about display only. Comparing stored_after would then mean
    // nothing, so the whole block is skipped.
    if (c.entered) {
      if (c.refused) {
        // A refused entry raises and must leave the old value, which is why the comparison below
        // also runs after the exception.
        EXPECT_THROW(field.SetText(c.entered), EConvertError);
      } else {
        field.SetText(c.entered);
      }
      EXPECT_NEAR(field.AsFloat(), c.stored_after, 1e-9);
    }
    // The record is dropped so that it does not reach the next case. Where Append stored the row
    // at once, this takes back only the edit.
    table.Cancel();
  }

  // The run forms' own currency while they are open.
  data::testing::fake_run_form dtaus(A15, 2, "Euro");
  b1().DTA.Append();
  b1().DTA.FieldByName("Betrag").SetAsFloat(10);
  // The form was given the factor 2 and the name Euro, so the stored 10 is shown as 20,00 Euro.
  // Without an open form the same field shows nothing and ignores entries, as the last row of the
  // table above expects.
  EXPECT_EQ(b1().DTA.FieldByName("Betrag").DisplayText(), "20,00 Euro");
  b1().DTA.FieldByName("Betrag").SetText("5,555");
  // 5,555 divided by the factor 2 is 2.7775, which is stored rounded to cents as 2.78.
  EXPECT_DOUBLE_EQ(b1().DTA.FieldByName("Betrag").AsFloat(), 2.78);
  b1().DTA.Cancel();
}

// The composed name is calculated from the master, the current variant names and two settings for
// the brackets, so each case changes those sources and reads the same stock record again.
TEST_F(B1FieldRules, AStockRecordIsNamedByItsVariantsAndPricedByItsMeans) {
  add_master("TS", "T-Shirt");
  add_variant("TS", 1, -1, "rot");
  add_variant("TS", 1, 1, "XL");
  add_stock("TS*0001*0001", 10, 15);
  struct Case {
    const char* variant1;
    const char* variant2;
    const char* opening;
    const char* closing;
    const char* varname;
  };
  // A variant called "ohne Namen" drops out together with its level name and the separator. When
  // both levels drop out, the brackets go too and only the master's name is left.
  const Case cases[] = {
      {"rot", "XL", "(", ")", "T-Shirt (Farbe rot,Größe XL)"},
      {"rot", "XL", "", "", "T-Shirt Farbe rot,Größe XL"},
      {"rot", "ohne Namen", "(", ")", "T-Shirt (Farbe rot)"},
      {"ohne Namen", "ohne Namen", "(", ")", "T-Shirt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.varname);
    setting(39, c.opening);
    setting(40, c.closing);
    // Each level holds just one variant in this test, so the last row is the one to rename.
    for (TVDRTable* level : {&c1().AV1, &c1().AV2}) {
      level->Refresh();
      level->Last();
    }
    for (auto [level, name] : {std::pair{&c1().AV1, c.variant1}, {&c1().AV2, c.variant2}}) {
      level->Edit();
      level->FieldByName("Name").SetAsString(name);
      level->Post();
    }
    // The variants were renamed through c1(), so the module reads the master again and finds it
    // before it looks up the stock record and its calculated name.
    b1().AST.Refresh();
    ASSERT_TRUE(b1().AST.FindKey({TVariant("TS")}));
    ASSERT_TRUE(b1().AEI.Locate("Artikelnummer", TVariant("TS*0001*0001"), {}));
    EXPECT_EQ(b1().AEI.FieldByName("varname").AsString(), c.varname);
  }
  // The markup is derived from the two mean prices: buying at 10 and selling at 15 gives (15 - 10)
  // / 10, or 50 percent.
  EXPECT_EQ(b1().AEI.FieldByName("realzuschlag").DisplayText(), "50");
  c1().AEI.Locate("Artikelnummer", TVariant("TS*0001*0001"), {});
  c1().AEI.Edit();
  // A buying price of 0.01 against a selling price of 15 would give a markup of 149900 percent.
  // The field then holds 9999 and shows words instead of a number, and there is no text to edit.
  c1().AEI.FieldByName("EKMittel").SetAsFloat(0.01);
  c1().AEI.Post();
  b1().AEI.Refresh();
  EXPECT_EQ(b1().AEI.FieldByName("realzuschlag").AsInteger(), 9999);
  EXPECT_EQ(b1().AEI.FieldByName("realzuschlag").DisplayText(), "nicht definiert");
  EXPECT_EQ(b1().AEI.FieldByName("realzuschlag").Text(), "");
}

// Stock records with the master number 0 are the temporary articles. A master posted under that
// number must vanish again without taking them along, as the ordinary deletion of a master would.
TEST_F(B1FieldRules, AMasterNumberedZeroRemovesItselfAndLeavesTheTemporaryArticles) {
  add_stock("0*0000*0000", 1, 1);
  // The fake form has to exist before the master is appended, since it records what the module's
  // events do to the article form.
  data::testing::fake_article_form form;
  b1().AST.Append();
  // Tax rate 1 and the stock article flag are defaults given on Append, before anything is
  // entered.
  EXPECT_EQ(b1().AST.FieldByName("Steuersatz").AsInteger(), 1);
  EXPECT_TRUE(b1().AST.FieldByName("Lagerartikel").AsBoolean());
  // The match code is normalised as it is typed: capitals throughout, ö becomes OE and ß becomes
  // SS.
  b1().AST.FieldByName("MATCHCODE").SetText("Größe");
  EXPECT_EQ(b1().AST.FieldByName("MATCHCODE").AsString(), "GROESSE");
  b1().AST.FieldByName("ARTIKELNUMMER").SetAsString("0");
  // Posting is what triggers the removal: the row is stored, found to have number 0 and deleted
  // within this one call.
  b1().AST.Post();
  EXPECT_TRUE(form.number_read_only);
  EXPECT_EQ(rows(c1().AST, "Artikelnummer", "0"), 0);
  EXPECT_EQ(rows(c1().AEI, "Artikelnummer", "0*0000*0000"), 1);
  // The message list belongs to the shared company and may still be empty, so that is tested
  // before the last entry is read. The question about the connected articles must not have been
  // asked.
  EXPECT_TRUE(company_->messages().empty() || company_->messages().back() != master_question);
}

// The first variant of a master gets number 0 and the placeholder name by itself. Later ones start
// with an empty name and have to be given a number.
TEST_F(B1FieldRules, VariantRowsStartWithoutNameAndKeepTheStockRecordsComplete) {
  add_master("V", "Jacke");
  b1().AST.Refresh();
  ASSERT_TRUE(b1().AST.FindKey({TVariant("V")}));
  b1().AV1.Append();
  EXPECT_EQ(b1().AV1.FieldByName("Nummer").AsInteger(), 0);
  EXPECT_EQ(b1().AV1.FieldByName("Name").AsString(), "ohne Namen");
  b1().AV1.Post();
  b1().AV1.Append();
  EXPECT_TRUE(b1().AV1.FieldByName("Name").IsNull());
  b1().AV1.FieldByName("Nummer").SetAsInteger(1);
  // An emptied name falls back to the placeholder, so a variant that went through the name entry
  // is not left blank.
  b1().AV1.FieldByName("Name").SetText("");
  EXPECT_EQ(b1().AV1.FieldByName("Name").AsString(), "ohne Namen");
  b1().AV1.FieldByName("Name").SetText("grün");
  b1().AV1.Post();
  // Posting a variant gives every combination its stock record.
  EXPECT_EQ(rows(c1().AEI, "Artikelnummer", "V*0001*0000"), 1);
  b1().AV2.Append();
  // The same fallback holds for a value assigned in code, not only for typed text.
  b1().AV2.FieldByName("Name").SetAsString("");
  EXPECT_EQ(b1().AV2.FieldByName("Name").AsString(), "ohne Namen");
  b1().AV2.Cancel();
  b1().AEI.Append();
  EXPECT_EQ(b1().AEI.FieldByName("Lieferzeit").AsInteger(), 3);
  // The bar code kind is stored as a number and typed as a name: "Code 128 (B)" is 8. An unknown
  // name such as "QR" leaves the 8 in place, and a number without a name, here 12, is shown as
  // blank.
  b1().AEI.FieldByName("BarcodeArt").SetText("Code 128 (B)");
  EXPECT_EQ(b1().AEI.FieldByName("BarcodeArt").AsInteger(), 8);
  b1().AEI.FieldByName("BarcodeArt").SetText("QR");
  EXPECT_EQ(b1().AEI.FieldByName("BarcodeArt").AsInteger(), 8);
  EXPECT_EQ(b1().AEI.FieldByName("BarcodeArt").DisplayText(), "Code 128 (B)");
  b1().AEI.FieldByName("BarcodeArt").SetAsInteger(12);
  EXPECT_EQ(b1().AEI.FieldByName("BarcodeArt").DisplayText(), "");
  b1().AEI.Cancel();
}

// Master M3 has three first-level variants with two second-level ones each, which makes 3, 6 and 6
// rows to count. M4 is there to show that the deletion stays within its own master.
TEST_F(B1FieldRules, DeletingAMasterAfterYesRemovesItsVariantsAndStockRecords) {
  add_master("M3", "Hemd");
  for (int v1 = 1; v1 <= 3; ++v1) {
    add_variant("M3", v1, -1, "Farbe " + std::to_string(v1));
    for (int v2 = 1; v2 <= 2; ++v2) {
      add_variant("M3", v1, v2, "Größe " + std::to_string(v2));
      // The literal zeros pad a single digit to the four places of the article number, so these
      // loops work only for variant numbers below 10.
      add_stock("M3*000" + std::to_string(v1) + "*000" + std::to_string(v2), 1, 2);
    }
  }
  add_master("M4", "Hose");
  add_variant("M4", 1, -1, "blau");
  b1().AST.Refresh();
  ASSERT_TRUE(b1().AST.FindKey({TVariant("M3")}));
  {
    // Each answer gets a script of its own in its own block, so the No is used up and checked
    // before the Yes is prepared.
    ui::DialogScript script;
    script.answer(master_question, mrNo);
    // Answering No ends the deletion with EAbort before a single row is gone, which the three
    // counts below confirm.
    EXPECT_THROW(b1().AST.Delete(), EAbort);
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(rows(c1().AV1, "Artikelnummer", "M3"), 3);
  EXPECT_EQ(rows(c1().AV2, "Artikelnummer", "M3"), 6);
  EXPECT_EQ(rows(c1().AEI, "Artikelstamm", "M3"), 6);
  {
    ui::DialogScript script;
    script.answer(master_question, mrYes);
    // After Yes the one call on the master also has to clear both variant levels and the stock
    // records.
    b1().AST.Delete();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(rows(c1().AST, "Artikelnummer", "M3"), 0);
  EXPECT_EQ(rows(c1().AV1, "Artikelnummer", "M3"), 0);
  EXPECT_EQ(rows(c1().AV2, "Artikelnummer", "M3"), 0);
  EXPECT_EQ(rows(c1().AEI, "Artikelstamm", "M3"), 0);
  EXPECT_EQ(rows(c1().AV1, "Artikelnummer", "M4"), 1);
}

TEST_F(B1FieldRules, ABookedStockTakingIsRefusedAndAnUnbookedOneGoesWithItsLines) {
  // PN tells the two apart: stock-taking 1 has the number 5 and counts as booked, stock-taking 2
  // has 0 and does not. Both get the same two articles, so only the list number separates their
  // lines.
  for (auto [nr, pn] : {std::pair{1, 5}, {2, 0}}) {
    c1().DINV_ST.Append();
    c1().DINV_ST.FieldByName("Nr").SetAsInteger(nr);
    c1().DINV_ST.FieldByName("PN").SetAsInteger(pn);
    c1().DINV_ST.Post();
    for (const char* artikel : {"A*0000*0000", "B*0000*0000"}) {
      c1().DINV.Append();
      c1().DINV.FieldByName("Nr").SetAsInteger(nr);
      c1().DINV.FieldByName("Artikel").SetAsString(artikel);
      c1().DINV.Post();
    }
  }
  b1().DINV_ST.Refresh();
  ASSERT_TRUE(b1().DINV_ST.FindKey({TVariant(1)}));
  // The refusal shows its message first and then raises EAbort, so the text is read from the
  // message list and not from the exception.
  EXPECT_THROW(b1().DINV_ST.Delete(), EAbort);
  ASSERT_FALSE(company_->messages().empty());
  EXPECT_EQ(company_->messages().back(), "Inventarliste wurde bereits gebucht!");
  EXPECT_EQ(rows(c1().DINV_ST, "Nr", "1"), 1);
  EXPECT_EQ(rows(c1().DINV, "Nr", "1"), 2);
  ASSERT_TRUE(b1().DINV_ST.FindKey({TVariant(2)}));
  b1().DINV_ST.Delete();
  EXPECT_EQ(rows(c1().DINV_ST, "Nr", "2"), 0);
  EXPECT_EQ(rows(c1().DINV, "Nr", "2"), 0);
  // The lines of the booked list name the same articles and must still be there after the other
  // list has gone.
  EXPECT_EQ(rows(c1().DINV, "Nr", "1"), 2);
}

// The older stock-taking is booked and has 4 pieces at 2, the newer one is open and has 5 pieces
// at 3. The open one is shown, and its calculated fields fetch the values of the older.
TEST_F(B1FieldRules, AStockTakingLineStandsBesideThePreviousStockTaking) {
  add_master("TS", "T-Shirt");
  add_variant("TS", 1, -1, "rot");
  add_variant("TS", 1, 1, "XL");
  add_master("Z", "Zubehör");
  struct run {
    int nr;
    int year;
    double wert, bestand;
  };
  for (const run& r : {run{1, 2025, 2, 4}, run{2, 2026, 3, 5}}) {
    c1().DINV_ST.Append();
    c1().DINV_ST.FieldByName("Nr").SetAsInteger(r.nr);
    c1().DINV_ST.FieldByName("Datum").SetAsDateTime(EncodeDate(r.year, 1, 2));
    // Only the first gets a number in PN, so it is both the previous stock-taking and the last
    // booked one, and lastinv and lastbuinv agree.
    c1().DINV_ST.FieldByName("PN").SetAsInteger(r.nr == 1 ? 3 : 0);
    c1().DINV_ST.Post();
    c1().DINV.Append();
    c1().DINV.FieldByName("Nr").SetAsInteger(r.nr);
    c1().DINV.FieldByName("Artikel").SetAsString("TS*0001*0001");
    c1().DINV.FieldByName("EWert").SetAsFloat(r.wert);
    c1().DINV.FieldByName("Bestand").SetAsFloat(r.bestand);
    c1().DINV.Post();
  }
  b1().AST.Refresh();
  // The article table is put on another master on purpose. Showing the line has to move it to TS,
  // which the last check of this test looks at.
  ASSERT_TRUE(b1().AST.FindKey({TVariant("Z")}));
  b1().DINV_ST.Refresh();
  ASSERT_TRUE(b1().DINV_ST.FindKey({TVariant(2)}));
  EXPECT_EQ(b1().DINV_ST.FieldByName("lastinv").AsInteger(), 1);
  EXPECT_EQ(b1().DINV_ST.FieldByName("lastbuinv").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(b1().DINV_ST.FieldByName("lastinvdatum").AsDateTime(), EncodeDate(2025, 1, 2));
  b1().DINV.Refresh();
  ASSERT_FALSE(b1().DINV.IsEmpty());
  // The total of the line is 3 * 5 = 15 and that of the previous stock-taking 2 * 4 = 8, so the
  // difference below is 7.
  EXPECT_DOUBLE_EQ(b1().DINV.FieldByName("GWert").AsFloat(), 15);
  EXPECT_DOUBLE_EQ(b1().DINV.FieldByName("altewert").AsFloat(), 2);
  EXPECT_DOUBLE_EQ(b1().DINV.FieldByName("altbestand").AsFloat(), 4);
  EXPECT_DOUBLE_EQ(b1().DINV.FieldByName("altgwert").AsFloat(), 8);
  EXPECT_DOUBLE_EQ(b1().DINV.FieldByName("diff").AsFloat(), 7);
  EXPECT_EQ(b1().DINV.FieldByName("bez").AsString(), "T-Shirt Farbe rot,Größe XL");
  // Working out the line's fields has moved the master from Z to TS, so code that reads a
  // stock-taking line must not rely on the master staying where it was.
  EXPECT_EQ(b1().AST.FieldByName("ARTIKELNUMMER").AsString(), "TS");
}

TEST_F(B1FieldRules, NewPartiesGetTheFreeNumbersTheInterestSettingAndTheirAccountFile) {
  // The numbers 1 to 9 and 12 are taken, so the gaps 10 and 11 have to be filled before anything
  // above 12 is used.
  for (int nr : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) add_party(nr);
  b1().KK.Refresh();
  setting(35, "0,08");
  // The upload list belongs to the shared company and grows through the suite, so new files are
  // counted from here.
  const size_t uploads = company_->uploads().size();
  // The first party has to be posted before the second is appended, or number 10 would still be
  // free and be offered again.
  for (int expected : {10, 11}) {
    b1().KK.Append();
    EXPECT_EQ(b1().KK.FieldByName("Nr").AsInteger(), expected);
    EXPECT_EQ(b1().KK.FieldByName("Name1").AsString(), "neu");
    EXPECT_DOUBLE_EQ(b1().KK.FieldByName("Zinsen").AsFloat(), 0.08);
    b1().KK.Post();
  }
  ASSERT_EQ(company_->uploads().size(), uploads + 2);
  EXPECT_EQ(company_->uploads()[uploads].name, "10.kto");
  EXPECT_EQ(company_->uploads()[uploads + 1].name, "11.kto");
  // Neither text is a usable rate: "x" is no number, and "5" would be 500 percent, since the
  // setting is a fraction. Both times the new party gets the default of 0.05.
  for (const char* text : {"x", "5"}) {
    setting(35, text);
    b1().KK.Append();
    EXPECT_DOUBLE_EQ(b1().KK.FieldByName("Zinsen").AsFloat(), 0.05) << text;
    b1().KK.Cancel();
  }
  // Interest above 100 % is refused.
  show_party(10);
  b1().KK.Edit();
  // The check runs on assignment, so the 150 percent are stopped before any post.
  EXPECT_THROW(b1().KK.FieldByName("Zinsen").SetAsFloat(1.5), EAbort);
  b1().KK.Cancel();
}

// The number is compared with the existing parties as soon as it enters the field. 6 is free and
// changes nothing, while 5 locks the field and asks the main window to show that party.
TEST_F(B1FieldRules, AnExistingNumberTypedIntoANewPartyLocksTheEditAndShowsThatParty) {
  add_party(5);
  b1().KK.Refresh();
  // Both fakes are made before Append, because the new-record rule already frees, colours and
  // focuses the number field on the form.
  data::testing::fake_party_form form;
  data::testing::fake_main_window window;
  b1().KK.Append();
  EXPECT_FALSE(form.number_read_only);
  EXPECT_EQ(form.number_color, clWhite);
  EXPECT_FALSE(form.button_visible);
  EXPECT_EQ(form.number_focused, 1);
  b1().KK.FieldByName("Nr").SetAsInteger(6);
  EXPECT_FALSE(form.number_read_only);
  b1().KK.FieldByName("Nr").SetAsInteger(5);
  EXPECT_TRUE(form.number_read_only);
  EXPECT_NE(form.number_color, clWhite);
  // The request to the window is posted and not sent, so nothing arrives while the field event is
  // still running. Only the following run of the queue delivers it, with the party's number.
  EXPECT_TRUE(window.received().empty());
  window.run_posted();
  EXPECT_EQ(window.received(), (std::vector<data::testing::fake_main_window::message>{
                                   {data::main_window_port::WMKundevorhanden, 5}}));
  b1().KK.Cancel();
}

TEST_F(B1FieldRules, CodedPartyFieldsAndTheControlsThatFollowThem) {
  add_party(1);
  show_party(1);
  data::testing::fake_party_form form;
  struct Case {
    const char* field;
    int stored;
    const char* shown;
    const char* entered;
    int stored_after;
  };
  // A name that is not in the list normally leaves the stored code alone, as with "Gesperrt" or
  // "Chef". The salutation is different: "Dame" is not known and sets the code to 0.
  const Case cases[] = {
      {"Konditionen", 9, "Vorauszahlung", "Liefersperre", 10},
      {"Konditionen", 10, "Liefersperre", "Gesperrt", 10},
      {"Art", 2, "Lieferant", "Intern", 3},
      {"Art", 2, "Lieferant", "Xaver", 2},
      {"Anrede", 4, "Frau", "Dame", 0},
      {"Preisstufe", 3, "Großhändler", "Kollege", 4},
      {"Preisstufe", 3, "Großhändler", "Chef", 3},
      {"Mahnkondition", 0, "Standard", "Keine", 1},
      {"Mahnkondition", 1, "Keine", "Nie", 1},
      {"Status", 1, "Endverbraucher", "Ausland", 2},
  };
  // One edit covers every case and the changes after them. The record is not posted until the end
  // of the test, so each case first sets its own starting value.
  b1().KK.Edit();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.entered);
    TField& field = b1().KK.FieldByName(c.field);
    field.SetAsInteger(c.stored);
    EXPECT_EQ(field.DisplayText(), c.shown);
    field.SetText(c.entered);
    EXPECT_EQ(field.AsInteger(), c.stored_after);
  }
  b1().KK.FieldByName("Mahnkondition").SetAsInteger(1);
  // DisplayText is called for its side effect: producing the text of the dunning condition also
  // switches the dunning controls on the form. The result itself is not needed.
  b1().KK.FieldByName("Mahnkondition").DisplayText();
  for (bool enabled : form.dunning_enabled) EXPECT_FALSE(enabled);
  b1().KK.FieldByName("Mahnkondition").SetAsInteger(0);
  b1().KK.FieldByName("Mahnkondition").DisplayText();
  for (bool enabled : form.dunning_enabled) EXPECT_TRUE(enabled);
  b1().KK.FieldByName("Anrede").SetAsInteger(6);
  // Salutation 6 works the same way and relabels the two name fields when its text is produced.
  b1().KK.FieldByName("Anrede").DisplayText();
  EXPECT_EQ(form.name1_caption, "Nachname");
  EXPECT_EQ(form.name2_caption, "Vornamen (V;V)");
  b1().KK.FieldByName("Name1").SetAsString("Meier");
  b1().KK.FieldByName("Name2").SetAsString("Anna;Hans");
  b1().KK.Post();
  // Bezeichnung is put together from both name fields, last name first, and the semicolon between
  // the first names is kept.
  EXPECT_EQ(b1().KK.FieldByName("Bezeichnung").AsString(), "Meier, Anna;Hans");
}

TEST_F(B1FieldRules, SubRowsOfAPartyGetTheirDefaults) {
  add_party(1);
  show_party(1);
  data::testing::fake_party_form form;
  // An address without name, street, postal code and town disappears.
  form.address_kind = 2;
  // The kind of the new address is taken from the form, which was set to 2 and so gives a
  // Lieferanschrift.
  b1().KADR.Append();
  EXPECT_EQ(b1().KADR.FieldByName("Art").AsInteger(), 2);
  EXPECT_EQ(b1().KADR.FieldByName("Art").DisplayText(), "Lieferanschrift");
  b1().KADR.Post();
  EXPECT_TRUE(b1().KADR.IsEmpty());
  b1().KADR.Append();
  // A town alone is enough for the address to be kept.
  b1().KADR.FieldByName("Ort").SetAsString("Freiburg");
  b1().KADR.Post();
  EXPECT_EQ(b1().KADR.RecordCount(), 1);
  // The first phone row is the phone, the second the fax.
  for (const char* label : {"Telefon", "Telefax", ""}) {
    // The label depends on how many phone rows the party already has, so each row must be posted
    // before the next is appended. From the third on the label is left blank.
    b1().KTEL.Append();
    EXPECT_EQ(b1().KTEL.FieldByName("TelBez").AsString(), label);
    b1().KTEL.FieldByName("Telefon").SetAsString("0761");
    b1().KTEL.Post();
  }
  // A mandate made on 2024-03-05 for bank row 17.
  data::testing::run_sql("INSERT INTO KBK (Ktonr, Nr) VALUES (1, 17)");
  // The bank row was inserted by a statement, so the module has to read the table again before it
  // can stand on the row.
  b1().KBK.Refresh();
  ASSERT_TRUE(b1().KBK.Locate("Nr", TVariant(17), {}));
  // The clock is held at noon of the chosen day. The mandate's name is made of that date, an X and
  // the bank row's number: 20240305X17.
  rtl::scoped_clock day(EncodeDate(2024, 3, 5) + 0.5);
  b1().KMANDATE.Append();
  EXPECT_EQ(b1().KMANDATE.FieldByName("Mandat").AsString(), "20240305X17");
  EXPECT_EQ(b1().KMANDATE.FieldByName("Art").DisplayText(), "B erstmalig");
  b1().KMANDATE.FieldByName("Art").SetText("F einmalig");
  EXPECT_EQ(b1().KMANDATE.FieldByName("Art").AsInteger(), 11);
  // An unknown kind leaves the stored 11 unchanged.
  b1().KMANDATE.FieldByName("Art").SetText("unbekannt");
  EXPECT_EQ(b1().KMANDATE.FieldByName("Art").AsInteger(), 11);
  b1().KMANDATE.Post();
  // Posting the mandate checks the form's mandate display once. Deleting the bank row below brings
  // two more checks, which makes 3.
  EXPECT_EQ(form.mandate_checks, 1);
  // The bank row goes with its mandate; the form shows the state without.
  b1().KBK.Delete();
  // In the mandates Nr is the number of the bank row and not of the party.
  EXPECT_EQ(rows(c1().KMANDATE, "Nr", "17"), 0);
  EXPECT_EQ(form.mandate_checks, 3);
  // The party goes with its addresses and phones.
  b1().KK.Delete();
  EXPECT_EQ(rows(c1().KADR, "Nr", "1"), 0);
  EXPECT_EQ(rows(c1().KTEL, "Ktonr", "1"), 0);
}

TEST_F(B1FieldRules, ANoteTakesThePrintDefaultsOfNotesAndIsDatedWhenPosted) {
  add_party(1);
  show_party(1);
  int eroeffnung, schluss, anlage, positionen, formular, kopien, offset;
  c1().getStandard(87, eroeffnung, schluss, anlage, positionen, formular, kopien, offset);
  // Only the positions and the form number are changed, the other values are written back as read.
  // The new note below has to take over the 5 and the 2.
  c1().setStandard(87, eroeffnung, schluss, anlage, 5, 2, kopien, offset);
  data::testing::fake_party_form form;
  b1().KNOT.Append();
  EXPECT_EQ(b1().KNOT.FieldByName("Positionen").AsInteger(), 5);
  EXPECT_EQ(b1().KNOT.FieldByName("Formular").AsInteger(), 2);
  // Form number 2 presses the second of the three letterhead buttons and leaves the other two up.
  EXPECT_EQ(form.letterhead_down, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(b1().KNOT.FieldByName("Erledigt").DisplayText(), "Nein");
  // The answer is understood in lower case too, although the field shows it with a capital.
  b1().KNOT.FieldByName("Erledigt").SetText("ja");
  EXPECT_TRUE(b1().KNOT.FieldByName("Erledigt").AsBoolean());
  b1().KNOT.Post();
  // The date is given on posting and comes from the fixture's clock, so it can be compared
  // exactly.
  EXPECT_DOUBLE_EQ(b1().KNOT.FieldByName("Datum").AsDateTime(), data::testing::fixture_now());
  // The turnover fields are filled on the form's request.
  b1().KKcalcfields2(b1().KK);
  // Filling the turnover fields puts the party into edit mode and leaves it there, so the caller
  // has to post or cancel, as this test does.
  EXPECT_EQ(b1().KK.State(), dsEdit);
  EXPECT_EQ(b1().KK.FieldByName("VKUmsatz").DisplayText(), "0,00 Euro");
  b1().KK.Cancel();
}

}  // namespace
