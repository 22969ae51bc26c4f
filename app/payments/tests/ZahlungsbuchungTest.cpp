// What saving, deleting and cancelling a payment received book: only the
// difference to what was booked, every table as it was after a failure, in
// file and in memory mode.

#include <gtest/gtest.h>

#include "app/data/testing/CompanyFixture.h"
#include "app/payments/Zahlungsbuchung.h"
#include "app/payments/tests/Zahlungsdaten.h"
#include "platform/rtl/Exceptions.h"

namespace {

using namespace payments_test;
using payments::buchungszeile;
using payments::zahlung;

class Booking : public ::testing::TestWithParam<int> {
 protected:
  Booking() { add_customer(c1(), kunde, 0); }
  TC1& c1() { return company_.c1(); }

  // A payment of betrag on invoice re, nothing booked yet.
  static zahlung payment(int nr, double betrag, int re, double angerechnet, double ueberzahlung = 0) {
    zahlung z;
    z.nr = nr;
    z.kunde = kunde;
    z.datum = EncodeDate(2026, 3, 2);
    z.betrag = betrag;
    z.ueberzahlung = ueberzahlung;
    if (re > 0) z.zeilen.push_back({re, angerechnet, 0, angerechnet, 0});
    return z;
  }
  // The payment as it stands after a save: the grid's credit is booked.
  static zahlung reloaded(zahlung z) {
    for (buchungszeile& row : z.zeilen) row.gebucht = row.angerechnet;
    z.ueberzahlung_gebucht = z.ueberzahlung;
    return z;
  }

  data::testing::company_fixture company_{data::testing::company_fixture::options{.datenbankmodus = GetParam()}};
};

TEST_P(Booking, SavingTwiceBooksOnce) {
  add_invoice(c1(), 2001, 100);
  c1().addsaldo(kunde, -100);  // the invoice raised the balance
  const zahlung z = payment(1, 100, 2001, 100);
  EXPECT_EQ(payments::zahlung_speichern(c1(), z), payments::gespeichert::geschrieben);
  EXPECT_DOUBLE_EQ(bezahlt(2001), 100);
  EXPECT_NEAR(saldo(), 0, 1e-9);
  EXPECT_EQ(count("vkz WHERE nr=1"), 1);

  const std::string after_first = snapshot();
  payments::zahlung_speichern(c1(), reloaded(z));
  EXPECT_EQ(snapshot(), after_first);
}

TEST_P(Booking, AZeroPaymentTakesBackWhatItBookedAndVanishes) {
  add_invoice(c1(), 2001, 100);
  c1().addsaldo(kunde, -100);
  const double saldo_before = saldo();
  // 120 on an invoice of 100: 20 overpaid.
  const zahlung z = payment(1, 120, 2001, 100, 20);
  payments::zahlung_speichern(c1(), z);
  EXPECT_NEAR(saldo(), saldo_before - 120, 1e-9);

  zahlung zero = reloaded(z);
  zero.betrag = 0;
  zero.ueberzahlung = 0;
  zero.zeilen[0].gezahlt = zero.zeilen[0].angerechnet = 0;
  EXPECT_EQ(payments::zahlung_speichern(c1(), zero), payments::gespeichert::entfernt);
  EXPECT_DOUBLE_EQ(bezahlt(2001), 0);
  EXPECT_NEAR(saldo(), saldo_before, 1e-9);
  EXPECT_EQ(count("vkz WHERE nr=1"), 0);
  EXPECT_EQ(count("vkzst WHERE nr=1"), 0);
}

TEST_P(Booking, AZeroPaymentWithOnlyAnOverpaymentRaisesTheBalanceOnce) {
  const zahlung z = payment(1, 20, 0, 0, 20);
  payments::zahlung_speichern(c1(), z);
  EXPECT_NEAR(saldo(), -20, 1e-9);
  zahlung zero = reloaded(z);
  zero.betrag = zero.ueberzahlung = 0;
  payments::zahlung_speichern(c1(), zero);
  EXPECT_NEAR(saldo(), 0, 1e-9);
}

TEST_P(Booking, DeletingTakesBackTheBookedColumn) {
  add_invoice(c1(), 2001, 100);
  add_invoice(c1(), 2002, 50);
  zahlung z = payment(1, 170, 2001, 100, 20);
  z.zeilen.push_back({2002, 50, 0, 50, 0});
  payments::zahlung_speichern(c1(), z);
  // A dunning item the payment settled is due again once it is deleted.
  c1().MAHN.Append();
  c1().MAHN.FieldByName("Re").SetAsInteger(2002);
  c1().MAHN.FieldByName("Kunde").SetAsInteger(kunde);
  c1().MAHN.FieldByName("Erledigt").SetAsBoolean(true);
  c1().MAHN.Post();

  payments::zahlung_loeschen(c1(), reloaded(z));
  EXPECT_DOUBLE_EQ(bezahlt(2001), 0);
  EXPECT_DOUBLE_EQ(bezahlt(2002), 0);
  EXPECT_NEAR(saldo(), 0, 1e-9);
  EXPECT_EQ(count("vkz"), 0);
  EXPECT_EQ(count("vkzst"), 0);
  EXPECT_EQ(count("mahn WHERE (re=2002) AND (erledigt=FALSE)"), 1);
}

TEST_P(Booking, AFailedSaveLeavesEveryTableAsItWas) {
  add_invoice(c1(), 2001, 100);
  add_invoice(c1(), 2002, 50);
  payments::zahlung_speichern(c1(), payment(1, 60, 2001, 60));
  const std::string before = snapshot();
  // The balance is the last thing a save writes.
  const auto kk_post = c1().KK.BeforePost;
  c1().KK.BeforePost = [](TDataSet&) { throw Exception("Datenträger voll"); };
  zahlung bigger = reloaded(payment(1, 150, 2001, 60));
  bigger.zeilen[0].gezahlt = bigger.zeilen[0].angerechnet = 100;
  bigger.zeilen.push_back({2002, 50, 0, 50, 0});
  EXPECT_THROW(payments::zahlung_speichern(c1(), bigger), Exception);
  c1().KK.Cancel();
  c1().KK.BeforePost = kk_post;
  EXPECT_EQ(snapshot(), before);
}

// In memory mode the engine keeps every row at once; the save's own undo
// must take back the half-booked payment before the session writes it back.
TEST(BookingInMemory, AFailedSaveLeavesNothingOfThePaymentAfterTheWriteBack) {
  data::testing::company_fixture company({.datenbankmodus = 1});
  TC1& c1 = company.c1();
  add_customer(c1, kunde, 0);
  add_invoice(c1, 1, 10);
  add_invoice(c1, 2, 10);
  const std::string before = snapshot();
  zahlung z;
  z.nr = c1.VKgetNextZNr();
  z.kunde = kunde;
  z.datum = EncodeDate(2026, 3, 2);
  z.betrag = 20;
  z.zeilen.push_back({1, 10, 0, 10, 0});
  z.zeilen.push_back({2, 10, 0, 10, 0});
  const auto kk_post = c1.KK.BeforePost;
  c1.KK.BeforePost = [](TDataSet&) { throw Exception("Datenträger voll"); };
  EXPECT_THROW(payments::zahlung_speichern(c1, z), Exception);
  c1.KK.Cancel();
  c1.KK.BeforePost = kk_post;
  EXPECT_EQ(snapshot(), before);

  company.reopen();
  EXPECT_EQ(snapshot(), before);
  payments::zahlung_speichern(company.c1(), z);
  EXPECT_EQ(count("vkzst WHERE nr=" + std::to_string(z.nr)), 1);
  EXPECT_DOUBLE_EQ(saldo(), -20);
}

TEST_P(Booking, ACounterPaymentBringsTheBalanceBackOverpaymentIncluded) {
  add_invoice(c1(), 2001, 100);
  c1().addsaldo(kunde, -100);
  const double saldo_before = saldo();
  payments::zahlung_speichern(c1(), payment(1, 120, 2001, 100, 20));
  const int f = payments::gegenzahlung(c1(), 1, EncodeDate(2026, 3, 2));
  EXPECT_EQ(f, 2);
  EXPECT_NEAR(saldo(), saldo_before, 1e-9);
  EXPECT_NEAR(bezahlt(2001), 0, 1e-9);
  EXPECT_DOUBLE_EQ(value("SELECT betrag FROM vkzst WHERE nr=2"), -120);
  EXPECT_DOUBLE_EQ(value("SELECT ueberzahlung FROM vkzst WHERE nr=2"), -20);
  EXPECT_DOUBLE_EQ(value("SELECT betragangerechnet FROM vkz WHERE nr=2"), -100);
  EXPECT_EQ(count("mahn"), 0);
  // The balance the rules recompute from the stored rows agrees.
  c1().VKaddZ(kunde);
  EXPECT_NEAR(saldo(), saldo_before, 1e-9);
  EXPECT_EQ(payments::gegenzahlung(c1(), 99, EncodeDate(2026, 3, 2)), 0);
}

TEST_P(Booking, APaymentIsTakenBackOnlyOnce) {
  add_invoice(c1(), 2001, 300);
  c1().addsaldo(kunde, -300);
  payments::zahlung_speichern(c1(), payment(1, 100, 2001, 100));
  const double saldo_after_payment = saldo();
  ASSERT_EQ(payments::gegenzahlung(c1(), 1, EncodeDate(2026, 3, 2)), 2);
  EXPECT_TRUE(payments::hat_gegenzahlung(1));
  const std::string cancelled = snapshot();
  // Pressed again on the exported payment: refused, nothing booked.
  EXPECT_THROW(payments::gegenzahlung(c1(), 1, EncodeDate(2026, 3, 3)), payments::EGegenzahlung);
  EXPECT_EQ(snapshot(), cancelled);
  EXPECT_NEAR(bezahlt(2001), 0, 1e-9);
  EXPECT_NEAR(saldo(), saldo_after_payment + 100, 1e-9);
  // The counter-payment itself is no payment taken back.
  EXPECT_FALSE(payments::hat_gegenzahlung(2));
  // A second payment alike in every amount is still open for its own
  // cancellation, once.
  payments::zahlung_speichern(c1(), payment(3, 100, 2001, 100));
  EXPECT_FALSE(payments::hat_gegenzahlung(3));
  ASSERT_EQ(payments::gegenzahlung(c1(), 3, EncodeDate(2026, 3, 4)), 4);
  EXPECT_TRUE(payments::hat_gegenzahlung(3));
  EXPECT_THROW(payments::gegenzahlung(c1(), 3, EncodeDate(2026, 3, 5)), payments::EGegenzahlung);
}

TEST_P(Booking, AReturnedPaymentCannotBeCancelledAfterwards) {
  add_invoice(c1(), 2001, 100);
  c1().addsaldo(kunde, -100);
  zahlung z = payment(1, 100, 2001, 100);
  z.art = 4;  // cheque
  payments::zahlung_speichern(c1(), z);
  ASSERT_GT(c1().addretoure(1, EncodeDate(2026, 3, 3), 8.5), 0);
  EXPECT_TRUE(payments::hat_gegenzahlung(1));
  const std::string returned = snapshot();
  EXPECT_THROW(payments::gegenzahlung(c1(), 1, EncodeDate(2026, 3, 4)), payments::EGegenzahlung);
  EXPECT_EQ(snapshot(), returned);
}

TEST_P(Booking, TheListOfOpenInvoicesNeedsOnePartlyPaidWorthIt) {
  add_invoice(c1(), 2001, 100);
  add_invoice(c1(), 2002, 100);
  add_invoice(c1(), 2003, 40);
  add_invoice(c1(), 2004, 0.005);
  // 2001 open by 0.05 after a payment; 2002 never paid.
  payments::zahlung_speichern(c1(), payment(1, 99.95, 2001, 99.95));
  auto numbers = [] {
    std::vector<int> nrs;
    for (const payments::offene_rechnung& r : payments::offene_rechnungen(kunde)) nrs.push_back(r.nr);
    return nrs;
  };
  EXPECT_EQ(numbers(), (std::vector<int>{2002, 2003}));
  // Another partly paid invoice open by more than 0.09 brings it in.
  payments::zahlung_speichern(c1(), payment(2, 30, 2003, 30));
  EXPECT_EQ(numbers(), (std::vector<int>{2001, 2003, 2002}));
}

INSTANTIATE_TEST_SUITE_P(Modes, Booking, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
  return info.param == 1 ? std::string("InMemoryMode") : std::string("InFileMode");
});

}  // namespace
