// The reorder proposal: the order quantity under each rule, the supplier
// choice, the lines computed from stock and sales deliveries, the day
// counter's delay, refused supplier numbers, and the purchase operations
// and stock requisitions it creates.

#include <QDir>
#include <algorithm>

#include "app/mainwindow/Formulare.h"
#include "app/purchasing/A28_.h"
#include "app/purchasing/A29_.h"
#include "app/purchasing/Bestellbedarf.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "platform/rtl/DateTime.h"

namespace purchasing_test {
namespace {

using purchasing::bestellregel;
using purchasing::lieferantenangebot;
using purchasing::lieferantenwahl;

// With needs of 5 and 3, the rule eines orders the larger, 5, and beide the smaller, 3; the other
// two look at one need each. A result of zero or less is no order at all, which is nullopt and not
// 0: beide with 2.5 and 0 orders nothing.
TEST(Bestellmenge, EachRuleOrdersItsShortfall) {
  const struct {
    double mbedarf, zbedarf;
    bestellregel bp;
    std::optional<double> menge;
  } cases[] = {{5, 3, bestellregel::eines, 5},           {5, 3, bestellregel::mindestbestand, 5},
               {5, 3, bestellregel::hochgerechnet, 3},   {5, 3, bestellregel::beide, 3},
               {2.5, 0, bestellregel::eines, 2.5},       {2.5, 0, bestellregel::hochgerechnet, std::nullopt},
               {2.5, 0, bestellregel::beide, std::nullopt}, {-1, 4, bestellregel::mindestbestand, std::nullopt},
               {-1, 4, bestellregel::eines, 4},          {0, 0, bestellregel::eines, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mbedarf) + " " + std::to_string(c.zbedarf) + " rule " +
                 std::to_string(static_cast<int>(c.bp)));
    EXPECT_EQ(purchasing::bestellmenge(c.mbedarf, c.zbedarf, c.bp), c.menge);
  }
}

TEST(Lieferantenwahl, PriceDeliveryTimeAndTheFallback) {
  // nr, price, discount, delivery time, received so far
  const std::vector<lieferantenangebot> gleich = {{3, 10, 0, 5, 1}, {4, 10, 0, 2, 1}};
  // Supplier 4 would deliver in one day, but nothing was ever received from it, so its time
  // doesn't count and supplier 3 wins under both preferences.
  const std::vector<lieferantenangebot> ohne_bezug = {{3, 8, 0, 9, 1}, {4, 10, 0, 1, 0}};
  const std::vector<lieferantenangebot> keiner_geliefert = {{3, 12, 0, 2, 0}, {4, 9, 0, 3, 0}};
  // The discount is a fraction of the price: 12 less 25 percent is 9, which beats 10.
  const std::vector<lieferantenangebot> rabatt = {{3, 10, 0, 5, 0}, {4, 12, 0.25, 5, 0}};
  // Supplier 0 has the lowest price but can't be chosen, since 0 stands for no supplier. The
  // choice moves to 6, which has receipts, and not to 8, which is faster on paper only.
  const std::vector<lieferantenangebot> nur_null_bester = {{0, 5, 0, 3, 0}, {6, 9, 0, 2, 2}, {8, 9, 0, 1, 0}};
  const std::vector<lieferantenangebot> nur_null = {{0, 5, 0, 3, 0}, {6, 9, 0, 2, 0}, {8, 9, 0, 1, 0}};
  const struct {
    const char* name;
    const std::vector<lieferantenangebot>& angebote;
    int preis, lieferzeit;
  } cases[] = {{"equal prices: the lower number", gleich, 3, 4},
               {"a shorter time without receipts is ignored", ohne_bezug, 3, 3},
               {"nobody delivered yet: the price candidate", keiner_geliefert, 4, 4},
               {"the discount counts", rabatt, 4, 4},
               {"supplier 0 cheapest: the delivery candidate", nur_null_bester, 6, 6},
               {"supplier 0 cheapest, no receipts: the highest number", nur_null, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(purchasing::lieferant_waehlen(c.angebote, lieferantenwahl::preis), c.preis);
    EXPECT_EQ(purchasing::lieferant_waehlen(c.angebote, lieferantenwahl::lieferzeit), c.lieferzeit);
  }
  // Without offers the result is 0, the value a line shows when it has no supplier.
  EXPECT_EQ(purchasing::lieferant_waehlen({}, lieferantenwahl::preis), 0);
}

// Articles (stock, minimum stock) and what was delivered of them 14 days ago.
const std::string kRegel = "7001*0000*0000";    // 0 in stock, minimum 5, 3 delivered: 5 and 3
const std::string kBruch = "7002*0000*0000";    // 0.1 in stock, 3 delivered: 2.9 → 2
const std::string kNull = "0*0001*0000";        // master 0
const std::string kNichtLager = "7003*0000*0000";
const std::string kWahl = "7004*0000*0000";     // two suppliers: cheaper 5, faster 7
const std::string kErster = "7101*0000*0000";   // supplier 5
const std::string kZweiter = "7102*0000*0000";  // supplier 7
const std::string kDritter = "7103*0000*0000";  // supplier 5 again
const std::string kIntern = "7201*0000*0000";   // internal supplier 9
constexpr int kLieferant5 = 5, kLieferant7 = 7, kIntern9 = 9;
// Added to the stored operation number to give the number the user reads in the messages.
constexpr int kOffset = 1000;

// Creates both the stock record and the master record. The master number is the key up to its
// first star, so 7001*0000*0000 belongs to master 7001 and 0*0001*0000 to master 0.
void article(TC1& c1, const std::string& artikel, double bestand, double mindest, bool lager = true) {
  rules::testing::add_stock(c1, artikel, bestand);
  rules::testing::set_stock(c1, artikel, "Mindestbestand", mindest);
  TVDRTable& aei = c1.AEI;
  // Nothing is located here: Edit() relies on set_stock() having left the table on this article.
  aei.Edit();
  aei.FieldByName("Lagerartikel").SetAsBoolean(lager);
  aei.Post();
  TVDRTable& ast = c1.AST;
  ast.Append();
  ast.FieldByName("Artikelnummer").SetAsString(artikel.substr(0, artikel.find('*')));
  ast.FieldByName("Kurzbezeichnung").SetAsString("Teil " + artikel.substr(0, 4));
  ast.FieldByName("Liefereinheit").SetAsString("Stk");
  ast.FieldByName("Steuersatz").SetAsInteger(1);
  ast.Post();
}

// Records a sale that was delivered. The number vg serves as operation and as delivery note, so
// each call needs a new one.
void delivered(TC1& c1, const std::string& artikel, int vg, double anzahl) {
  // An operation without positions would be cleared away as empty.
  rules::testing::add_operation(c1, vg);
  rules::testing::add_position(c1, vg, 1, "", artikel, anzahl);
  // Fourteen days back is just within the form's initial span of 14 days, so the delivered 3 count
  // as the demand of one such span.
  rules::testing::add_delivery_note(c1, vg, vg, Date() - 14);
  TVDRTable& vkart = c1.VKART;
  vkart.Append();
  vkart.FieldByName("Artikel").SetAsString(artikel);
  vkart.FieldByName("UPosNr").SetAsInteger(1);
  vkart.FieldByName("VK").SetAsInteger(vg);
  // The text holds a blank, the delivery note's number and the quantity in brackets, for example "
  // 901(3)".
  vkart.FieldByName("Lieferung").SetAsString(" " + std::to_string(vg) + "(" + FloatToStr(anzahl) + ")");
  vkart.Post();
}

// The value of art decides how a line is ordered later: 2 is used for suppliers that get a
// purchase operation, 3 for the internal one that gets a stock requisition.
void party(TC1& c1, int nr, int art, const std::string& name) {
  TVDRTable& kk = c1.KK;
  kk.Append();
  kk.FieldByName("Nr").SetAsInteger(nr);
  kk.FieldByName("Art").SetAsInteger(art);
  kk.FieldByName("Anrede").SetAsInteger(1);
  kk.FieldByName("Name1").SetAsString(name);
  kk.FieldByName("Steuerausweis").SetAsBoolean(true);
  kk.Post();
}

// The price is added in a second step, on the row where add_supplier_article() has left the table.
void offer(TC1& c1, int lieferant, const std::string& artikel, double preis, double bezug, double lieferzeit) {
  rules::testing::add_supplier_article(c1, lieferant, artikel, bezug, lieferzeit);
  c1.EKLIEFER.Edit();
  c1.EKLIEFER.FieldByName("Preis").SetAsFloat(preis);
  c1.EKLIEFER.Post();
}

// The seed gives each article a need that comes from one cause, a minimum stock or a delivery,
// with one article that has both. Tests open the form, read the proposed lines from its temporary
// table and check the created records by SQL.
class A28 : public purchasing_fixture<A28> {
 public:
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    document_company::set(c1, 38, DateToStr(Date() - 60));
    document_company::set(c1, 92, "FALSE");
    c1.setStandard(kArtVorgang, 0, 0, 0, 0, 3, 1, kOffset);
    party(c1, kLieferant5, 2, "Fünf GmbH");
    party(c1, kLieferant7, 2, "Sieben AG");
    party(c1, kIntern9, 3, "Werkstatt");
    article(c1, kRegel, 0, 5);
    delivered(c1, kRegel, 901, 3);
    article(c1, kBruch, 0.1, 0);
    delivered(c1, kBruch, 902, 3);
    // This article and the next have no stock and a minimum of 5, so they would be ordered if
    // master 0 and articles not kept in stock were not left out.
    article(c1, kNull, 0, 5);
    article(c1, kNichtLager, 0, 5, false);
    article(c1, kWahl, 0, 1);
    // Supplier 5 is cheaper at 10 but takes 9 days and has delivered nothing; supplier 7 costs 12,
    // takes 3 days and has delivered. Price therefore picks 5 and delivery time picks 7.
    offer(c1, kLieferant5, kWahl, 10, 0, 9);
    offer(c1, kLieferant7, kWahl, 12, 4, 3);
    // The order of the articles matters: their suppliers follow each other as 5, 7, 5. Each has no
    // stock and a minimum of 2, so 2 are ordered.
    for (const auto& [artikel, lieferant] : {std::pair{kErster, kLieferant5}, {kZweiter, kLieferant7},
                                             {kDritter, kLieferant5}, {kIntern, kIntern9}}) {
      article(c1, artikel, 0, 2);
      offer(c1, lieferant, artikel, 20, 1, 4);
    }
  }
  static constexpr int kArtVorgang = TA28::kArtVorgang;

 protected:
  void TearDown() override {
    form_.reset();
    purchasing_fixture<A28>::TearDown();
  }
  TA28& open() {
    form_ = CreateForm<TA28>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  TVDRTable& lines() { return form_->TMP_BED; }
  // Also moves the cursor to the line, which the tests use before they edit it.
  bool line(const std::string& artikel) { return lines().Locate("Artikel", TVariant(artikel), {}); }
  // Returns -1 if the article has no line, so a missing line can't be mistaken for a need or a
  // supplier of 0. It moves the cursor like line().
  double field(const std::string& artikel, const char* name) {
    return line(artikel) ? lines().FieldByName(name).AsFloat() : -1;
  }
  // Leaves only these lines, deleted through the grid's pop-up entry.
  void keep(const std::set<std::string>& wanted) {
    // The loop moves on only after a line that stays: deleting brings the next line under the
    // cursor, and a further step would skip it.
    for (lines().First(); !lines().Eof();) {
      if (wanted.count(lines().FieldByName("Artikel").AsString())) {
        lines().Next();
        continue;
      }
      form_->PopupMenu1.actions().front()->trigger();
    }
  }
  // Must be called before the orders are created. The clamp gives 1 if there is no operation yet
  // and the query's result is negative.
  int next_operation() { return std::max(0, static_cast<int>(number("SELECT MAX(nr) FROM ek"))) + 1; }

  // The deliveries lie 14 days before the company's day.
  rtl::scoped_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<TA28> form_;
};

TEST_F(A28, TheRulesOrderFromMinimumStockAndProjectedDemand) {
  TA28& form = open();
  EXPECT_EQ(form.tage, 14);
  EXPECT_DOUBLE_EQ(field(kRegel, "MBedarf"), 5);
  EXPECT_DOUBLE_EQ(field(kRegel, "ZBedarf"), 3);
  // The article needs 5 for its minimum and 3 by projection. The first two rules order 5, as the
  // larger need and as the minimum; the last two order 3, as the projection and as the smaller
  // need.
  const double expected[] = {5, 5, 3, 3};
  for (int bp = 0; bp < 4; ++bp) {
    SCOPED_TRACE(bp);
    form.Regel[bp].click();
    EXPECT_EQ(form.bp, bp);
    EXPECT_DOUBLE_EQ(field(kRegel, "Bestellen"), expected[bp]);
  }
  // This article has no minimum stock, so the projection alone decides: 3 - 0.1 = 2.9, cut to 2
  // whole pieces. The stock itself is shown uncut.
  form.Regel[2].click();
  EXPECT_DOUBLE_EQ(field(kBruch, "ZBedarf"), 2);
  EXPECT_DOUBLE_EQ(field(kBruch, "Bestellen"), 2);
  EXPECT_DOUBLE_EQ(field(kBruch, "VBestand"), 0.1);
  // Back to the rule that orders for either need. Under the projection rule these articles could
  // be missing merely because nothing was delivered of them.
  form.Regel[0].click();
  EXPECT_FALSE(line(kNull));
  EXPECT_FALSE(line(kNichtLager));
  EXPECT_FALSE(line(document_company::kArtikelA));
}

TEST_F(A28, TheSupplierPreferenceChoosesFromTheArticlesSuppliers) {
  TA28& form = open();
  EXPECT_DOUBLE_EQ(field(kWahl, "Lieferant"), kLieferant5);
  form.Wahl[1].click();
  EXPECT_DOUBLE_EQ(field(kWahl, "Lieferant"), kLieferant7);
  // An article without a supplier still gets its line, with supplier 0.
  EXPECT_DOUBLE_EQ(field(kRegel, "Lieferant"), 0);
}

TEST_F(A28, DayClicksWaitForTheTimerAndCostOneComputation) {
  TA28& form = open();
  ASSERT_TRUE(line(kRegel));
  lines().Edit();
  // No computation gives 77, so the value shows whether the lines were computed again.
  lines().FieldByName("Bestellen").SetAsFloat(77);
  lines().Post();
  // Two clicks of 7 days take the span from 14 to 28. They must just start the timer and leave the
  // edited line alone.
  form.UpDown1.stepBy(7);
  form.UpDown1.stepBy(7);
  ui::test::settle();
  EXPECT_TRUE(form.Timer1.isActive());
  EXPECT_EQ(form.Timer1.interval(), 2000);
  EXPECT_DOUBLE_EQ(field(kRegel, "Bestellen"), 77) << "recomputed before the timer ran out";
  // Runs the timer's handler at once instead of waiting two seconds. Over 28 days the 3 delivered
  // become 6, now more than the minimum of 5, and the typed 77 is replaced.
  form.Timer1Timer();
  EXPECT_FALSE(form.Timer1.isActive());
  EXPECT_EQ(form.tage, 28);
  EXPECT_DOUBLE_EQ(field(kRegel, "ZBedarf"), 6);
  EXPECT_DOUBLE_EQ(field(kRegel, "Bestellen"), 6);
  // Starts the timer once more to show that hiding the form stops it, so that no computation runs
  // for a hidden window.
  form.UpDown1.stepBy(1);
  form.Hide();
  EXPECT_FALSE(form.Timer1.isActive());
}

TEST_F(A28, ASupplierNumberWithoutPartyIsRefusedSilently) {
  open();
  ASSERT_TRUE(line(kRegel));
  lines().Edit();
  // Text entry checks the number against the parties. EAbort is the exception that ends an action
  // without a message, so no dialog answer is queued here.
  EXPECT_THROW(lines().FieldByName("Lieferant").SetText("99"), EAbort);
  // The refused entry leaves the line in edit state, and it has to be cancelled before the old
  // supplier can be read and a new edit started.
  lines().Cancel();
  EXPECT_DOUBLE_EQ(field(kRegel, "Lieferant"), 0);
  lines().Edit();
  // Any existing party is accepted, even one without an offer for the article: supplier 7 has none
  // for this one.
  lines().FieldByName("Lieferant").SetText("7");
  lines().Post();
  EXPECT_DOUBLE_EQ(field(kRegel, "Lieferant"), kLieferant7);
}

// Lines are joined only while the supplier stays the same. The third line goes to supplier 5 again
// but follows a line of supplier 7, so it starts an operation of its own.
TEST_F(A28, SuppliersFiveSevenFiveGiveThreeOperationsAndOneMessage) {
  TA28& form = open();
  keep({kErster, kZweiter, kDritter});
  const int first = next_operation();
  // The message names the first and the last number with the offset added, while the tables hold
  // the numbers without it.
  dialogs_.answer("Es wurden 3 Einkaufvorgänge mit den Nrn." + std::to_string(first + kOffset) + " bis " +
                      std::to_string(first + 2 + kOffset) +
                      " vorbereitet. Die eigentlichen Bestellungen müssen Sie noch veranlassen.",
                  mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(form.ModalResult(), mrYes);
  const struct {
    int vg, lieferant;
    const std::string& artikel;
  } expected[] = {{first, kLieferant5, kErster}, {first + 1, kLieferant7, kZweiter}, {first + 2, kLieferant5, kDritter}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.vg);
    const std::string vg = std::to_string(e.vg);
    EXPECT_EQ(number("SELECT lieferant FROM ek WHERE nr=" + vg), e.lieferant);
    EXPECT_EQ(number("SELECT COUNT(*) FROM ekpos WHERE nr=" + vg), 1);
    EXPECT_EQ(number("SELECT anzahl FROM ekpos WHERE nr=" + vg + " AND artikel='" + e.artikel + "'"), 2);
    // 20 net with the main rate's VAT as list price, back to 20 net.
    EXPECT_NEAR(number("SELECT epreis FROM ekpos WHERE nr=" + vg), 20, 1e-9);
  }
  // No fourth operation may exist, and the purchasing window has to stand on the first of the new
  // ones.
  EXPECT_EQ(number("SELECT COUNT(*) FROM ek WHERE nr>" + std::to_string(first + 2)), 0);
  EXPECT_EQ(module_->EK.FieldByName("Nr").AsInteger(), first);
}

// One line makes one operation, and the message then names a single number instead of a range.
TEST_F(A28, OneOperationIsNamedInTheSingular) {
  TA28& form = open();
  keep({kZweiter});
  const int first = next_operation();
  dialogs_.answer("Es wurde ein Einkaufvorgang mit der Nr." + std::to_string(first + kOffset) +
                      " vorbereitet. Die eigentliche Bestellung müssen Sie noch veranlassen.",
                  mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrYes);
}

TEST_F(A28, AFailingPositionLeavesNoOperation) {
  TA28& form = open();
  keep({kErster, kZweiter});
  const double before = number("SELECT COUNT(*) FROM ek");
  const std::string positions = "SELECT COUNT(*) FROM ekpos WHERE artikel='" + kErster + "'";
  const double positions_before = number(positions);
  int posts = 0;
  // The hook lets the first position through and fails at the second, when the first operation has
  // already been written. That one must vanish too: either all operations of a run are created or
  // none.
  c1().EKPOS.BeforePost = [&posts](TDataSet&) {
    if (++posts == 2) throw std::runtime_error("Platte voll");
  };
  dialogs_.answer("Platte voll", mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  // The hook refers to a local variable of this test, so it has to be removed before the test
  // ends.
  c1().EKPOS.BeforePost = nullptr;
  // A post that failed can leave the table in insert or edit state; cancelling drops the
  // unfinished record so it is not posted later.
  if (c1().EKPOS.State() != dsBrowse) c1().EKPOS.Cancel();
  EXPECT_EQ(number("SELECT COUNT(*) FROM ek"), before);
  EXPECT_EQ(number(positions), positions_before);
  EXPECT_NE(form.ModalResult(), mrYes);
}

// A line for the internal supplier makes no purchase operation. It is printed as a requisition and
// adds its 2 pieces to PBestellt, and the form closes with mrNo since there is no operation to
// show.
TEST_F(A28, InternalLinesPrintARequisitionRaiseTheProductionOrdersAndEndWithNo) {
  TA28& form = open();
  keep({kIntern});
  const double before = stock(kIntern, "PBestellt");
  const double operations = number("SELECT COUNT(*) FROM ek");
  QDir().mkpath(ZR_ARTEFACTS);
  const std::string pdf = std::string(ZR_ARTEFACTS) + "/lageranforderung.pdf";
  report_test::printer_to_pdf(pdf, 300);
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrNo);
  EXPECT_DOUBLE_EQ(stock(kIntern, "PBestellt"), before + 2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM ek"), operations);
  const std::vector<report_test::Word> words = report_test::pdf_words(pdf);
  // Looks for whole words, so a text with blanks would not be found this way.
  auto has = [&](const std::string& text) {
    return std::any_of(words.begin(), words.end(), [&](const report_test::Word& w) { return w.text == text; });
  };
  EXPECT_TRUE(has("Lageranforderung"));
  EXPECT_TRUE(has(kIntern));
  EXPECT_TRUE(has("Werkstatt"));
}

TEST_F(A28, TheLineEditorOffersTheArticlesSuppliers) {
  TA28& form = open();
  ASSERT_TRUE(line(kWahl));
  // The handler is registered first because the editor opens and closes within the double click.
  // It has to press the button itself, or the dialog would stay open.
  dialogs_.form("A29", [](TForm& editor) {
    auto& a29 = static_cast<TA29&>(editor);
    EXPECT_EQ(a29.Lieferant.count(), 2);
    EXPECT_EQ(a29.Lieferant.itemText(0).toStdString(), "5");
    EXPECT_EQ(a29.Lieferant.itemText(1).toStdString(), "7");
    a29.Lieferant.setCurrentIndex(1);
    // Called by hand after the selection so that the change handler has run before the editor is
    // closed.
    a29.LieferantChange();
    a29.BitBtn1.click();
  });
  form.DBGrid1DblClick();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_DOUBLE_EQ(field(kWahl, "Lieferant"), kLieferant7);
}

TEST_F(A28, TheMainWindowReachesTheProposalByClassName) {
  // Without the registration the main window can't create the form by its class name.
  purchasing::formulare_registrieren();
  std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(mainwindow::kTA28);
  EXPECT_NE(dynamic_cast<TA28*>(form.get()), nullptr);
}

}  // namespace
}  // namespace purchasing_test
