// The VAT price adjustment on the fixture's clock: the rates of today and
// of 180 days ago, the factor by VAT code, variant surcharges of both
// levels, articles that vanished while the dialog was open, a failure
// that leaves every price as it was, and the article form's rows showing
// the new prices.

#include <gtest/gtest.h>

#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/A46_.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::fixture_now;

// Seeds a company with five articles and three VAT codes, then lets each test run the dialog and
// read prices and surcharges back through the same tables. The helpers share the cursors of c1(),
// so each call moves the current record.
class PriceAdjust : public ui::test::FormTest {
 protected:
  void SetUp() override {
    data::testing::run_sql("DELETE FROM einstellungen WHERE art=51 OR art=52");
    c1().seteinstellung(51, EncodeDate(2020, 1, 1), "0,16", "");
    // Starts on the fixture's today, so today's rate is 19 while 180 days earlier the 16 from
    // above still holds. Art 52 has a single row, which makes both of its rates 7.
    c1().seteinstellung(51, DateOf(fixture_now()), "0,19", "");
    c1().seteinstellung(52, EncodeDate(2020, 1, 1), "0,07", "");
    article("A1", 1, 100);
    first("A1", 1, 10);
    // Zero and, two lines below, a negative surcharge are the edge cases: zero has to stay exactly
    // zero and a minus has to keep its sign.
    first("A1", 2, 0);
    second("A1", 1, 1, -5);
    second("A1", 2, 1, 4);
    article("A2", 2, 50);
    first("A2", 1, 7);
    article("A3", 3, 30);
    first("A3", 1, 3);
    // The blanks inside the number belong to the key. They must survive the list box, whose text
    // also puts blanks between the number and the name.
    article("B   1", 1, 11.9);
    article("D1", 1, 100);
    first("D1", 1, 20);
  }
  TC1& c1() { return company_.c1(); }
  void article(const std::string& nr, int code, double preis) {
    c1().AST.Append();
    c1().AST.FieldByName("Artikelnummer").SetAsString(nr);
    c1().AST.FieldByName("Kurzbezeichnung").SetAsString("Kurz " + nr);
    c1().AST.FieldByName("Steuersatz").SetAsInteger(code);
    c1().AST.FieldByName("VKPreis").SetAsFloat(preis);
    c1().AST.Post();
  }
  void first(const std::string& nr, int x, double zuschlag) {
    c1().AV1.Append();
    c1().AV1.FieldByName("Artikelnummer").SetAsString(nr);
    c1().AV1.FieldByName("Nummer").SetAsInteger(x);
    c1().AV1.FieldByName("VK_Zuschlag").SetAsFloat(zuschlag);
    c1().AV1.Post();
  }
  void second(const std::string& nr, int x, int y, double zuschlag) {
    c1().AV2.Append();
    c1().AV2.FieldByName("Artikelnummer").SetAsString(nr);
    c1().AV2.FieldByName("Var1Nummer").SetAsInteger(x);
    c1().AV2.FieldByName("Nummer").SetAsInteger(y);
    c1().AV2.FieldByName("VK_Zuschlag").SetAsFloat(zuschlag);
    c1().AV2.Post();
  }
  // Finds the article by key and reads from the current record. A missing article is reported by
  // the expectation without ending the test.
  double preis(const std::string& nr) {
    EXPECT_TRUE(c1().AST.FindKey({TVariant(nr)})) << nr;
    return c1().AST.FieldByName("VKPreis").AsFloat();
  }
  double zuschlag1(const std::string& nr, int x) {
    EXPECT_TRUE(c1().AV1.FindKey({TVariant(nr), TVariant(x)})) << nr << x;
    return c1().AV1.FieldByName("VK_Zuschlag").AsFloat();
  }
  // The key order is article number, first-level number, second-level number, the same order in
  // which second() takes them.
  double zuschlag2(const std::string& nr, int x, int y) {
    EXPECT_TRUE(c1().AV2.FindKey({TVariant(nr), TVariant(x), TVariant(y)})) << nr << x << y;
    return c1().AV2.FieldByName("VK_Zuschlag").AsFloat();
  }
  // Every call makes a new dialog and drops the previous one, so references from an earlier call
  // end here.
  TA46& open() {
    dialog_ = std::make_unique<TA46>();
    dialog_->Show();
    ui::test::settle();
    return *dialog_;
  }
  void TearDown() override { dialog_.reset(); }

  data::testing::company_fixture company_;
  std::unique_ptr<TA46> dialog_;
};

constexpr double f = 1.16 / 1.19;

TEST_F(PriceAdjust, ShowsTheRatesAndEveryArticle) {
  TA46& d = open();
  EXPECT_EQ(d.Caption(), "Bruttopreisanpassung");
  EXPECT_EQ(d.Edit1.text().toStdString(), "16");
  EXPECT_EQ(d.Edit2.text().toStdString(), "19");
  EXPECT_EQ(d.Edit3.text().toStdString(), "7");
  EXPECT_EQ(d.Edit4.text().toStdString(), "7");
  // The list runs by article number, which puts "A1" at index 0 and "B   1" at index 3; other
  // tests rely on index 0 being "A1".
  ASSERT_EQ(d.ListBox1.count(), 5);
  EXPECT_EQ(d.ListBox1.item(0)->text().toStdString(), "A1    (Kurz A1)");
  EXPECT_EQ(d.ListBox1.item(3)->text().toStdString(), "B   1    (Kurz B   1)");

  // An edit without a number counts as its rate of the showing.
  d.Edit2.setText("20");
  // The field follows the edit at once, with the percentage divided by 100; "7,5" with its decimal
  // comma gives 0.075.
  EXPECT_DOUBLE_EQ(d.s1neu, 0.20);
  d.Edit2.setText("");
  EXPECT_DOUBLE_EQ(d.s1neu, 0.19);
  d.Edit3.setText("7,5");
  EXPECT_DOUBLE_EQ(d.s2alt, 0.075);
}

TEST_F(PriceAdjust, ScalesByCodeAndLeavesVanishedArticlesAlone) {
  TA46& d = open();
  // Selects the whole list, so D1 is among the chosen articles when it is deleted below.
  d.Button1.click();
  // Deleted while the dialog is open: its variants keep their surcharge.
  ASSERT_TRUE(c1().AST.FindKey({TVariant("D1")}));
  c1().AST.Delete();
  d.BitBtn1.click();
  EXPECT_EQ(d.ModalResult(), mrOk);

  EXPECT_NEAR(preis("A1"), 97.4789915966, 1e-9);
  EXPECT_DOUBLE_EQ(preis("A1"), 100 * f);
  EXPECT_DOUBLE_EQ(zuschlag1("A1", 1), 10 * f);
  EXPECT_EQ(zuschlag1("A1", 2), 0);
  EXPECT_DOUBLE_EQ(zuschlag2("A1", 1, 1), -5 * f);
  EXPECT_DOUBLE_EQ(zuschlag2("A1", 2, 1), 4 * f);
  EXPECT_DOUBLE_EQ(preis("B   1"), 11.9 * f);
  // Code 2 has the rate 7 on both days, so its factor is 1.07 / 1.07 = 1 and the price stays
  // exactly 50. Code 3 is not scaled at all.
  EXPECT_EQ(preis("A2"), 50);
  EXPECT_EQ(zuschlag1("A2", 1), 7);
  EXPECT_EQ(preis("A3"), 30);
  EXPECT_EQ(zuschlag1("A3", 1), 3);
  // D1 was selected, but its article record is gone, so its leftover variant keeps 20.
  EXPECT_EQ(zuschlag1("D1", 1), 20);
  EXPECT_TRUE(company_.messages().empty());
}

TEST_F(PriceAdjust, OnlySelectedArticlesChangeAndTwiceScalesTwice) {
  // The second round opens a new dialog and starts from the price the first one wrote, so the
  // factor applies twice; nothing remembers that an article was already adjusted.
  for (int run = 1; run <= 2; ++run) {
    TA46& d = open();
    d.ListBox1.item(0)->setSelected(true);
    d.BitBtn1.click();
    EXPECT_DOUBLE_EQ(preis("A1"), run == 1 ? 100 * f : 100 * f * f) << run;
  }
  EXPECT_EQ(preis("B   1"), 11.9);
  EXPECT_EQ(preis("D1"), 100);
}

// The article form shows TB1's rows: after the run they hold the new price,
// and an edit there keeps it instead of writing the old one back.
TEST_F(PriceAdjust, TheArticleFormsRowsShowTheNewPrices) {
  // Has tables of its own beside those of c1(), so a new price written by the dialog must reach
  // these rows as well.
  TB1 b1;
  b1.B1Create();
  ASSERT_TRUE(b1.AST.FindKey({TVariant("A1")}));
  EXPECT_EQ(b1.AST.FieldByName("VKPreis").AsFloat(), 100);
  b1.AV1.First();
  ASSERT_EQ(b1.AV1.FieldByName("Artikelnummer").AsString(), "A1");
  EXPECT_EQ(b1.AV1.FieldByName("VK_Zuschlag").AsFloat(), 10);
  TA46& d = open();
  EXPECT_TRUE(d.ListBox1.item(0)->isSelected()) << "the article current in the form is chosen";
  d.BitBtn1.click();

  // The form must still stand on the same article after the run, or the values below would belong
  // to another record.
  EXPECT_EQ(b1.AST.FieldByName("Artikelnummer").AsString(), "A1");
  EXPECT_DOUBLE_EQ(b1.AST.FieldByName("VKPreis").AsFloat(), 100 * f);
  EXPECT_DOUBLE_EQ(b1.AV1.FieldByName("VK_Zuschlag").AsFloat(), 10 * f);
  // Edits a different field and posts. If this row still held the old price, posting could bring
  // 100 back.
  b1.AST.Edit();
  b1.AST.FieldByName("Kurzbezeichnung").SetAsString("geändert");
  b1.AST.Post();
  EXPECT_DOUBLE_EQ(preis("A1"), 100 * f);
}

TEST_F(PriceAdjust, AFailureChangesNoPrice) {
  TA46& d = open();
  d.Button1.click();
  // Makes the posting of a second-level surcharge fail in the middle of the run. The article price
  // and first-level surcharge checked below must then be the old ones, whether or not they had
  // been written before.
  c1().AV2.BeforePost = [](TDataSet&) { throw Exception("Datenträger voll"); };
  d.BitBtn1.click();
  // Removes the hook so that later posts on this table do not throw.
  c1().AV2.BeforePost = nullptr;
  EXPECT_EQ(preis("A1"), 100);
  EXPECT_EQ(zuschlag1("A1", 1), 10);
  // The user gets exactly one message, and it carries the text of the exception.
  ASSERT_EQ(company_.messages().size(), 1u);
  EXPECT_NE(company_.messages()[0].find("Datenträger voll"), std::string::npos);
}

}  // namespace
