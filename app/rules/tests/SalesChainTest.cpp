// The sales chain: tracking rows and stock counters through order,
// delivery and invoice, refusals and posting errors, and the questions the
// document forms ask of the tracking rows.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/data/C1_.h"
#include "app/data/ListPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::company_fixture;
using namespace rules::testing;

// Each test works on operations and articles of its own, so the cases
// share one company.
class SalesChain : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the cost of building a
  // company is paid once. State left behind by one test is visible to the next, which is why
  // operation and article numbers must not be reused.
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Messages pile up over the whole suite. A test takes the count before its action and compares
  // with it afterwards instead of expecting an absolute number.
  size_t message_count() const { return company_->messages().size(); }
  // The check for an empty list matters because back() on an empty container is undefined
  // behaviour.
  std::string last_message() const { return company_->messages().empty() ? "" : company_->messages().back(); }

  // Static because SetUpTestSuite runs before any test object exists.
  static company_fixture* company_;
  // Bound anew for each test object, which works only because company_ is already set when the
  // object is constructed.
  TC1& c1_ = company_->c1();
};
company_fixture* SalesChain::company_ = nullptr;

// Stands in for the list control the forms hand to the picker functions. It keeps the lines it is
// given and the indexes selected, and answers the remaining calls with fixed values.
class fake_picker : public data::list_port {
 public:
  TStrings& items() override { return items_; }
  int item_index() const override { return -1; }
  void set_item_index(int) override {}
  std::string text() const override { return ""; }
  void set_text(const std::string&) override {}
  // A fixed 7 per char makes tab positions predictable: an article number of 13 characters
  // measures 91.
  int text_width(const std::string& text) const override { return static_cast<int>(text.size()) * 7; }
  // Only selections are recorded. Deselecting removes nothing and no call empties selected_, so a
  // test that checks the selection of a second list needs a fresh picker.
  void set_selected(int index, bool selected) override {
    if (selected) selected_.push_back(index);
  }

  TStringList items_;
  std::vector<int> selected_;
};

TEST_F(SalesChain, OrderDeliveryAndInvoiceMoveTrackingAndStock) {
  const std::string a = "100*0001*0000";
  add_stock(c1_, a, 10);
  set_stock(c1_, a, "VKBerechnet", 10);
  set_stock(c1_, a, "VKMittel", 5);
  add_operation(c1_, 1);
  const int pos = add_position(c1_, 1, 1, "", a, 5, 8);
  // One booking together with the state expected after it: five stock counters, then the texts of
  // the three tracking fields. A text is a row of entries, each a space, the document number and
  // the quantity in parentheses.
  struct step {
    const char* what;
    std::function<void()> act;
    double bestand, bestellt, geliefert, berechnet, mittel;
    const char *order, *lieferung, *rechnung;
  };
  // The steps build on each other. Each starts from the counters and texts the one before left
  // behind, so inserting or reordering a step changes the expected values of all that follow.
  const step steps[] = {
      {"order 5", [&] { c1_.VKaddBestellung(1); }, 10, 5, 0, 10, 5, " 1(5)", "", ""},
      {"delivery note 3 of 3",
       [&] {
         // The delivery takes its quantity from the position's current quantity, not from the 5
         // ordered. Stock goes from 10 to 7, the open order from 5 to 2.
         set_current_quantity(c1_, 1, pos, 3);
         c1_.VKaddLieferung(1, 3);
       },
       7, 2, 3, 10, 5, " 1(5)", " 3(3)", ""},
      {"the same note again with 2 replaces its entry",
       [&] {
         // Note 3 is booked a second time: its entry changes from 3 to 2, while the counters move
         // by a further 2, Bestand from 7 to 5 and VKGeliefert from 3 to 5. The quantity 2 stays
         // on the position, so note 4 and invoice 7 below book 2 as well.
         set_current_quantity(c1_, 1, pos, 2);
         c1_.VKaddLieferung(1, 3);
       },
       5, 0, 5, 10, 5, " 1(5)", " 3(2)", ""},
      {"a new note appends", [&] { c1_.VKaddLieferung(1, 4); }, 3, -2, 7, 10, 5, " 1(5)", " 3(2) 4(2)", ""},
      {"invoice of 2 at 8", [&] { c1_.VKaddRechnung(1, 7); }, 3, -2, 7, 12, 5.5, " 1(5)", " 3(2) 4(2)", " 7(2)"},
      {"order again after a change keeps its number",
       [&] {
         // The ordered quantity goes from 5 to 6 under the same number. The recount then replaces
         // the running value of -2 by what the tracking row says: 6 ordered less 2 and 2 delivered
         // leaves 2.
         c1_.korrVKART(1, 1, a, 5, 6);
         c1_.VKcheckBestellt(a);
       },
       3, 2, 7, 12, 5.5, " 1(6)", " 3(2) 4(2)", " 7(2)"},
  };
  for (const step& s : steps) {
    // Names the step in a failure message, since the checks below are the same lines for all
    // steps.
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), s.bestand);
    EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBestellt"), s.bestellt);
    EXPECT_DOUBLE_EQ(stock(c1_, a, "VKGeliefert"), s.geliefert);
    EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), s.berechnet);
    // VKMittel is weighted by quantity: 10 at 5 and 2 more at 8 make (50 + 16) / 12 = 5.5. Orders
    // and deliveries leave it alone.
    EXPECT_DOUBLE_EQ(stock(c1_, a, "VKMittel"), s.mittel);
    EXPECT_EQ(tracking(c1_, 1, 1, a, "Order"), s.order);
    EXPECT_EQ(tracking(c1_, 1, 1, a, "Lieferung"), s.lieferung);
    EXPECT_EQ(tracking(c1_, 1, 1, a, "Rechnung"), s.rechnung);
  }
}

// Entries use a decimal comma, and the quantity must survive the way back from text to number.
TEST_F(SalesChain, FractionalQuantitiesAreWrittenInGermanForm) {
  const std::string a = "101*0000*0000";
  add_stock(c1_, a, 10);
  add_operation(c1_, 2);
  const int pos = add_position(c1_, 2, 1, "", a, 2.5, 1);
  c1_.VKaddBestellung(2);
  set_current_quantity(c1_, 2, pos, 1.5);
  c1_.VKaddLieferung(2, 4711);
  EXPECT_EQ(tracking(c1_, 2, 1, a, "Order"), " 2(2,5)");
  EXPECT_EQ(tracking(c1_, 2, 1, a, "Lieferung"), " 4711(1,5)");
  // The arguments run from note number over article and group to the operation. The 1.5 is read
  // out of the entry \" 4711(1,5)\", so writer and reader have to agree on the comma.
  EXPECT_DOUBLE_EQ(c1_.VKistInLieferung(4711, a, 1, 2), 1.5);
}

// The same three calls as for a sale, but on a return they take quantities off the purchase
// counters and leave the sales counters untouched.
TEST_F(SalesChain, ReturnToSupplierMovesThePurchaseCounters) {
  const std::string a = "102*0000*0000";
  add_stock(c1_, a, 10);
  set_stock(c1_, a, "EKberechnet", 10);
  set_stock(c1_, a, "EKMittel", 5);
  set_stock(c1_, a, "EKgeliefert", 10);
  // The extra argument turns the operation into a return; the sales cases leave it out.
  add_operation(c1_, 3, 1);
  const int pos = add_position(c1_, 3, 1, "", a, 2, 8);
  c1_.VKaddBestellung(3);
  set_current_quantity(c1_, 3, pos, 2);
  c1_.VKaddLieferung(3, 21);
  c1_.VKaddRechnung(3, 22);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKberechnet"), 8);
  // The mean is worked backwards: 10 at 5 are worth 50, the 2 returned at 8 take away 16, and 34
  // over the remaining 8 gives 4.25.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKMittel"), 4.25);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKgeliefert"), 8);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 8);
  // A return counts in no open sales order.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBestellt"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKGeliefert"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 0);
  EXPECT_EQ(tracking(c1_, 3, 1, a, "Rechnung"), " 22(2)");
}

// Four articles go through one operation, differing in what exists for them: a temporary one, one
// with no quantity in the documents, one without a stock record, and one whose stock record
// arrives after the order.
TEST_F(SalesChain, TemporaryArticlesAreTrackedWithoutCountersAndZeroQuantitiesLeftOut) {
  const std::string temporary = "0*0007*0000", idle = "103*0000*0000", untracked = "999*0000*0000";
  add_stock(c1_, temporary, 4);
  add_stock(c1_, idle, 4);
  add_operation(c1_, 4);
  const int p1 = add_position(c1_, 4, 1, "", temporary, 3, 2);
  // The returned index is not needed, because this position's current quantity is deliberately
  // never set.
  add_position(c1_, 4, 1, "", idle, 3, 2);
  const int p3 = add_position(c1_, 4, 1, "", untracked, 3, 2);
  const std::string late = "104*0000*0000";
  // Added while the article has no stock record, so the order below creates no tracking row for
  // it.
  const int p4 = add_position(c1_, 4, 1, "", late, 3, 2);
  c1_.VKaddBestellung(4);
  // Its stock record came after the order: delivered from stock, but
  // without a tracking row its invoice books nothing.
  add_stock(c1_, late, 4);
  set_current_quantity(c1_, 4, p1, 3);
  set_current_quantity(c1_, 4, p3, 3);
  set_current_quantity(c1_, 4, p4, 3);
  c1_.VKaddLieferung(4, 31);
  c1_.VKaddRechnung(4, 32);
  EXPECT_EQ(tracking(c1_, 4, 1, temporary, "Order"), " 4(3)");
  EXPECT_EQ(tracking(c1_, 4, 1, temporary, "Lieferung"), " 31(3)");
  EXPECT_EQ(tracking(c1_, 4, 1, temporary, "Rechnung"), " 32(3)");
  // Of the four counters only Bestand starts above zero, and it must keep its 4 although 3 were
  // ordered, delivered and invoiced.
  for (const char* counter : {"Bestand", "VKBestellt", "VKGeliefert", "VKBerechnet"})
    EXPECT_DOUBLE_EQ(stock(c1_, temporary, counter), std::string(counter) == "Bestand" ? 4 : 0) << counter;
  // Quantity 0 in this document: no entry, no counter moved.
  EXPECT_EQ(tracking(c1_, 4, 1, idle, "Lieferung"), "");
  EXPECT_DOUBLE_EQ(stock(c1_, idle, "Bestand"), 4);
  // The order counts in full even though nothing of this article was delivered: it goes by the
  // ordered 3, not by the current quantity of 0.
  EXPECT_DOUBLE_EQ(stock(c1_, idle, "VKBestellt"), 3);
  // The helper answers \"-\" when there is no tracking row, as against \"\" for a row whose field
  // is empty.
  EXPECT_EQ(tracking(c1_, 4, 1, untracked, "Order"), "-");
  EXPECT_EQ(tracking(c1_, 4, 1, late, "Order"), "-");
  // The delivery took 3 of the 4 from stock without needing a tracking row.
  EXPECT_DOUBLE_EQ(stock(c1_, late, "Bestand"), 1);
  EXPECT_DOUBLE_EQ(stock(c1_, late, "VKGeliefert"), 3);
  EXPECT_DOUBLE_EQ(stock(c1_, late, "VKBerechnet"), 0);
}

TEST_F(SalesChain, PostingErrorInAnInvoiceUndoesTheWholeBooking) {
  add_operation(c1_, 5);
  std::vector<std::string> articles = {"110*0000*0000", "111*0000*0000", "112*0000*0000"};
  for (const std::string& a : articles) {
    // The nested call adds the position first and hands its index on, so all three positions carry
    // a current quantity of 2 when the invoice is booked.
    add_stock(c1_, a, 20);
    set_current_quantity(c1_, 5, add_position(c1_, 5, 1, "", a, 2, 10), 2);
  }
  c1_.VKaddBestellung(5);
  // The third stock record lacks a value the table now requires, so its
  // post fails after two positions have been booked.
  const size_t before = message_count();
  {
    // The fault lasts as long as this object. The inner block ends it before the booking is
    // repeated below. The faulty article is the last of the three, so there is earlier work to
    // undo.
    failing_stock_post failing(c1_, articles, articles[2]);
    EXPECT_THROW(c1_.VKaddRechnung(5, 41), EAbort);
  }
  // Exactly one message: the error is reported once, and the EAbort that follows adds no second
  // one.
  ASSERT_EQ(message_count(), before + 1);
  EXPECT_NE(last_message().find("muss ausgefüllt werden"), std::string::npos) << last_message();
  for (const std::string& a : articles) {
    EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 0) << a;
    // Empty rather than \"-\": the rows written by the order survive, only the invoice entries are
    // gone.
    EXPECT_EQ(tracking(c1_, 5, 1, a, "Rechnung"), "") << a;
  }
  // The stock table must not be left in edit mode by the failed post, or the next booking would
  // start on a half-changed record.
  EXPECT_EQ(c1_.AEI.State(), dsBrowse);
  // The same booking goes through once the record is whole.
  c1_.VKaddRechnung(5, 41);
  EXPECT_DOUBLE_EQ(stock(c1_, articles[2], "VKBerechnet"), 2);
  EXPECT_EQ(tracking(c1_, 5, 1, articles[0], "Rechnung"), " 41(2)");
}

TEST_F(SalesChain, EntryThatWouldNotFitIsRefusedBeforeAnythingIsWritten) {
  const std::string roomy = "120*0000*0000", full = "121*0000*0000";
  add_operation(c1_, 6);
  // The order of the list matters. The article with room comes first, so a booking that checked
  // and wrote position by position would already have touched it when the second is refused.
  for (const std::string& a : {roomy, full}) {
    add_stock(c1_, a, 50);
    set_current_quantity(c1_, 6, add_position(c1_, 6, 1, "", a, 1, 3), 1);
  }
  c1_.VKaddBestellung(6);
  // 56 characters of invoices: one more entry does not fit into 60.
  std::string invoices;
  // Each entry such as \" 1001(1)\" has 8 characters, and seven of them make 56. Adding \"
  // 2001(1)\" would need 64.
  for (int nr = 1001; nr <= 1007; ++nr) invoices += " " + std::to_string(nr) + "(1)";
  ASSERT_EQ(invoices.size(), 56u);
  // The key of a tracking row is article, group and operation, in that order.
  ASSERT_TRUE(c1_.VKART.FindKey({TVariant(full), TVariant(1), TVariant(6)}));
  c1_.VKART.Edit();
  // Written straight into the table, because filling the field through seven bookings would also
  // move the counters.
  c1_.VKART.FieldByName("Rechnung").SetAsString(invoices);
  c1_.VKART.Post();
  const size_t before = message_count();
  EXPECT_THROW(c1_.VKaddRechnung(6, 2001), EAbort);
  ASSERT_EQ(message_count(), before + 1);
  EXPECT_NE(last_message().find(full), std::string::npos) << last_message();
  // The message has to name both the article and the document, so the user can tell which position
  // blocks the booking.
  EXPECT_NE(last_message().find("Rechnung 2001"), std::string::npos) << last_message();
  EXPECT_EQ(tracking(c1_, 6, 1, full, "Rechnung"), invoices);
  // The position before it, which fitted, was not booked either.
  EXPECT_EQ(tracking(c1_, 6, 1, roomy, "Rechnung"), "");
  EXPECT_DOUBLE_EQ(stock(c1_, roomy, "VKBerechnet"), 0);
  // Rebooking an invoice the field already holds replaces its entry and fits.
  c1_.VKaddRechnung(6, 1007);
  EXPECT_EQ(tracking(c1_, 6, 1, roomy, "Rechnung"), " 1007(1)");
  EXPECT_EQ(tracking(c1_, 6, 1, full, "Rechnung"), invoices);
}

TEST_F(SalesChain, OrderAndConfirmationThatWouldNotFitAreRefused) {
  const std::string a = "122*0000*0000";
  add_stock(c1_, a, 50);
  add_operation(c1_, 17);
  // A quantity whose text takes 21 characters: with a ten-digit number the
  // entry passes the 30 characters of Order and Bestaetigung.
  const double tiny = 1.23456789012346e-100;
  add_position(c1_, 17, 1, "", a, tiny);
  // Guards the premise of the test: were the quantity written shorter, the refusals below would
  // not happen.
  ASSERT_GT(FloatToStr(tiny).size(), 20u);
  // With the two-digit number 17 the entry has 1 + 2 + 1 + 21 + 1 = 26 characters and still fits,
  // so the row exists for the attempts that follow.
  c1_.VKaddBestellung(17);
  ASSERT_TRUE(c1_.VKART.FindKey({TVariant(a), TVariant(1), TVariant(17)}));
  c1_.VKART.Edit();
  // An order recorded again keeps the number already in the field, so a ten-digit one is planted
  // here. The next entry would take 1 + 10 + 1 + 21 + 1 = 34 characters.
  c1_.VKART.FieldByName("Order").SetAsString(" 1999999999(1)");
  c1_.VKART.Post();
  // One booking that must be refused, the field it would have written and the text that field must
  // still hold. Because a refusal changes nothing, the cases do not depend on each other.
  struct refusal {
    const char* what;
    std::function<void()> act;
    const char* field;
    const char* unchanged;
  } refusals[] = {
      {"order changed", [&] { c1_.korrVKART(17, 1, a, 1, tiny); }, "Order", " 1999999999(1)"},
      {"order recorded again", [&] { c1_.VKaddBestellung(17); }, "Order", " 1999999999(1)"},
      {"confirmation", [&] { c1_.VKaddBestaetigung(17, 1999999999); }, "Bestaetigung", ""},
  };
  for (const refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const size_t before = message_count();
    // The action has to abort before it writes. The checks below then look for one new message
    // naming the article and for the untouched field.
    EXPECT_THROW(r.act(), EAbort);
    ASSERT_EQ(message_count(), before + 1);
    EXPECT_NE(last_message().find(a), std::string::npos) << last_message();
    EXPECT_EQ(tracking(c1_, 17, 1, a, r.field), r.unchanged);
  }
}

TEST_F(SalesChain, DeliveryNoteSearchAndInvoiceMembership) {
  const std::string a = "130*0000*0000";
  add_stock(c1_, a, 50);
  add_operation(c1_, 7);
  const int pos = add_position(c1_, 7, 1, "", a, 3, 1);
  c1_.VKaddBestellung(7);
  set_current_quantity(c1_, 7, pos, 3);
  c1_.VKaddLieferung(7, 12);
  EXPECT_DOUBLE_EQ(c1_.VKistInLieferung(12, a, 1, 7), 3);
  // Note 2 must not be found inside the entry for 12: numbers are compared whole, not as parts of
  // the text.
  EXPECT_DOUBLE_EQ(c1_.VKistInLieferung(2, a, 1, 7), 0);
  // The right note and article under another group have no tracking row and count as 0.
  EXPECT_DOUBLE_EQ(c1_.VKistInLieferung(12, a, 2, 7), 0);
  // Number 12 is a delivery note here. The invoice field is searched separately and is still
  // empty.
  EXPECT_DOUBLE_EQ(c1_.VKistInRechnung(12, a, 1, 7), 0);

  // The cases fix when an invoice counts as present: 5 is found alone or behind an entry numbered
  // 0, but not when an entry for 7 follows it. An empty text holds nothing, and 1 is not found in
  // 11.
  struct membership {
    int re;
    const char* rechnung;
    bool expected;
  } cases[] = {{5, " 5(1)", true}, {5, " 5(1) 7(1)", false}, {5, "", false}, {7, " 5(1)", false},
               {5, " 0(2) 5(1)", true}, {1, " 11(1)", false}};
  for (const membership& m : cases)
    EXPECT_EQ(c1_.getReIstDabei(m.re, m.rechnung), m.expected) << m.re << " in '" << m.rechnung << "'";

  c1_.VKaddRechnung(7, 5);
  EXPECT_TRUE(c1_.VKReIstDabei(5, a, 1, 7));
  // Leads from invoice 5 back to note 12 of the same operation. An invoice the operation does not
  // have gives 0.
  EXPECT_EQ(c1_.VKgetLiefFromRech(7, 5), 12);
  EXPECT_EQ(c1_.VKgetLiefFromRech(7, 6), 0);
}

// Recording the order also assigns the groups: positions whose labels differ only in case end up
// under one number, whatever number they were added with.
TEST_F(SalesChain, LabelsDifferingInCaseMakeOneGroup) {
  const std::string a = "140*0000*0000", b = "141*0000*0000", c = "142*0000*0000";
  add_operation(c1_, 8);
  for (const std::string& art : {a, b, c}) add_stock(c1_, art, 1);
  const int p1 = add_position(c1_, 8, 1, "Küche", a, 1);
  const int p2 = add_position(c1_, 8, 2, "Bad", b, 1);
  // Added as group 3, but its label matches the first position's, so it is expected in group 1.
  const int p3 = add_position(c1_, 8, 3, "küche", c, 1);
  c1_.VKaddBestellung(8);
  EXPECT_EQ(c1_.VKgetNumTitel(8), 2);
  const std::pair<int, int> expected[] = {{p1, 1}, {p2, 2}, {p3, 1}};
  for (const auto& [index, group] : expected) {
    ASSERT_TRUE(c1_.VKPOS.FindKey({TVariant(8), TVariant(index)}));
    EXPECT_EQ(c1_.VKPOS.FieldByName("UPosNr").AsInteger(), group) << index;
  }
  // The tracking row is keyed by the new group. A row under the old number 3 would mean it was
  // written before the regrouping.
  EXPECT_EQ(tracking(c1_, 8, 1, c, "Order"), " 8(1)");
  EXPECT_EQ(tracking(c1_, 8, 3, c, "Order"), "-");
  EXPECT_EQ(c1_.VKgetNumTitel(999), 0);
}

TEST_F(SalesChain, PickersListWhatCanStillBeDeliveredOrInvoiced) {
  const std::string a = "150*0000*0000";
  add_stock(c1_, a, 3);
  add_operation(c1_, 9);
  const int pos = add_position(c1_, 9, 1, "", a, 4, 1);
  c1_.VKaddBestellung(9);
  set_current_quantity(c1_, 9, pos, 4);
  c1_.VKaddLieferung(9, 51);
  // 10 ordered, 4 delivered: with 3 in stock, 3 can go out.
  ASSERT_TRUE(c1_.VKPOS.FindKey({TVariant(9), TVariant(pos)}));
  c1_.VKPOS.Edit();
  // Raising the quantity afterwards leaves 6 of 10 open. The delivery of 4 took the stock from 3
  // to -1, so it is set again below.
  c1_.VKPOS.FieldByName("Anzahl").SetAsFloat(10);
  c1_.VKPOS.Post();
  set_stock(c1_, a, "Bestand", 3);
  fake_picker picker;
  int tab1 = -1, tab2 = -1;
  c1_.VKmakeLieferbarListe(picker, 9, tab1, tab2);
  ASSERT_EQ(picker.items().Count(), 1);
  EXPECT_EQ(picker.items()[0], a + "\tArtikel " + a);
  EXPECT_EQ(picker.selected_, std::vector<int>{0});
  // Without labels there are two columns, article and name. The first tab is the width of the
  // article number, the second stays unused at 0.
  EXPECT_EQ(tab1, static_cast<int>(a.size()) * 7);
  EXPECT_EQ(tab2, 0);
  // Six are still open, but with nothing in stock none can go out. The same picker is used again,
  // so this also shows that old lines are cleared before filling.
  set_stock(c1_, a, "Bestand", 0);
  c1_.VKmakeLieferbarListe(picker, 9, tab1, tab2);
  EXPECT_EQ(picker.items().Count(), 0);

  // Invoiceable: delivered, not invoiced, and selected because delivered.
  fake_picker invoices;
  // Stock is 0 at this point and plays no part: what was delivered can be invoiced.
  c1_.VKmakeBerechenbarListe(invoices, 9, tab1, tab2);
  ASSERT_EQ(invoices.items().Count(), 1);
  EXPECT_EQ(invoices.selected_, std::vector<int>{0});
}

// Labels add a column in front with group and position, where the count restarts in each group:
// the third position is 2.1, not 2.3.
TEST_F(SalesChain, PickerWithGroupsNumbersThePositionsWithinTheirGroup) {
  const std::string a = "151*0000*0000", b = "152*0000*0000", c = "153*0000*0000";
  add_operation(c1_, 10);
  for (const std::string& art : {a, b, c}) add_stock(c1_, art, 100);
  add_position(c1_, 10, 1, "Küche", a, 1);
  add_position(c1_, 10, 1, "Küche", b, 1);
  add_position(c1_, 10, 2, "Bad", c, 1);
  fake_picker picker;
  int tab1 = 0, tab2 = 0;
  c1_.VKmakeBerechenbarListe(picker, 10, tab1, tab2);
  ASSERT_EQ(picker.items().Count(), 3);
  EXPECT_EQ(picker.items()[1], "1.2\t" + b + "\tArtikel " + b);
  EXPECT_EQ(picker.items()[2], "2.1\t" + c + "\tArtikel " + c);
  // The first column now holds texts such as \"1.2\", three characters wide, so the article number
  // moves to the second tab.
  EXPECT_EQ(tab1, 3 * 7);
  EXPECT_EQ(tab2, static_cast<int>(a.size()) * 7);
  // Nothing delivered yet: none is preselected for invoicing.
  EXPECT_TRUE(picker.selected_.empty());
}

// Stored numbers stay small and the offset is added only for display: note 12 with offset 1000 is
// shown as 1012.
TEST_F(SalesChain, DeliveryNotesAreShownWithOffsetAndDate) {
  add_operation(c1_, 11);
  add_delivery_note(c1_, 11, 12, EncodeDate(2026, 3, 5));
  add_delivery_note(c1_, 11, 15, EncodeDate(2026, 3, 7));
  c1_.setStandard(72, 0, 0, 0, 0, 0, 1, 1000);
  EXPECT_EQ(c1_.getlsnrn(" 12(1) 15(2)", 11), "1012 (5.3.) 1015 (7.3.)");
  // A note without a record still appears, with empty parentheses in place of its date.
  EXPECT_EQ(c1_.getlsnrn(" 16(1)", 11), "1016 ()");
  EXPECT_EQ(c1_.getlsnrn("", 11), "");
  EXPECT_EQ(c1_.VKgetLieferscheinDatum(11, 15), "7.3.");
  // Note 15 belongs to operation 11. Asked for under another operation it has no date.
  EXPECT_EQ(c1_.VKgetLieferscheinDatum(12, 15), "");
  // Takes the offset back, because the setting would otherwise stay in the shared company for
  // later tests.
  c1_.setStandard(72, 0, 0, 0, 0, 0, 1, 0);
}

TEST_F(SalesChain, OpenConfirmationDeliveryAndInvoicing) {
  const std::string a = "160*0000*0000", b = "161*0000*0000";
  add_operation(c1_, 12);
  add_stock(c1_, a, 100);
  add_stock(c1_, b, 100);
  const int first = add_position(c1_, 12, 1, "", a, 2, 1);
  const int last = add_position(c1_, 12, 1, "", b, 3, 1);
  c1_.VKaddBestellung(12);
  c1_.VKaddBestaetigung(12, 61);
  // The three flags are outputs that say whether something is left to confirm, deliver or invoice.
  bool bestaetigen = false, liefern = false, berechnen = false;
  c1_.VKneueVorhanden(12, bestaetigen, liefern, berechnen);
  EXPECT_FALSE(bestaetigen);
  EXPECT_TRUE(liefern);
  EXPECT_TRUE(berechnen);
  set_current_quantity(c1_, 12, first, 2);
  set_current_quantity(c1_, 12, last, 3);
  c1_.VKaddLieferung(12, 62);
  // The first position is invoiced with 1 of its 2, while the last keeps its current quantity of 3
  // from the delivery.
  set_current_quantity(c1_, 12, first, 1);
  c1_.VKaddRechnung(12, 63);
  // With 0 the first position gets no entry from invoice 64 and stays at 1 invoiced.
  set_current_quantity(c1_, 12, first, 0);
  c1_.VKaddRechnung(12, 64);
  c1_.VKneueVorhanden(12, bestaetigen, liefern, berechnen);
  EXPECT_FALSE(liefern);
  // The last position is invoiced in full, the first only in part.
  EXPECT_TRUE(berechnen);
  double a_2 = -1, a_4 = -1, a_8 = -1;
  // The result combines one bit per kind of document found, here all four. The outputs carry
  // quantities: 2 and 2, then the 1 that was invoiced.
  EXPECT_EQ(c1_.VKcheckForSchriftlich(12, 1, a, a_2, a_4, a_8), 1 | 2 | 4 | 8);
  EXPECT_DOUBLE_EQ(a_2, 2);
  EXPECT_DOUBLE_EQ(a_4, 2);
  EXPECT_DOUBLE_EQ(a_8, 1);
  EXPECT_EQ(c1_.VKcheckForSchriftlich(12, 2, a, a_2, a_4, a_8), 0);
  // Nothing is found for group 2, and the outputs are set back to 0 rather than keeping the 2, 2
  // and 1 of the call before.
  EXPECT_DOUBLE_EQ(a_2 + a_4 + a_8, 0);
}

TEST_F(SalesChain, MovingAndDeletingTrackingRowsRecountTheOrderedQuantity) {
  const std::string a = "170*0000*0000";
  add_stock(c1_, a, 100);
  add_operation(c1_, 13);
  add_operation(c1_, 14);
  add_position(c1_, 13, 1, "", a, 4);
  add_position(c1_, 14, 1, "", a, 6);
  c1_.VKaddBestellung(13);
  c1_.VKaddBestellung(14);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBestellt"), 10);
  // Moves the row from group 1 to 3 with its entry intact: nothing is left under the old key.
  c1_.korrVKARTuposnr(13, 1, a, 3);
  EXPECT_EQ(tracking(c1_, 13, 1, a, "Order"), "-");
  EXPECT_EQ(tracking(c1_, 13, 3, a, "Order"), " 13(4)");
  // Dropping operation 14's row takes its 6 out of the 10 ordered, leaving 4.
  c1_.deletefromVKART(14, 1, a, 6);
  EXPECT_EQ(tracking(c1_, 14, 1, a, "Order"), "-");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBestellt"), 4);
  // A tracking row whose operation is gone counts for nothing.
  ASSERT_TRUE(c1_.VK.FindKey({TVariant(13)}));
  c1_.VK.Delete();
  // The tracking row of operation 13 is still there with its 4, but the recount checks that the
  // operation exists and arrives at 0.
  c1_.VKcheckBestellt(a);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBestellt"), 0);
}

TEST_F(SalesChain, SameArticleAndLabelAddsToTheOtherPosition) {
  const std::string a = "180*0000*0000";
  add_operation(c1_, 15);
  const int first = add_position(c1_, 15, 1, "Bad", a, 2);
  const int second = add_position(c1_, 15, 1, "Bad", a, 3);
  // Looks for another position than the one passed in, with the same article and label, and adds
  // the quantity there: 2 + 3 = 5.
  EXPECT_TRUE(c1_.VKaddAnzahl(15, second, "Bad", a, 3));
  ASSERT_TRUE(c1_.VKPOS.FindKey({TVariant(15), TVariant(first)}));
  EXPECT_DOUBLE_EQ(c1_.VKPOS.FieldByName("Anzahl").AsFloat(), 5);
  // Labels are compared exactly here, unlike in the grouping of positions, where case does not
  // matter.
  EXPECT_FALSE(c1_.VKaddAnzahl(15, second, "bad", a, 3));
  EXPECT_FALSE(c1_.VKaddAnzahl(15, first, "Bad", "181*0000*0000", 1));
}

TEST_F(SalesChain, CopyOfAnOperationTakesTheHeaderOnly) {
  add_operation(c1_, 16);
  ASSERT_TRUE(c1_.VK.FindKey({TVariant(16)}));
  c1_.VK.Edit();
  c1_.VK.FieldByName("Kunde").SetAsInteger(10001);
  c1_.VK.FieldByName("KName1").SetAsString("Müller");
  c1_.VK.FieldByName("Versandkosten").SetAsFloat(4.9);
  c1_.VK.FieldByName("BestNummer").SetAsString("B-17");
  c1_.VK.FieldByName("Retoure").SetAsInteger(2);
  c1_.VK.Post();
  add_position(c1_, 16, 1, "", "190*0000*0000", 1);
  // Asking for the next number does not use it up: the copy made right after receives the same
  // one.
  const int expected = c1_.getNextVKNr();
  const int copy = c1_.duplVK(16);
  EXPECT_EQ(copy, expected);
  ASSERT_TRUE(c1_.VK.FindKey({TVariant(copy)}));
  EXPECT_EQ(c1_.VK.FieldByName("Kunde").AsInteger(), 10001);
  EXPECT_EQ(c1_.VK.FieldByName("KName1").AsString(), "Müller");
  EXPECT_DOUBLE_EQ(c1_.VK.FieldByName("Versandkosten").AsFloat(), 4.9);
  // A value other than 0, so the check on the copy shows that the field is reset and not carried
  // over.
  EXPECT_EQ(c1_.VK.FieldByName("BestNummer").AsString(), "");
  EXPECT_EQ(c1_.VK.FieldByName("Retoure").AsInteger(), 0);
  EXPECT_EQ(c1_.VK.FieldByName("Datum").AsDateTime(), Date());
  // Searching by the first part of the key alone finds any position of the copy, so a failed
  // search means it has none.
  EXPECT_FALSE(c1_.VKPOS.FindKey({TVariant(copy)}));
  // No original: nothing is copied.
  EXPECT_EQ(c1_.duplVK(98765), 0);
  // The failed copy used up no number.
  EXPECT_EQ(c1_.getNextVKNr(), copy + 1);
}

}  // namespace
