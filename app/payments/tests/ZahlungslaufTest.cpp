// The payment run for purchase invoices: proposals, the discount and
// amount rules, the transfer check and the booking.

#include <gtest/gtest.h>

#include "app/data/testing/CompanyFixture.h"
#include "app/payments/Zahlungslauf.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "platform/rtl/Exceptions.h"

namespace {

using namespace payments_test;
using payments::zahlvorschlag;

// Every invoice the tests create belongs to this one supplier, so balances can be compared through
// a single account number.
constexpr int lieferant = 20001;

// Gives each test its own company with supplier 20001 already stored, because the proposals show
// the supplier's number together with a name looked up from it. The tests write invoices through
// invoice(), let the payment run read and book them, and then check the stored tables by query.
class PurchaseRun : public ::testing::Test {
 protected:
  PurchaseRun() {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(lieferant);
    c1().KK.FieldByName("Art").SetAsInteger(2);
    c1().KK.FieldByName("Name1").SetAsString("Holz AG");
    c1().KK.Post();
  }
  TC1& c1() { return company_.c1(); }

  // A purchase invoice of its own operation; its stored number.
  int invoice(double forderung, double bezahlt, int skonto, TDateTime faellig) {
    // Counted up before use, so the first invoice of a test belongs to operation 7001 and no two
    // invoices share an operation.
    const int vorgang = ++operations_;
    c1().EK.Append();
    c1().EK.FieldByName("Nr").SetAsInteger(vorgang);
    c1().EK.FieldByName("Lieferant").SetAsInteger(lieferant);
    c1().EK.Post();
    c1().EKRECH.Append();
    c1().EKRECH.FieldByName("Vorgang").SetAsInteger(vorgang);
    c1().EKRECH.FieldByName("Forderung").SetAsFloat(forderung);
    c1().EKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
    c1().EKRECH.FieldByName("Skonto").SetAsFloat(skonto);
    c1().EKRECH.FieldByName("Faellig").SetAsDateTime(faellig);
    c1().EKRECH.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 2, 20));
    c1().EKRECH.Post();
    // Nr is not set here, so it is read back from the row just posted. Proposals carry this number
    // plus an offset, so the two must not be compared directly.
    return c1().EKRECH.FieldByName("Nr").AsInteger();
  }

  data::testing::company_fixture company_;
  int operations_ = 7000;
};

TEST_F(PurchaseRun, DiscountAndAmountFollowEachOther) {
  invoice(1000, 0, 2, EncodeDate(2026, 3, 1));
  std::vector<zahlvorschlag> list = payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5));
  ASSERT_EQ(list.size(), 1u);
  // 2 percent of 1,000 is 20, which leaves 980 to transfer.
  EXPECT_DOUBLE_EQ(list[0].skonto, 20);
  EXPECT_DOUBLE_EQ(list[0].betrag, 980);
  EXPECT_EQ(list[0].lieferant, "20001 " + c1().getlieferantenname(lieferant));

  // 975 leaves 25 open, which becomes the discount and settles the claim. 900 leaves 100 open, and
  // the discount stays at its 20. 1,200 is more than the claim, so the amount is cut to 1,000 and
  // no discount remains.
  struct amount_case {
    double betrag, skonto, betrag_after;
  } const cases[] = {{975, 25, 975}, {900, 20, 900}, {1200, 0, 1000}};
  for (const amount_case& c : cases) {
    // Each case starts from a fresh copy, since the rule changes the row and the next case would
    // otherwise build on the last.
    zahlvorschlag v = list[0];
    v.betrag = c.betrag;
    payments::betrag_geaendert(v);
    EXPECT_DOUBLE_EQ(v.skonto, c.skonto) << c.betrag;
    EXPECT_DOUBLE_EQ(v.betrag, c.betrag_after) << c.betrag;
  }
  zahlvorschlag v = list[0];
  // A discount larger than the claim of 1,000 is dropped altogether, and the amount returns to the
  // full claim.
  v.skonto = 1500;
  payments::skonto_geaendert(v);
  EXPECT_DOUBLE_EQ(v.skonto, 0);
  EXPECT_DOUBLE_EQ(v.betrag, 1000);
}

TEST_F(PurchaseRun, ListsWhatIsOpenAndDueByTheLimit) {
  // 0.003 is left open here and 0.005 on the next invoice. Only the second is listed, so a
  // remainder below half a cent counts as paid.
  invoice(100, 99.997, 0, EncodeDate(2026, 3, 1));
  const int open = invoice(100, 99.995, 0, EncodeDate(2026, 3, 1));
  const int later = invoice(50, 0, 0, EncodeDate(2026, 3, 7));
  const auto numbers = [&](TDateTime bis) {
    std::vector<int> nrs;
    for (const zahlvorschlag& v : payments::offene_eingangsrechnungen(c1(), bis)) nrs.push_back(v.rechnung);
    return nrs;
  };
  // The proposal's number is the stored one plus this offset, so the expected values add it.
  const int offset = c1().getOffset(78);
  EXPECT_EQ(numbers(EncodeDate(2026, 3, 6)), (std::vector<int>{open + offset}));
  // The limit day itself is included: the invoice due on 7 March appears with the limit 7 March,
  // but not with 6 March.
  EXPECT_EQ(numbers(EncodeDate(2026, 3, 7)), (std::vector<int>{open + offset, later + offset}));
}

TEST_F(PurchaseRun, AnInvoiceStoredWithoutAPaidAmountIsOpenAndIsPaid) {
  // As the incoming-invoice and credit-note forms store it.
  const int nr = invoice(100, 0, 0, EncodeDate(2026, 3, 1));
  c1().EKRECH.Edit();
  // The helper writes a paid amount of 0, so the field is emptied afterwards to get a row that has
  // no value at all.
  c1().EKRECH.FieldByName("Bezahlt").Clear();
  c1().EKRECH.Post();
  std::vector<zahlvorschlag> list = payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].rechnung, nr + c1().getOffset(78));
  EXPECT_DOUBLE_EQ(list[0].forderung, 100);
  list[0].art = 1;
  payments::zahlungen_buchen(c1(), list, EncodeDate(2026, 3, 2));
  // The empty paid amount has to count as 0 both in the list and in the booking, so that 100 is
  // stored and the invoice drops out of the next proposal.
  EXPECT_DOUBLE_EQ(value("SELECT bezahlt FROM ekrech WHERE nr=" + std::to_string(nr)), 100);
  EXPECT_TRUE(payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5)).empty());
}

TEST_F(PurchaseRun, ATransferNeedsTheSuppliersAccount) {
  zahlvorschlag v;
  v.lieferant = "20001 Holz AG";
  // Kinds 2 and 6 depend on a bank account stored for the supplier in KBK, kind 3 does not. The
  // supplier is found through the number at the front of the row's text.
  EXPECT_FALSE(payments::art_erlaubt(c1(), v, 2));
  EXPECT_FALSE(payments::art_erlaubt(c1(), v, 6));
  EXPECT_TRUE(payments::art_erlaubt(c1(), v, 3));
  c1().KBK.Append();
  c1().KBK.FieldByName("Ktonr").SetAsInteger(lieferant);
  c1().KBK.FieldByName("Konto").SetAsString("123456");
  c1().KBK.Post();
  EXPECT_TRUE(payments::art_erlaubt(c1(), v, 2));
  EXPECT_EQ(payments::extractlieferant("20001 Holz AG"), 20001);
  // A text without a leading number gives 0 instead of an error.
  EXPECT_EQ(payments::extractlieferant("Holz AG"), 0);
}

TEST_F(PurchaseRun, BookingWritesOnlyRowsWithKindAndAmount) {
  const int a = invoice(1000, 0, 2, EncodeDate(2026, 3, 1));
  const int b = invoice(300, 0, 0, EncodeDate(2026, 3, 1));
  std::vector<zahlvorschlag> list = payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5));
  ASSERT_EQ(list.size(), 2u);
  // Both invoices fall due on the same day, and the test relies on the first one created being
  // listed first.
  list[0].art = 3;  // cheque from bank 1
  // list[1] keeps "---"
  const double saldo_before = saldo(lieferant);
  payments::zahlungen_buchen(c1(), list, EncodeDate(2026, 3, 2));
  EXPECT_EQ(count("ekz"), 1);
  EXPECT_DOUBLE_EQ(value("SELECT zahlung FROM ekz WHERE rechnung=" + std::to_string(a)), 980);
  EXPECT_DOUBLE_EQ(value("SELECT skonto FROM ekz WHERE rechnung=" + std::to_string(a)), 20);
  // The invoice is credited with payment and discount together, 980 + 20 = 1,000, so it counts as
  // settled.
  EXPECT_DOUBLE_EQ(value("SELECT bezahlt FROM ekrech WHERE nr=" + std::to_string(a)), 1000);
  EXPECT_DOUBLE_EQ(value("SELECT bezahlt FROM ekrech WHERE nr=" + std::to_string(b)), 0);
  // The balance moves by the 980 paid, without the discount of 20.
  EXPECT_NEAR(saldo(lieferant), saldo_before + 980, 1e-9);
  EXPECT_EQ(payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5)).size(), 1u);
}

TEST_F(PurchaseRun, DiscountAndAmountAboveTheOpenAmountAreRefused) {
  const int nr = invoice(1000, 0, 0, EncodeDate(2026, 3, 1));
  std::vector<zahlvorschlag> list = payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5));
  ASSERT_EQ(list.size(), 1u);
  // A discount of 500 typed first, then a part payment of 900: the rule
  // keeps the discount, the two would book 1,400 on a claim of 1,000.
  list[0].skonto = 500;
  // The rules run in the order a user would type. With the discount entered first, the later
  // amount of 900 does not reduce it, and 500 + 900 exceeds the claim.
  payments::skonto_geaendert(list[0]);
  list[0].betrag = 900;
  payments::betrag_geaendert(list[0]);
  list[0].art = 3;
  EXPECT_TRUE(payments::ueber_offenem_betrag(list[0]));
  const double saldo_before = saldo(lieferant);
  try {
    payments::zahlungen_buchen(c1(), list, EncodeDate(2026, 3, 2));
    ADD_FAILURE() << "booked";
  } catch (const payments::EZahlungslauf& e) {
    // The message names the number shown in the proposal, offset included, not the stored one.
    EXPECT_EQ(e.Message(), std::string(payments::kUeberOffenenBetrag) + " (Rechnung " +
                               std::to_string(list[0].rechnung) + ")");
  }
  // The refusal has to come before anything is written: no payment row, no paid amount, no change
  // of balance.
  EXPECT_EQ(count("ekz"), 0);
  EXPECT_DOUBLE_EQ(value("SELECT bezahlt FROM ekrech WHERE nr=" + std::to_string(nr)), 0);
  EXPECT_DOUBLE_EQ(saldo(lieferant), saldo_before);
  // Up to the open amount is booked.
  list[0].skonto = 100;
  // The discount is set directly, without its rule, so the amount stays at 900. 100 + 900 equals
  // the claim exactly, and the limit itself is allowed.
  EXPECT_FALSE(payments::ueber_offenem_betrag(list[0]));
  payments::zahlungen_buchen(c1(), list, EncodeDate(2026, 3, 2));
  EXPECT_DOUBLE_EQ(value("SELECT bezahlt FROM ekrech WHERE nr=" + std::to_string(nr)), 1000);
}

TEST_F(PurchaseRun, AFailedBookingLeavesEverythingAsItWas) {
  invoice(1000, 0, 2, EncodeDate(2026, 3, 1));
  invoice(300, 0, 0, EncodeDate(2026, 3, 1));
  std::vector<zahlvorschlag> list = payments::offene_eingangsrechnungen(c1(), EncodeDate(2026, 3, 5));
  list[0].art = list[1].art = 3;
  // Payment rows, paid amounts and supplier balance go into one text, so a single comparison
  // covers all three places a booking writes to.
  const auto before = [] {
    return std::to_string(count("ekz")) + "|" + std::to_string(value("SELECT SUM(bezahlt) FROM ekrech")) + "|" +
           std::to_string(saldo(lieferant));
  };
  const std::string stored = before();
  int posts = 0;
  // The second invoice's paid amount fails.
  const auto rules = c1().EKRECH.BeforePost;
  c1().EKRECH.BeforePost = [&posts, rules](TDataSet& d) {
    // The first post goes through, so there is already something to roll back when the second one
    // fails.
    if (++posts == 2) throw Exception("Datenträger voll");
    if (rules) rules(d);
  };
  EXPECT_THROW(payments::zahlungen_buchen(c1(), list, EncodeDate(2026, 3, 2)), Exception);
  // Drops any edit the failed post left pending. The handler is then put back, as it refers to the
  // local counter.
  c1().EKRECH.Cancel();
  c1().EKRECH.BeforePost = rules;
  EXPECT_EQ(before(), stored);
}

}  // namespace
