// What is still open of an operation, open deliveries per article and the
// small list fillers.

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/ListPort.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "engine/access/VDRTable.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/TestDriver.h"

namespace {

using namespace rules::testing;
using rules_test::company_suite;

// Stands in for a list control so the fillers can run without a window. Items and selection are
// held in memory, text() is empty and set_text() drops its argument, so only items and index can
// be checked. The index starts at -1, which lets a test see that a filler selected an entry.
class fake_list : public data::list_port {
 public:
  TStrings& items() override { return items_; }
  int item_index() const override { return index_; }
  void set_item_index(int index) override { index_ = index; }
  std::string text() const override { return ""; }
  void set_text(const std::string&) override {}
  int text_width(const std::string& text) const override { return static_cast<int>(text.size()); }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    for (int i = 0; i < items_.Count(); ++i) result.push_back(items_[i]);
    return result;
  }

  // Public so that a test can put lines in before a call and see whether the filler appends to
  // them or replaces them.
  TStringList items_;
  int index_ = -1;
};

// Writes one field of the row the table stands on, so the caller has to position the table first.
// Edit and Post enclose the single change, and each call is stored on its own.
void set_text(TVDRTable& table, const char* field, const std::string& value) {
  table.Edit();
  table.FieldByName(field).SetAsString(value);
  table.Post();
}

// A sales position in unit "Stk" of which geliefert went out on a delivery
// note and berechnet was invoiced after the order was recorded.
struct sales_position {
  // Number and text of the title group. An empty upos means no title, and the expected lines then
  // carry no "1.1" style prefix.
  int uposnr;
  const char* upos;
  std::string artikel;
  double anzahl, geliefert, berechnet;
};

// Takes an operation through order, delivery and invoice. Each VKadd call books the current
// quantities of the positions, so these are overwritten between the calls. Delivery and invoice
// get numbers derived from the operation: 50 gives 501 and 502.
void add_sales_operation(TC1& c1, int vg, const std::vector<sales_position>& positions) {
  add_operation(c1, vg);
  std::vector<int> indexes;
  for (const sales_position& p : positions) {
    const int index = add_position(c1, vg, p.uposnr, p.upos, p.artikel, p.anzahl);
    ASSERT_TRUE(c1.VKPOS.FindKey({TVariant(vg), TVariant(index)}));
    set_text(c1.VKPOS, "Bezeichnung", "Name " + p.artikel);
    set_text(c1.VKPOS, "Einheit", "Stk");
    indexes.push_back(index);
  }
  // Has to come before the quantities are changed, so that the order is recorded with anzahl and
  // not with the delivered part.
  c1.VKaddBestellung(vg);
  // A zero is written as well. Otherwise the quantity left from the step before would be booked
  // for that position.
  for (size_t i = 0; i < positions.size(); ++i) set_current_quantity(c1, vg, indexes[i], positions[i].geliefert);
  c1.VKaddLieferung(vg, vg * 10 + 1);
  for (size_t i = 0; i < positions.size(); ++i) set_current_quantity(c1, vg, indexes[i], positions[i].berechnet);
  c1.VKaddRechnung(vg, vg * 10 + 2);
}

class OpenLists : public company_suite<OpenLists> {
 public:
  static void seed(TC1& c1) {
    // 8 in stock, 4 delivered: 4 left for an open 6.
    add_stock(c1, "KURZ*0000*0000", 8);
    // Ample stock for all the operations, so that lines of these two articles show only
    // "lieferbar" and no "nicht im Lager" part.
    add_stock(c1, "VOLL*0000*0000", 100);
    add_stock(c1, "ZWEI*0000*0000", 100);
  }
};

// All three operations are booked before the first list is made, so the stock figures reflect
// every delivery. KURZ occurs in operation 1 alone: 10 ordered less 4 delivered leaves 6 open, of
// which the remaining stock covers 4 and 2 are missing.
TEST_F(OpenLists, UndeliveredAndUninvoicedLinesOfSalesOperations) {
  add_sales_operation(c1(), 1,
                      {{1, "", "KURZ*0000*0000", 10, 4, 0}, {1, "", "VOLL*0000*0000", 10, 4, 4},
                       {1, "", "ZWEI*0000*0000", 3, 3, 3}});
  add_sales_operation(c1(), 2, {{1, "", "VOLL*0000*0000", 5, 5, 3}, {1, "", "ZWEI*0000*0000", 4, 0, 0}});
  add_sales_operation(c1(), 3,
                      {{1, "A", "VOLL*0000*0000", 2, 0, 0}, {1, "A", "ZWEI*0000*0000", 2, 0, 0},
                       {2, "B", "VOLL*0000*0000", 2, 0, 0}});
  // The uninvoiced list shows ordered less invoiced: 5 - 3 = 2 for VOLL in operation 2, and 10 - 0
  // = 10 for KURZ in operation 1, although only 4 of those were delivered. Where delivered equals
  // invoiced but stays below the order, as with 10, 4, 4, the line points to the missing
  // deliveries instead.
  const struct {
    const char* what;
    int vg;
    bool undelivered;
    std::vector<std::string> lines;
  } cases[] = {
      {"part not in stock; all in stock; fully delivered left out",
       1,
       true,
       {"KURZ*0000*0000  Name KURZ*0000*0000  (nicht im Lager: 2 Stk; lieferbar: 4 Stk)",
        "VOLL*0000*0000  Name VOLL*0000*0000  (lieferbar: 6 Stk)"}},
      {"delivered beyond invoiced shows the quantity left to invoice; nothing delivered points to the deliveries",
       2,
       false,
       {"VOLL*0000*0000  Name VOLL*0000*0000  2 Stk", "ZWEI*0000*0000  - siehe fehlende Lieferungen"}},
      {"two title groups number their lines",
       3,
       true,
       {"1.1  VOLL*0000*0000  Name VOLL*0000*0000  (lieferbar: 2 Stk)",
        "1.2  ZWEI*0000*0000  Name ZWEI*0000*0000  (lieferbar: 2 Stk)",
        "2.1  VOLL*0000*0000  Name VOLL*0000*0000  (lieferbar: 2 Stk)"}},
      {"invoiced as far as delivered, more to deliver",
       1,
       false,
       {"KURZ*0000*0000  Name KURZ*0000*0000  10 Stk", "VOLL*0000*0000  - siehe fehlende Lieferungen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_list list;
    // Both fillers append, so this line must still be first afterwards. The currency and language
    // fillers further down replace the content.
    list.items_.Add("kept");
    if (c.undelivered)
      c1().VKmakeNotgeliefert(list, c.vg);
    else
      c1().VKmakeNotberechnet(list, c.vg);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(list.lines(), expected);
  }
}

// The undelivered list shows ordered less delivered, 6 - 2.5 = 3.5, written with a decimal comma.
// The uninvoiced list shows the full 6 and 2, since no invoice is booked, and has no pointer to
// missing deliveries.
TEST_F(OpenLists, PurchaseOperationsListTheOpenQuantity) {
  add_stock(c1(), "EINK*0000*0000", 0);
  add_purchase(c1(), 40, 0, data::testing::fixture_now());
  const int open = add_purchase_position(c1(), 40, 1, "", "EINK*0000*0000", 6);
  const int done = add_purchase_position(c1(), 40, 1, "", "VOLL*0000*0000", 2);
  for (const int index : {open, done}) {
    ASSERT_TRUE(c1().EKPOS.FindKey({TVariant(40), TVariant(index)}));
    set_text(c1().EKPOS, "Einheit", "kg");
  }
  c1().EKaddBestellung(40);
  // Replaces the quantities after the order is recorded and before the delivery is, in the same
  // sequence as for sales.
  set_purchase_quantity(c1(), 40, open, "AktAnzahl", 2.5);
  set_purchase_quantity(c1(), 40, done, "AktAnzahl", 2);
  c1().EKaddLieferungB(40, 401);
  fake_list undelivered, uninvoiced;
  c1().EKmakeNotgeliefert(undelivered, 40);
  c1().EKmakeNotberechnet(uninvoiced, 40);
  EXPECT_EQ(undelivered.lines(), (std::vector<std::string>{"EINK*0000*0000  Artikel EINK*0000*0000  (3,5 kg)"}));
  EXPECT_EQ(uninvoiced.lines(),
            (std::vector<std::string>{"EINK*0000*0000  Artikel EINK*0000*0000  6 kg",
                                      "VOLL*0000*0000  Artikel VOLL*0000*0000  2 kg"}));
}

TEST_F(OpenLists, OpenDeliveriesOfArticlesOverAllSalesOperations) {
  // The search shows the hourglass.
  ui::test::application();
  // Sets customer and order date on an existing operation. A bestdatum of 0 leaves BestDatum
  // unwritten, which is how operation 51 stays undated.
  const auto ordered = [&](int vg, int kunde, TDateTime bestdatum) {
    ASSERT_TRUE(c1().VK.FindKey({TVariant(vg)}));
    c1().VK.Edit();
    c1().VK.FieldByName("Kunde").SetAsInteger(kunde);
    if (bestdatum > 0) c1().VK.FieldByName("BestDatum").SetAsDateTime(bestdatum);
    c1().VK.Post();
  };
  // 50: one position open, one of the same article delivered in full, one
  // of an article not asked for; 51 without an order date; 52 delivered in
  // full.
  add_sales_operation(c1(), 50,
                      {{1, "A", "VOLL*0000*0000", 7, 2, 0}, {1, "A", "ZWEI*0000*0000", 3, 0, 0},
                       {2, "B", "VOLL*0000*0000", 1, 1, 0}});
  ordered(50, 1001, EncodeDate(2026, 2, 27));
  add_sales_operation(c1(), 51, {{1, "", "VOLL*0000*0000", 4, 0, 0}});
  ordered(51, 1002, 0);
  add_sales_operation(c1(), 52, {{1, "", "VOLL*0000*0000", 4, 4, 4}});
  // Operation 52 gets a date on purpose: its absence from the result then comes from the full
  // delivery and not from a missing date.
  ordered(52, 1003, EncodeDate(2026, 2, 28));

  TStringList articles, lines;
  lines.Add("old");
  // The result is 0 here and also below, where a line is found, so it is not a count of lines.
  EXPECT_EQ(c1().VKgetOffeneLieferungen(articles, lines), 0);
  EXPECT_EQ(lines.Text(), "old\r\n") << "no article asked for leaves the list alone";
  // With an article to look for, the list is replaced and "old" disappears. The one line holds
  // customer, operation, order date, article, name, position number, quantity and unit, each
  // closed by a semicolon. The quantity is the ordered 7, not the 5 still open.
  articles.Add("VOLL*0000*0000");
  EXPECT_EQ(c1().VKgetOffeneLieferungen(articles, lines), 0);
  // The operations of the other cases carry no order date.
  EXPECT_EQ(lines.Text(), "1001;50;27.02.2026;VOLL*0000*0000;Name VOLL*0000*0000;1.1;7;Stk;\r\n");
}

// Neither operation has its order booked by hand. After checkall the dated one, 60, tracks its 3
// pieces as ordered, while 61 without BestDatum still shows "-".
TEST_F(OpenLists, CheckallRecordsTheOrdersOfDatedOperations) {
  add_operation(c1(), 60);
  add_operation(c1(), 61);
  add_position(c1(), 60, 1, "", "VOLL*0000*0000", 3);
  add_position(c1(), 61, 1, "", "ZWEI*0000*0000", 4);
  ASSERT_TRUE(c1().VK.FindKey({TVariant(60)}));
  c1().VK.Edit();
  c1().VK.FieldByName("BestDatum").SetAsDateTime(EncodeDate(2026, 1, 5));
  c1().VK.Post();
  c1().checkall();
  EXPECT_EQ(tracking(c1(), 60, 1, "VOLL*0000*0000", "Order"), " 60(3)");
  EXPECT_EQ(tracking(c1(), 61, 1, "ZWEI*0000*0000", "Order"), "-");
}

TEST_F(OpenLists, CurrenciesWithTheirFactorsAndTheOneValidNow) {
  // A new company holds the DM from 1950 and the Euro from 2002.
  fake_list list;
  // Filled beforehand so that the sizes checked below prove that old factors are dropped.
  std::vector<TFaktor> factors{{7}};
  // The result is the list index of the currency valid now: 1 is "Euro", after "DM" at 0. Names
  // and factors share the same index.
  EXPECT_EQ(c1().setwaehrungsliste(list, factors), 1);
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"DM", "Euro"}));
  ASSERT_EQ(factors.size(), 2u);
  EXPECT_DOUBLE_EQ(factors[0].Faktor, 1);
  EXPECT_DOUBLE_EQ(factors[1].Faktor, 0.511291881196218);

  // A row ahead of today is listed but not valid; its unreadable factor
  // stands for the DM rate.
  c1().seteinstellung(42, EncodeDate(2030, 1, 1), "Neu|x", "");
  EXPECT_EQ(c1().setwaehrungsliste(list, factors), 1);
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"DM", "Euro", "Neu"}));
  ASSERT_EQ(factors.size(), 3u);
  EXPECT_DOUBLE_EQ(factors[2].Faktor, 0.5112918811962185);

  // Without any currency rows the filler falls back to a single "€" entry, returns index 0 and
  // uses the same built-in factor as for the unreadable one.
  data::testing::run_sql("DELETE FROM einstellungen WHERE art=42");
  EXPECT_EQ(c1().setwaehrungsliste(list, factors), 0);
  EXPECT_EQ(list.lines(), (std::vector<std::string>{"€"}));
  ASSERT_EQ(factors.size(), 1u);
  EXPECT_DOUBLE_EQ(factors[0].Faktor, 0.5112918811962185);
}

TEST_F(OpenLists, ContactNotesLanguagesAndLookups) {
  fake_list parties, notes;
  parties.items_.Add("left");
  notes.items_.Add("alone");
  // Without notes both lists keep their lines. Once an open note exists, the second call replaces
  // them, so "left" and "alone" are gone.
  c1().makeoffenensv(parties, notes);
  EXPECT_EQ(parties.lines(), (std::vector<std::string>{"left"})) << "no notes at all keep the lists";
  EXPECT_EQ(notes.lines(), (std::vector<std::string>{"alone"}));

  rules_test::party(c1(), 100, 1, "Muster GmbH");
  // Two notes for one party, of which the finished one must not appear.
  for (const auto& [gegenstand, erledigt] : {std::pair{"Rückruf", false}, std::pair{"Erledigtes", true}}) {
    c1().KNOT.Append();
    c1().KNOT.FieldByName("Ktonr").SetAsInteger(100);
    c1().KNOT.FieldByName("Gegenstand").SetAsString(gegenstand);
    c1().KNOT.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 2, 3));
    c1().KNOT.FieldByName("Erledigt").SetAsBoolean(erledigt);
    c1().KNOT.Post();
  }
  ASSERT_TRUE(c1().KNOT.Locate("Gegenstand", TVariant("Rückruf"), {}));
  // The counter is not set by the test, so it is read back to build the expected "[...]" part.
  const std::string zaehler = c1().KNOT.FieldByName("Zaehler").AsString();
  c1().makeoffenensv(parties, notes);
  EXPECT_EQ(parties.lines(), (std::vector<std::string>{"100  " + c1().getkundenname(100)}));
  EXPECT_EQ(notes.lines(), (std::vector<std::string>{"03.02.2026 [" + zaehler + "] Rückruf"}));
  EXPECT_EQ(parties.item_index(), 0);
  EXPECT_EQ(notes.item_index(), 0);

  fake_list languages;
  c1().setsprachenlistbox(languages);
  // The table has to stand on row 1/1 before set_text. T3 and T5 are the third and fifth language,
  // which are entries 2 and 4 of the list.
  ASSERT_TRUE(c1().SPRACHE.FindKey({TVariant(1), TVariant(1)}));
  // A name containing a question mark is treated like an empty one: both are listed as "nicht
  // definiert".
  set_text(c1().SPRACHE, "T3", "Fran?ais");
  set_text(c1().SPRACHE, "T5", "");
  const std::vector<std::string> before = languages.lines();
  c1().setsprachenlistbox(languages);
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(languages.lines(),
            (std::vector<std::string>{before[0], before[1], "nicht definiert", before[3], "nicht definiert"}));

  // Texts of the language table: a missing row and an empty text give a
  // single blank.
  EXPECT_EQ(c1().getstring(0, 9, 9), " ");
  // Depends on T5 of row 1/1 having been emptied above.
  EXPECT_EQ(c1().getstring(4, 1, 1), " ");
}

TEST_F(OpenLists, PrintedArticleNumberPriceListFlagAndLegalRepresentative) {
  // The short form cuts the last ten characters: "ABCDE*0001*0002" has 15 and leaves 5,
  // "X1234567890" has 11 and leaves "X". A number of exactly ten characters is printed whole,
  // since nothing would remain.
  const struct {
    const char* nummer;
    bool kurz;
    const char* printed;
  } numbers[] = {{"ABCDE*0001*0002", true, "ABCDE"},
                 {"ABCDE*0001*0002", false, "ABCDE*0001*0002"},
                 {"1234567890", true, "1234567890"},
                 {"X1234567890", true, "X"}};
  for (const auto& n : numbers) {
    c1().kurzartikel = n.kurz;
    EXPECT_EQ(c1().printart(n.nummer), n.printed) << n.nummer << " " << n.kurz;
  }
  // The flag lives on the shared company object and would otherwise carry over into other tests.
  c1().kurzartikel = false;

  add_stock(c1(), "PL*0000*0000", 1);
  add_stock(c1(), "PL*0001*0000", 1);
  EXPECT_FALSE(c1().isanyinpreisliste("PL"));
  // Flagging one of the two records is enough for the whole master "PL".
  ASSERT_TRUE(c1().AEI.FindKey({TVariant("PL"), TVariant("PL*0001*0000")}));
  c1().AEI.Edit();
  c1().AEI.FieldByName("Preisliste").SetAsBoolean(true);
  c1().AEI.Post();
  EXPECT_TRUE(c1().isanyinpreisliste("PL"));
  EXPECT_FALSE(c1().isanyinpreisliste("P")) << "another master's records do not count";
  EXPECT_FALSE(c1().isanyinpreisliste("OHNE"));

  // For 200 the unflagged first contact is passed over, and the first flagged one wins over the
  // later "Später". Account 201 has no flagged contact and gives an empty name.
  for (const auto& [ktonr, nachname, vertreter] :
       {std::tuple{200, "Erster", false}, std::tuple{200, "Muster", true}, std::tuple{200, "Später", true},
        std::tuple{201, "Niemand", false}}) {
    c1().KAN.Append();
    c1().KAN.FieldByName("KtoNr").SetAsInteger(ktonr);
    c1().KAN.FieldByName("Titel").SetAsString("Dr.");
    c1().KAN.FieldByName("Vorname").SetAsString("Eva");
    c1().KAN.FieldByName("Nachname").SetAsString(nachname);
    c1().KAN.FieldByName("Gesetzlichervertreter").SetAsBoolean(vertreter);
    c1().KAN.Post();
  }
  EXPECT_EQ(c1().getgesetzlichenvertreter(200), "Dr. Eva Muster");
  EXPECT_EQ(c1().getgesetzlichenvertreter(201), "");
}

}  // namespace
