// The purchase chain: tracking rows, stock counters and supplier articles
// through order, confirmation, goods receipt and invoice; a posting error
// that leaves nothing booked; the questions the forms ask; the totals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Rounding.h"

namespace {

using data::testing::company_fixture;
using namespace rules::testing;

// The supplier articles in these tests all belong to this one supplier, so the article alone tells
// their rows apart.
constexpr int supplier = 70001;

// Each test works on operations and articles of its own, so the cases
// share one company.
class PurchaseChain : public testing::Test {
 protected:
  // googletest calls this once before the first test of the suite, so records and messages of one
  // test are still there in the next. New tests need operation and article numbers not used yet.
  static void SetUpTestSuite() {
    company_ = new company_fixture();
    // The VAT status counts from long before the receipts of the tests.
    company_->c1().seteinstellung(29, EncodeDate(1990, 1, 1), "1", "");
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // Messages pile up over the whole suite, so a test compares with the count it took beforehand
  // instead of expecting a fixed number.
  size_t message_count() const { return company_->messages().size(); }

  static company_fixture* company_;
  // Bound anew for each test object, which googletest creates after SetUpTestSuite, so company_ is
  // already set here.
  TC1& c1_ = company_->c1();
};
company_fixture* PurchaseChain::company_ = nullptr;

TEST_F(PurchaseChain, OrderReceiptAndInvoiceMoveTrackingStockAndSupplierArticle) {
  const std::string a = "200*0001*0000";
  // The opening values are chosen for the averages below: 10 pieces in stock, 10 invoiced at an
  // average of 5, and 10 drawn from the supplier with a delivery time of 4 days.
  add_stock(c1_, a, 10);
  set_stock(c1_, a, "EKberechnet", 10);
  set_stock(c1_, a, "EKMittel", 5);
  add_supplier_article(c1_, supplier, a, 10, 4);
  const TDateTime bestellt = EncodeDate(2024, 3, 1);
  add_purchase(c1_, 1, supplier, bestellt);
  const int pos = add_purchase_position(c1_, 1, 1, "", a, 7, 8);
  // The receipt is dated ten days after the order; this distance is the delivery time that enters
  // the supplier article's average.
  add_receipt(c1_, 1, 31, bestellt + 10);

  c1_.EKaddBestellung(1);
  // A tracking entry is a space, the document number and the quantity in brackets. For an order
  // the number is that of the operation itself.
  EXPECT_EQ(purchase_tracking(c1_, 1, 1, a, "Order"), " 1(7)");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 7);
  EXPECT_TRUE(c1_.EKneueVorhanden(1, c1_.EKBEST)) << "ordered but not confirmed";
  c1_.EKaddBestaetigung(1);
  EXPECT_EQ(purchase_tracking(c1_, 1, 1, a, "Bestaetigung"), " 1(7)");
  // The confirmation uses up what could still be confirmed and makes the same positions available
  // for a goods receipt.
  EXPECT_FALSE(c1_.EKneueVorhanden(1, c1_.EKBEST));
  EXPECT_TRUE(c1_.EKneueVorhanden(1, c1_.EKLIEF));
  EXPECT_FALSE(c1_.EKneueVorhanden(1, c1_.AEI)) << "no document table";

  // AktAnzahl is the quantity the next booking takes, independent of the 7 ordered. It has to be
  // set before each receipt or invoice.
  set_purchase_quantity(c1_, 1, pos, "AktAnzahl", 5);
  c1_.EKaddLieferungB(1, 31);
  EXPECT_EQ(purchase_tracking(c1_, 1, 1, a, "Lieferung"), " 31(5)");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 15);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKgeliefert"), 5);
  // 7 ordered less 5 received.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 2);
  EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, a, "Bezug"), 15);
  // Weighted by quantity: 10 pieces at 4 days and 5 pieces at 10 days give 90 / 15 = 6.
  EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, a, "Lieferzeit"), 6);

  // The same receipt number again replaces its entry.
  set_purchase_quantity(c1_, 1, pos, "AktAnzahl", 2);
  c1_.EKaddLieferungB(1, 31);
  EXPECT_EQ(purchase_tracking(c1_, 1, 1, a, "Lieferung"), " 31(2)");
  // Counts the replaced entry once: 2, not 5 + 2 = 7.
  EXPECT_DOUBLE_EQ(c1_.EKgetgeliefert(a, 1, 1), 2);

  // No new quantity is set, so the invoice takes the 2 still standing in AktAnzahl.
  c1_.EKaddRechnungB(1, 45);
  EXPECT_EQ(purchase_tracking(c1_, 1, 1, a, "Rechnung"), " 45(2)");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKberechnet"), 12);
  // The average moves by quantity: (10 × 5 + 2 × 8) / 12 = 5.5.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKMittel"), 5.5);
  double b = 0, g = 0, r = 0;
  EXPECT_EQ(c1_.EKcheckForSchriftlich(1, 1, a, b, g, r), 15);
  EXPECT_DOUBLE_EQ(b, 7);
  EXPECT_DOUBLE_EQ(g, 2);
  EXPECT_DOUBLE_EQ(r, 2);
  // Label 2 has no tracking row. The three quantities still hold 7, 2 and 2 from the call above,
  // so this also proves that they are cleared.
  EXPECT_EQ(c1_.EKcheckForSchriftlich(1, 2, a, b, g, r), 0);
  EXPECT_DOUBLE_EQ(b + g + r, 0);
}

TEST_F(PurchaseChain, CustomerReturnMovesTheSalesCountersAndLeavesTheSupplierArticle) {
  const std::string a = "201*0000*0000";
  add_stock(c1_, a, 10);
  set_stock(c1_, a, "VKGeliefert", 10);
  set_stock(c1_, a, "VKBerechnet", 10);
  set_stock(c1_, a, "VKMittel", 5);
  add_supplier_article(c1_, supplier, a, 10, 4);
  // The last argument makes this purchase a customer return: goods come in, but the bookings run
  // down the sales counters instead of raising the purchase counters.
  add_purchase(c1_, 2, supplier, EncodeDate(2024, 3, 1), 1);
  set_purchase_quantity(c1_, 2, add_purchase_position(c1_, 2, 1, "", a, 2, 8), "AktAnzahl", 2);
  c1_.EKaddBestellung(2);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 0) << "a return is never on order";
  c1_.EKaddLieferungB(2, 32);
  c1_.EKaddRechnungB(2, 46);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKGeliefert"), 8);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 12);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKgeliefert"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 8);
  // The returned pieces leave the average at their own price: (10 × 5 - 2 × 8) / 8 = 4.25.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKMittel"), 4.25);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKberechnet"), 0);
  // Quantity drawn and delivery time keep their seeded values, since the goods did not come from
  // the supplier.
  EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, a, "Bezug"), 10);
  EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, a, "Lieferzeit"), 4);
}

TEST_F(PurchaseChain, NothingIsRecordedWithoutAHeader) {
  const std::string a = "202*0000*0000";
  add_stock(c1_, a, 0);
  // The position is written for operation 3 although add_purchase was not called for it, so the
  // bookings find a position without a header.
  set_purchase_quantity(c1_, 3, add_purchase_position(c1_, 3, 1, "", a, 4, 1), "AktAnzahl", 4);
  c1_.EKaddBestellung(3);
  c1_.EKaddLieferungB(3, 1);
  // The dash means that there is no tracking row at all; a row whose field is empty gives an empty
  // string instead.
  EXPECT_EQ(purchase_tracking(c1_, 3, 1, a, "Order"), "-");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 0);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 0);
}

TEST_F(PurchaseChain, PostingErrorInAReceiptLeavesStockTrackingAndSupplierArticlesAsBefore) {
  add_purchase(c1_, 4, supplier, EncodeDate(2024, 3, 1));
  // Three articles in one receipt: two can be booked before the third fails, so there is something
  // to take back.
  const std::vector<std::string> articles = {"210*0000*0000", "211*0000*0000", "212*0000*0000"};
  for (const std::string& a : articles) {
    add_stock(c1_, a, 20);
    add_supplier_article(c1_, supplier, a, 3, 2);
    set_purchase_quantity(c1_, 4, add_purchase_position(c1_, 4, 1, "", a, 2, 10), "AktAnzahl", 2);
  }
  c1_.EKaddBestellung(4);
  // The third stock record lacks a value the table now requires, so its
  // post fails after two positions have been booked.
  const size_t before = message_count();
  {
    // The inner block limits the failure to this one booking. The object has to be gone before the
    // receipt is booked again below.
    failing_stock_post failing(c1_, articles, articles[2]);
    EXPECT_THROW(c1_.EKaddLieferungB(4, 33), EAbort);
  }
  // The user sees one message for the whole receipt, and the EAbort that follows adds none.
  EXPECT_EQ(message_count(), before + 1);
  for (const std::string& a : articles) {
    EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), 20) << a;
    EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 2) << a;
    EXPECT_DOUBLE_EQ(stock(c1_, a, "EKgeliefert"), 0) << a;
    // Empty, not a dash: the row written by the order stays, without an entry for the receipt.
    EXPECT_EQ(purchase_tracking(c1_, 4, 1, a, "Lieferung"), "") << a;
    EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, a, "Bezug"), 3) << a;
  }
  // The same receipt number goes through once the cause is gone, and counts once: 20 + 2 = 22 in
  // stock, 3 + 2 = 5 drawn from the supplier.
  c1_.EKaddLieferungB(4, 33);
  EXPECT_DOUBLE_EQ(stock(c1_, articles[2], "Bestand"), 22);
  EXPECT_DOUBLE_EQ(supplier_article(c1_, supplier, articles[0], "Bezug"), 5);
}

TEST_F(PurchaseChain, ReceiptSearchShownNumbersAndTheReceiptOfAnInvoice) {
  const std::string a = "220*0000*0000";
  add_stock(c1_, a, 0);
  add_purchase(c1_, 5, supplier, EncodeDate(2024, 3, 1));
  const int pos = add_purchase_position(c1_, 5, 1, "", a, 5, 1);
  // Receipt 12 is entered and booked before receipt 7, so number order and booking order differ in
  // what follows.
  add_receipt(c1_, 5, 12, EncodeDate(2024, 4, 3));
  add_receipt(c1_, 5, 7, EncodeDate(2024, 11, 20));
  c1_.EKaddBestellung(5);
  set_purchase_quantity(c1_, 5, pos, "AktAnzahl", 3);
  c1_.EKaddLieferungB(5, 12);
  set_purchase_quantity(c1_, 5, pos, "AktAnzahl", 2);
  c1_.EKaddLieferungB(5, 7);
  c1_.EKaddRechnungB(5, 9);
  EXPECT_DOUBLE_EQ(c1_.EKistInLieferung(12, a, 1, 5), 3);
  EXPECT_DOUBLE_EQ(c1_.EKistInLieferung(2, a, 1, 5), 0) << "2 is not inside 12";
  EXPECT_DOUBLE_EQ(c1_.EKistInRechnung(9, a, 1, 5), 2);
  EXPECT_TRUE(c1_.EKReIstDabei(9, a, 1, 5));
  EXPECT_FALSE(c1_.EKReIstDabei(8, a, 1, 5));
  // Shown numbers are the stored ones plus an offset, which is read here instead of being assumed.
  // Dates appear as day and month without leading zeros.
  const int offset = c1_.getOffset(77);
  EXPECT_EQ(c1_.EKgetLieferscheinNrn(a, 1, 5), std::to_string(12 + offset) + " (3.4.) " +
                                                   std::to_string(7 + offset) + " (20.11.)");
  EXPECT_EQ(c1_.EKgetLieferscheinNrn(a, 2, 5), "");
  // Invoice 9 covers 2 pieces, the quantity of receipt 7, yet the answer is 12, the receipt booked
  // first. An invoice that does not exist gives 0.
  EXPECT_EQ(c1_.EKgetLiefFromRech(5, 9), 12);
  EXPECT_EQ(c1_.EKgetLiefFromRech(5, 8), 0);
}

TEST_F(PurchaseChain, LabelsAreNumberedInKeyOrderAndTheirTrackingRowsMove) {
  const std::string a = "230*0000*0000", b = "231*0000*0000";
  add_stock(c1_, a, 0);
  add_stock(c1_, b, 0);
  add_purchase(c1_, 6, supplier, EncodeDate(2024, 3, 1));
  // The label numbers passed here, 5 and 1, run against the order of entry. Booking the order
  // renumbers them: "Zweiter", entered first, becomes 1 and "Erster" becomes 2.
  add_purchase_position(c1_, 6, 5, "Zweiter", a, 1);
  add_purchase_position(c1_, 6, 1, "Erster", b, 1);
  c1_.EKaddBestellung(6);
  EXPECT_EQ(c1_.EKgetNumTitel(6), 2);
  EXPECT_EQ(purchase_tracking(c1_, 6, 1, a, "Order"), " 6(1)") << "the first label in key order is 1";
  // The tracking row must not be left behind under the old number 5.
  EXPECT_EQ(purchase_tracking(c1_, 6, 5, a, "Order"), "-");
  EXPECT_EQ(purchase_tracking(c1_, 6, 2, b, "Order"), " 6(1)");

  const int other = add_purchase_position(c1_, 6, 1, "Zweiter", b, 4);
  // Finds the position by label and article and adds to it: "Erster" goes from 1 to 4. With an
  // unknown label it returns false. The position named by other keeps its own label, as the count
  // of renamed rows below shows.
  EXPECT_TRUE(c1_.EKaddAnzahl(6, other, "Erster", b, 3));
  EXPECT_FALSE(c1_.EKaddAnzahl(6, other, "Dritter", b, 3));
  c1_.EKchangeupos(6, "Zweiter", "Neu");
  int renamed = 0;
  double added = 0;
  // The key is given by its first part alone, which leads to the first position of the operation.
  // The loop has to end itself when Nr changes, as Next runs on into the following operation.
  for (c1_.EKPOS.FindKey({TVariant(6)}); !c1_.EKPOS.Eof() && c1_.EKPOS.FieldByName("Nr").AsInteger() == 6;
       c1_.EKPOS.Next()) {
    renamed += c1_.EKPOS.FieldByName("UPos").AsString() == "Neu" ? 1 : 0;
    if (c1_.EKPOS.FieldByName("UPos").AsString() == "Erster") added = c1_.EKPOS.FieldByName("Anzahl").AsFloat();
  }
  // The first position and the one added later both carried "Zweiter".
  EXPECT_EQ(renamed, 2);
  EXPECT_DOUBLE_EQ(added, 4);

  c1_.korrEKART(6, 1, a, 0, 9);
  EXPECT_EQ(purchase_tracking(c1_, 6, 1, a, "Order"), " 6(9)");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 1) << "not recounted by a correction";
  // The counter ends at 0 and not at 1 - 9 = -8, although the deleted row had been corrected to 9
  // pieces.
  c1_.deletefromEKART(6, 1, a, 0);
  EXPECT_EQ(purchase_tracking(c1_, 6, 1, a, "Order"), "-");
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), 0);
}

TEST_F(PurchaseChain, CopyTakesTheHeaderWithoutPositions) {
  // The copy is numbered after the highest operation, so this one is
  // above every other operation of the suite.
  add_purchase(c1_, 97, supplier, EncodeDate(2024, 3, 1));
  c1_.EK.FindKey({TVariant(97)});
  c1_.EK.Edit();
  // The supplier's name must reach the copy, while Besteller and KS must not. They are filled here
  // because empty fields in the copy would otherwise prove nothing.
  c1_.EK.FieldByName("LName1").SetAsString("Lieferant GmbH");
  c1_.EK.FieldByName("Besteller").SetAsString("Meier");
  c1_.EK.FieldByName("KS").SetAsString("K1");
  c1_.EK.Post();
  add_purchase_position(c1_, 97, 1, "", "0*0000*0000", 1);
  const int nr = c1_.duplEK(97);
  // Ends the test if no copy was made, as the checks below would then look at another record.
  ASSERT_GT(nr, 97);
  ASSERT_TRUE(c1_.EK.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1_.EK.FieldByName("LName1").AsString(), "Lieferant GmbH");
  EXPECT_EQ(c1_.EK.FieldByName("Lieferant").AsInteger(), supplier);
  EXPECT_EQ(c1_.EK.FieldByName("Besteller").AsString(), "");
  EXPECT_EQ(c1_.EK.FieldByName("KS").AsString(), "");
  // The original has a position, so finding none under the new number shows that positions are not
  // copied.
  EXPECT_FALSE(c1_.EKPOS.FindKey({TVariant(nr)}));
  EXPECT_EQ(c1_.duplEK(99999), 0);
}

TEST_F(PurchaseChain, TotalsPutPositionsOfChangedRatesIntoTheirOwnSlots) {
  const std::string a = "240*0000*0000", b = "241*0000*0000";
  add_stock(c1_, a, 0);
  add_stock(c1_, b, 0);
  add_purchase(c1_, 8, supplier, EncodeDate(2006, 12, 1));
  c1_.EK.FindKey({TVariant(8)});
  c1_.EK.Edit();
  c1_.EK.FieldByName("VA").SetAsInteger(2);  // shipping without VAT
  c1_.EK.FieldByName("VK").SetAsFloat(10);
  c1_.EK.FieldByName("VPK").SetAsFloat(5.8);
  c1_.EK.Post();
  const int pa = add_purchase_position(c1_, 8, 1, "", a, 1, 100);
  const int pb = add_purchase_position(c1_, 8, 2, "", b, 2, 50);
  // The receipts lie on both sides of 1 January 2007, when the German standard rate rose from 16 %
  // to 19 %. The order date is the same for both positions, so only the receipt can decide the
  // rate.
  add_receipt(c1_, 8, 81, EncodeDate(2006, 12, 20));
  add_receipt(c1_, 8, 82, EncodeDate(2007, 1, 5));
  c1_.EKaddBestellung(8);
  set_purchase_quantity(c1_, 8, pa, "AktAnzahl", 1);
  // Zero keeps a position out of the booking: receipt 81 takes the first article alone, receipt 82
  // the second.
  set_purchase_quantity(c1_, 8, pb, "AktAnzahl", 0);
  c1_.EKaddLieferungB(8, 81);
  set_purchase_quantity(c1_, 8, pa, "AktAnzahl", 0);
  set_purchase_quantity(c1_, 8, pb, "AktAnzahl", 2);
  c1_.EKaddLieferungB(8, 82);

  Tgposarray slots;
  // The purchase is dated in Euro: every amount is whole cents of it.
  const auto euro = [&](double base) {
    std::string name;
    return rtl::round_money(base * c1_.wf(EncodeDate(2006, 12, 1), name));
  };
  // The result is the number of slots in use: 1 and 6 for the goods, 11 for packaging and 12 for
  // shipping.
  EXPECT_EQ(c1_.EKgetGesamt(8, 0, slots, false), 4);
  EXPECT_EQ(euro(slots[6].g), 51.13) << "received at 16 %";
  EXPECT_DOUBLE_EQ(slots[6].s, 0.16);
  EXPECT_EQ(euro(slots[6].u), 8.18);
  // The unit price is rounded before it is multiplied, so the sum is 51.12 and not the 51.13 that
  // 100 would give.
  EXPECT_EQ(euro(slots[1].g), 51.12) << "2 × 25,56";
  EXPECT_DOUBLE_EQ(slots[1].s, 0.19);
  // Shipping and packaging take the rate at the first position's receipt;
  // the packaging's 2,97 gross split so that net and VAT add up to it.
  EXPECT_DOUBLE_EQ(slots[11].s, 0.16);
  EXPECT_EQ(euro(slots[11].g), 2.56);
  EXPECT_EQ(euro(slots[11].u), 0.41);
  EXPECT_EQ(euro(slots[12].g), 5.11);
  // Current quantities: only what is taken into the document.
  EXPECT_EQ(c1_.EKgetGesamt(8, 0, slots, true), 3);
  EXPECT_DOUBLE_EQ(slots[6].g, 0);
  EXPECT_EQ(euro(slots[1].g), 51.12);

  // The record is looked up again, so the edit does not depend on where the calculation left the
  // table.
  c1_.EK.FindKey({TVariant(8)});
  c1_.EK.Edit();
  c1_.EK.FieldByName("LSteuer").SetAsInteger(2);  // acquisition within the EU
  c1_.EK.Post();
  // Goods from another EU country carry no VAT of ours, nor do their
  // shipping costs.
  EXPECT_EQ(c1_.EKgetGesamt(8, 0, slots, false), 3);
  // Both positions now share slot 0: 51.13 + 51.12 = 102.25.
  EXPECT_EQ(euro(slots[0].g), 102.25);
  EXPECT_DOUBLE_EQ(slots[1].g + slots[6].g, 0);
  EXPECT_DOUBLE_EQ(slots[11].s, 0);
  // With no VAT to split off, the whole 2.97 for packaging is net.
  EXPECT_EQ(euro(slots[11].g), 2.97);
  EXPECT_DOUBLE_EQ(slots[11].u, 0);
  // Operation 0 and an unknown number both count as having no amounts.
  EXPECT_EQ(c1_.EKgetGesamt(0, 0, slots, false), 0);
  EXPECT_EQ(c1_.EKgetGesamt(99990, 0, slots, false), 0);
}

}  // namespace
