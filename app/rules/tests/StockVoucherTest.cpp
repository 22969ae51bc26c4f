// Stock vouchers: saving takes the stored lines back and books the entered
// ones; deleting only takes back; a line that is no number refuses the
// whole voucher.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;
using namespace rules::testing;

struct line {
  std::string artikel;
  double anzahl, preis;
};

// One company is built for the whole suite, so what a test books stays in the tables for the tests
// after it. The tests keep apart by using article keys of their own, such as 400, 410 and 411, and
// a new test needs unused ones too.
class StockVoucher : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_ = new company_fixture();
    // The two tables stand in for the form's grids of entered lines. They are created once for the
    // suite, so entered() empties them before filling them instead of creating them again.
    for (const char* table : {"TMP_PL", "TMP_PL2"})
      run("CREATE TABLE " + std::string(table) + " (Artikel VARCHAR(30), Anzahl FLOAT, Preis FLOAT, Datum DATE)");
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  static void run(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->ExecSQL();
  }
  // The form's entered lines.
  static void entered(const char* table, const std::vector<line>& lines) {
    run(std::string("DELETE FROM ") + table);
    // The article key goes into the SQL text unescaped, so it must hold no quote. Numbers are
    // written with six decimals, for example 2 as 2.000000.
    for (const line& l : lines)
      run(std::string("INSERT INTO ") + table + " (Artikel, Anzahl, Preis) VALUES ('" + l.artikel + "', " +
          std::to_string(l.anzahl) + ", " + std::to_string(l.preis) + ")");
  }
  // What the form stores after booking.
  void stored(TVDRTable& lines, int nr, const std::vector<line>& content) {
    while (lines.FindKey({TVariant(nr)})) lines.Delete();
    // The rows found under nr are deleted by now, so content replaces that voucher's lines and
    // leaves those of other vouchers alone.
    for (const line& l : content) {
      lines.Append();
      lines.FieldByName("Nr").SetAsInteger(nr);
      lines.FieldByName("Artikel").SetAsString(l.artikel);
      lines.FieldByName("Anzahl").SetAsFloat(l.anzahl);
      lines.FieldByName("Preis").SetAsFloat(l.preis);
      lines.Post();
    }
  }
  // The two counter names are parameters because withdrawals move VKBerechnet and VKMittel while
  // production moves EKberechnet and EKMittel. The starting value behind the mean price is anzahl
  // times preis.
  void stock_of(const std::string& a, double bestand, const char* menge, double anzahl, const char* mittel,
                double preis) {
    add_stock(c1_, a, bestand);
    set_stock(c1_, a, menge, anzahl);
    set_stock(c1_, a, mittel, preis);
  }

  static company_fixture* company_;
  // Bound anew for each test object, which gtest constructs after SetUpTestSuite, so company_ is
  // already set here.
  TC1& c1_ = company_->c1();
};
company_fixture* StockVoucher::company_ = nullptr;

TEST_F(StockVoucher, ShrinkageDilutesTheMeanPriceAndDeletingRestoresIt) {
  const std::string a = "400*0000*0000";
  stock_of(a, 20, "VKBerechnet", 10, "VKMittel", 5);
  entered("TMP_PL", {{a, 2, 7}});
  // The flag true saves the voucher and false deletes it. No line is stored for voucher 1 yet, so
  // this first call has nothing to take back.
  c1_.LSaktualisiereLager(1, true);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 12);
  // The value stays at 10 * 5 = 50 while the quantity grows to 12, whatever price was entered; the
  // 7 has no effect.
  EXPECT_NEAR(stock(c1_, a, "VKMittel"), 50.0 / 12, 1e-9) << "shrinkage carries no price";
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 18);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKGeliefert"), 2);
  stored(c1_.L_SPOS, 1, {{a, 2, 7}});
  // Saved again unchanged: taken back and booked alike.
  c1_.LSaktualisiereLager(1, true);
  // Without the taking back, the second save would give 14 here and 16 in Bestand.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 12);
  EXPECT_NEAR(stock(c1_, a, "VKMittel"), 50.0 / 12, 1e-9);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 18);
  c1_.LSaktualisiereLager(1, false);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 10);
  // 12 * 50/12 is 50 again, and 50 over the remaining 10 gives 5.
  EXPECT_NEAR(stock(c1_, a, "VKMittel"), 5, 1e-9);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 20);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKGeliefert"), 0);
}

TEST_F(StockVoucher, WithdrawalsAndConsumptionAreTakenBackAtTheirPrice) {
  const std::string a = "410*0000*0000", b = "411*0000*0000";
  // The start is the state after a withdrawal of 2 at 8 from 10 at 5: (50 + 16) / 12 = 5.5. Taking
  // it back gives (66 - 16) / 10 = 5 and raises Bestand from 10 to 12.
  stock_of(a, 10, "VKBerechnet", 12, "VKMittel", 5.5);
  stock_of(b, 10, "VKBerechnet", 12, "VKMittel", 5.5);
  stored(c1_.L_PPOS, 3, {{a, 2, 8}});
  stored(c1_.L_VPOS, 3, {{b, 2, 8}});
  c1_.LPaktualisiereLager(3, false);
  c1_.LVaktualisiereLager(3, false);
  for (const std::string& artikel : {a, b}) {
    EXPECT_DOUBLE_EQ(stock(c1_, artikel, "VKBerechnet"), 10) << artikel;
    EXPECT_DOUBLE_EQ(stock(c1_, artikel, "VKMittel"), 5) << artikel;
    EXPECT_DOUBLE_EQ(stock(c1_, artikel, "Bestand"), 12) << artikel;
  }
  // The same voucher saved with a new line books only that one.
  entered("TMP_PL", {{a, 1, 9}});
  c1_.LPaktualisiereLager(3, true);
  // The delete above left the row in L_PPOS, because the form and not the booking maintains that
  // table. So this save counts 10 - 2 + 1 = 9.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 9) << "the stored line is taken back a second time";
}

TEST_F(StockVoucher, ProductionLowersTheProductionOrderButNeverBelowZero) {
  const std::string a = "420*0000*0000", temporary = "0*0000*0000";
  stock_of(a, 0, "EKberechnet", 10, "EKMittel", 5);
  // Smaller than the 5 produced below, so that a plain subtraction would give -2 and show a
  // missing lower bound.
  set_stock(c1_, a, "PBestellt", 3);
  add_stock(c1_, temporary, 0);
  // The two UTF-8 bytes of U+00FF, which separate article, quantity and price within a line.
  const std::string sep = "\xC3\xBF";
  TStringList lines;
  lines.Add(a + sep + "5" + sep + "8");
  lines.Add(temporary + sep + "4" + sep + "1");
  lines.Add(a + sep + "viele" + sep + "8");  // no quantity: skipped
  c1_.PLaktualisiereLager(1, true, &lines);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "PBestellt"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 5);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKgeliefert"), 5);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKberechnet"), 15);
  // (10 * 5 + 5 * 8) / 15 = 6.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKMittel"), 6);
  EXPECT_DOUBLE_EQ(stock(c1_, temporary, "Bestand"), 0) << "master 0 never moves";

  // A price that is no number refuses the voucher before the stored line
  // is taken back.
  stored(c1_.P_LPOS, 1, {{a, 5, 8}});
  TStringList bad;
  // Here the quantity is readable and the price is not. That refuses the voucher, whereas the
  // unreadable quantity above merely dropped its line.
  bad.Add(a + sep + "1" + sep + "x");
  EXPECT_THROW(c1_.PLaktualisiereLager(1, true, &bad), EAbort);
  EXPECT_NE(company_->messages().back().find("keine Zahl"), std::string::npos);
  // Had the stored 5 pieces been taken back before the refusal, Bestand would be 0 and EKberechnet
  // 10.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 5);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKberechnet"), 15);
}

TEST_F(StockVoucher, ConversionConsumesAndProducesAndAPostingErrorLeavesNothing) {
  const std::string used = "430*0000*0000", made = "431*0000*0000";
  stock_of(used, 10, "VKBerechnet", 0, "VKMittel", 0);
  stock_of(made, 0, "EKberechnet", 0, "EKMittel", 0);
  // The first table holds what is consumed and the second what is produced. The lower-case names
  // must reach the tables created in upper case.
  entered("tmp_pl", {{used, 4, 2}});
  entered("tmp_pl2", {{made, 1, 8}});
  c1_.UMWaktualisiereLager(1, true);
  EXPECT_DOUBLE_EQ(stock(c1_, used, "Bestand"), 6);
  EXPECT_DOUBLE_EQ(stock(c1_, made, "Bestand"), 1);
  EXPECT_DOUBLE_EQ(stock(c1_, made, "EKMittel"), 8);
  stored(c1_.UMWPOS, 1, {{used, -4, 2}, {made, 1, 8}});

  // Deleting fails at the second stock record: nothing is taken back.
  {
    // The failure lasts as long as this object, so the block has to close before the delete that
    // is expected to succeed.
    failing_stock_post failing(c1_, {used, made}, made);
    EXPECT_THROW(c1_.UMWaktualisiereLager(1, false), EAbort);
  }
  EXPECT_DOUBLE_EQ(stock(c1_, used, "Bestand"), 6);
  EXPECT_DOUBLE_EQ(stock(c1_, made, "Bestand"), 1);

  c1_.UMWaktualisiereLager(1, false);
  // UMWPOS keeps both sides in one table and marks consumption by a negative quantity. Taking back
  // -4 therefore adds 4 to the 6 left.
  EXPECT_DOUBLE_EQ(stock(c1_, used, "Bestand"), 10);
  EXPECT_DOUBLE_EQ(stock(c1_, used, "VKBerechnet"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, made, "Bestand"), 0);
  // The last produced piece is gone, so there is no quantity to divide by and the mean price falls
  // back to 0.
  EXPECT_DOUBLE_EQ(stock(c1_, made, "EKMittel"), 0);
}

TEST_F(StockVoucher, NumbersPricesAndLineTexts) {
  // The other tests write voucher lines but no L_S header, so numbering still starts at 1 here. A
  // test that adds a header before this one would break the expectation.
  EXPECT_EQ(c1_.GetNextL_SNr(), 1);
  c1_.L_S.Append();
  c1_.L_S.FieldByName("Nr").SetAsInteger(7);
  c1_.L_S.Post();
  EXPECT_EQ(c1_.GetNextL_SNr(), 8);

  const std::string a = "440*0000*0000";
  add_stock(c1_, a, 0);
  set_stock(c1_, a, "PersStueckkosten", 1.5);
  set_stock(c1_, a, "MatStueckKosten", 2);
  set_stock(c1_, a, "Gemeinkostenanteil", 0.25);
  set_stock(c1_, a, "EKMittel", 4);
  EXPECT_DOUBLE_EQ(c1_.PLgetStueckpreis(a), 0) << "no master record";
  c1_.AST.Append();
  // The master number is the part of the article key before the first star.
  c1_.AST.FieldByName("Artikelnummer").SetAsString("440");
  c1_.AST.Post();
  // 1.5 + 2 + 0.25, the three cost fields; the EKMittel of 4 does not enter. LPgetStueckpreis
  // below returns just that mean price.
  EXPECT_DOUBLE_EQ(c1_.PLgetStueckpreis(a), 3.75);
  EXPECT_DOUBLE_EQ(c1_.LPgetStueckpreis(a), 4);
  EXPECT_DOUBLE_EQ(c1_.LPgetStueckpreis("441*0000*0000"), 0);

  // The literals are split after each separator because a hex escape would otherwise swallow a
  // following digit. The cases fix that an empty part in the middle is kept, while a separator at
  // the end adds no part.
  const struct {
    std::string text;
    std::vector<std::string> parts;
  } cases[] = {{"A\xC3\xBF" "2\xC3\xBF" "3,5", {"A", "2", "3,5"}},
               {"A\xC3\xBF\xC3\xBF" "3", {"A", "", "3"}},
               {"A\xC3\xBF", {"A"}},
               {"", {}}};
  for (const auto& c : cases) {
    const auto parts = c1_.parsestring(c.text);
    std::vector<std::string> got;
    for (int i = 0; i < parts->Count(); ++i) got.push_back(parts->Get(i));
    EXPECT_EQ(got, c.parts) << c.text;
  }
}

}  // namespace
