// Deleting an operation takes back what its chain booked: every stock
// counter returns to where it stood, and the tracking rows go.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::company_fixture;
using namespace rules::testing;

// The position in this list is shared: seeded_stock derives the start values from it, and
// counters_of and expect_counters pair their arrays by it.
constexpr std::array<const char*, 9> counters = {"Bestand",     "VKBestellt", "EKbestellt", "VKGeliefert", "EKgeliefert",
                                                 "VKBerechnet", "VKMittel",   "EKberechnet", "EKMittel"};

// The company lives for the whole suite, so each test works with operation numbers and article
// keys of its own.
class TrackingCleanUp : public testing::Test {
 protected:
  static void SetUpTestSuite() { company_ = new company_fixture(); }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
  // A stock record whose counters are off zero, so that a sign error or a
  // lost mean price shows. The open order quantities stay 0: the chain
  // recounts them from the tracking rows, of which there are none yet.
  void seeded_stock(const std::string& artikel) {
    add_stock(c1_, artikel, 50);
    double value = 3;
    for (const char* counter : counters) {
      const std::string name = counter;
      if (name != "Bestand" && name != "VKBestellt" && name != "EKbestellt") set_stock(c1_, artikel, counter, value);
      // Counts on for skipped counters too, so the seeded values all differ: VKGeliefert gets 9,
      // EKgeliefert 11, and so on up to EKMittel with 19. A booking that lands in the wrong
      // counter is then visible.
      value += 2;
    }
  }
  std::array<double, counters.size()> counters_of(const std::string& artikel) {
    std::array<double, counters.size()> values{};
    for (size_t i = 0; i < counters.size(); ++i) values[i] = stock(c1_, artikel, counters[i]);
    return values;
  }
  void expect_counters(const std::string& artikel, const std::array<double, counters.size()>& expected,
                       const std::string& what) {
    const auto now = counters_of(artikel);
    // A tolerance is needed because mean prices are divided on booking and multiplied back on
    // clean-up, which can leave a rounding remainder.
    for (size_t i = 0; i < counters.size(); ++i) EXPECT_NEAR(now[i], expected[i], 1e-9) << what << " " << counters[i];
  }

  static company_fixture* company_;
  TC1& c1_ = company_->c1();
};
company_fixture* TrackingCleanUp::company_ = nullptr;

TEST_F(TrackingCleanUp, DeletingAnOperationReturnsEveryCounterToItsStart) {
  struct chain {
    const char* what;
    bool purchase;
    // Combined with purchase, a 1 turns the direction of the goods: a return to a supplier runs
    // through the sales tables, a return from a customer through the purchase tables.
    int retoure;
  };
  const chain chains[] = {{"sale", false, 0}, {"return to a supplier", false, 1},
                          {"purchase", true, 0}, {"return from a customer", true, 1}};
  int vg = 300;
  for (const chain& c : chains) {
    // Operations 301 to 304, each with its own article such as 301*0000*0000, so that no chain
    // sees the bookings of the one before.
    ++vg;
    const std::string a = std::to_string(vg) + "*0000*0000";
    seeded_stock(a);
    const auto start = counters_of(a);
    int pos = 0;
    if (c.purchase) {
      add_purchase(c1_, vg, 70002, EncodeDate(2024, 3, 1), c.retoure);
      // Ordered 6, delivered 4 and invoiced 3: the three steps differ in quantity, so a clean-up
      // that takes back the wrong one misses the start values.
      pos = add_purchase_position(c1_, vg, 1, "", a, 6, 4.5);
      c1_.EKaddBestellung(vg);
      // AktAnzahl is the quantity the next booking uses, so it has to be set again before the
      // delivery and before the invoice.
      set_purchase_quantity(c1_, vg, pos, "AktAnzahl", 4);
      c1_.EKaddLieferungB(vg, 1);
      set_purchase_quantity(c1_, vg, pos, "AktAnzahl", 3);
      c1_.EKaddRechnungB(vg, 1);
    } else {
      add_operation(c1_, vg, c.retoure);
      pos = add_position(c1_, vg, 1, "", a, 6, 4.5);
      c1_.VKaddBestellung(vg);
      // The sales counterpart of AktAnzahl, set before each of the two bookings as on the purchase
      // side.
      set_current_quantity(c1_, vg, pos, 4);
      c1_.VKaddLieferung(vg, 1);
      set_current_quantity(c1_, vg, pos, 3);
      c1_.VKaddRechnung(vg, 1);
    }
    // Without this check, bookings that do nothing would let the comparison with the start values
    // pass.
    ASSERT_NE(counters_of(a), start) << c.what << ": the booking moved nothing";
    if (c.purchase) {
      c1_.bereinigeEKART(vg);
      // The helper's answer for a tracking row that is not there.
      EXPECT_EQ(purchase_tracking(c1_, vg, 1, a, "Order"), "-") << c.what;
    } else {
      c1_.bereinigeVKART(vg);
      EXPECT_EQ(tracking(c1_, vg, 1, a, "Order"), "-") << c.what;
    }
    expect_counters(a, start, c.what);
  }
}

TEST_F(TrackingCleanUp, TemporaryArticlesGoWithoutTouchingStockAndAnEmptyOrderCountsOpenAsMinusDelivered) {
  const std::string temporary = "0*0000*0000", a = "320*0000*0000";
  // A stock other than 0, so that any movement of the temporary article would show.
  add_stock(c1_, temporary, 7);
  seeded_stock(a);
  add_purchase(c1_, 320, 70002, EncodeDate(2024, 3, 1));
  const int pt = add_purchase_position(c1_, 320, 1, "", temporary, 2, 1);
  const int pa = add_purchase_position(c1_, 320, 2, "", a, 2, 1);
  c1_.EKaddBestellung(320);
  set_purchase_quantity(c1_, 320, pt, "AktAnzahl", 2);
  set_purchase_quantity(c1_, 320, pa, "AktAnzahl", 2);
  c1_.EKaddLieferungB(320, 5);
  // The order entry lost, as an older program left some rows.
  ASSERT_TRUE(c1_.EKART.FindKey({TVariant(a), TVariant(2), TVariant(320)}));
  // Edits the row that FindKey has just positioned on; blanking Order while the delivery entry
  // stays gives a row delivered but not ordered.
  c1_.EKART.Edit();
  c1_.EKART.FieldByName("Order").SetAsString("");
  c1_.EKART.Post();
  // Read after the order was blanked and right before the clean-up, so the differences below
  // belong to the clean-up alone.
  const double bestellt = stock(c1_, a, "EKbestellt");
  const double bestand = stock(c1_, a, "Bestand");
  const auto temporary_before = counters_of(temporary);

  c1_.bereinigeEKART(320);
  EXPECT_EQ(purchase_tracking(c1_, 320, 1, temporary, "Lieferung"), "-");
  EXPECT_EQ(purchase_tracking(c1_, 320, 2, a, "Lieferung"), "-");
  expect_counters(temporary, temporary_before, "master 0");
  // Clean-up subtracts the open quantity, and subtracting -2 raises the counter by 2.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "EKbestellt"), bestellt + 2) << "open is 0 - 2";
  // The 2 delivered pieces had come into stock and leave it again.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "Bestand"), bestand - 2);
  // An operation without rows, or none at all, changes nothing.
  const auto after = counters_of(a);
  c1_.bereinigeEKART(320);
  c1_.bereinigeVKART(99997);
  expect_counters(a, after, "second clean-up");
}

TEST_F(TrackingCleanUp, MeanPriceBecomesZeroWhenNothingIsLeftInvoiced) {
  const std::string a = "330*0000*0000";
  add_stock(c1_, a, 0);
  add_operation(c1_, 330);
  // add_position supplies the position number for the quantity, so the position exists before its
  // quantity is set.
  set_current_quantity(c1_, 330, add_position(c1_, 330, 1, "", a, 2, 9), 2);
  c1_.VKaddBestellung(330);
  // Invoiced without a delivery; 2 pieces at 9 from an empty start make the mean price 9.
  c1_.VKaddRechnung(330, 7);
  ASSERT_DOUBLE_EQ(stock(c1_, a, "VKMittel"), 9);
  c1_.bereinigeVKART(330);
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKBerechnet"), 0);
  // With 0 invoiced the mean price would be 0 / 0; it has to come out as 0 and not as an invalid
  // number.
  EXPECT_DOUBLE_EQ(stock(c1_, a, "VKMittel"), 0);
}

}  // namespace
