// The booking list's table-free rules: the method of a list, the summing
// and flush filter of a voucher's rows, voucher numbers, and the account
// and amount choices of the payment bookings.

#include "app/settings/Buchungsregeln.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace settings::buchung;

// The argument is a set of bits, and only 1 and 2 choose a method. 4 | 8 | 16 carries neither, so
// it gives soll just as 0 does, and 1 | 2 gives ist because bit 1 outranks bit 2.
TEST(Buchungsregeln, MethodOfTheListIstWinsOverEinnahmenAusgaben) {
  EXPECT_EQ(methode_aus(0), methode::soll);
  EXPECT_EQ(methode_aus(4 | 8 | 16), methode::soll);
  EXPECT_EQ(methode_aus(1), methode::ist);
  EXPECT_EQ(methode_aus(2), methode::einnahmen_ausgaben);
  EXPECT_EQ(methode_aus(1 | 2), methode::ist);
}

// One voucher is filled, flushed and flushed again. Calls that agree in both accounts, code, rate
// and key share a row: 100 and -50 give net 150, 119 and -59.5 give gross 178.5, 19 and -9.5 give
// tax 28.5. Another rate or another credit account opens a row of its own.
TEST(Buchungsregeln, AVoucherSumsEqualKeysDropsSignsAndFiltersOnFlush) {
  beleg b;
  EXPECT_TRUE(b.leer());
  // The net alone decides here: gross 5 and tax 1 are passed as well, yet the voucher stays empty.
  b.addTMP_DPN(10000, 8400, "A1S12", 0.19, 1, 0, 5, 1);  // net 0 adds nothing
  EXPECT_TRUE(b.leer());
  b.addTMP_DPN(10000, 8400, "A1S12", 0.19, 1, 100, 119, 19);
  b.addTMP_DPN(10000, 8400, "A1S12", 0.19, 1, -50, -59.5, -9.5);  // summed without its sign
  b.addTMP_DPN(10000, 8300, "A1S12", 0.07, 1, 10, 10.7, 0.7);
  b.addTMP_DPN(10000, 8400, "A1S12", 0.07, 1, 1, 1.07, 0.07);  // other rate, own row
  b.addTMP_DPN(0, 8400, "A1S0", 0, 0, 7, 7, 0);                  // account not set up
  b.addTMP_DPN(1200, 0, "", 0, 0, 7, 7, 0);
  EXPECT_FALSE(b.leer());
  // The two calls with account 0, one on each side, are absent from the flushed rows. The rest
  // comes sorted: 8300 before 8400, and within 8400 the rate 0.07 before 0.19, although the 0.19
  // row was added first.
  const std::vector<zeile> expected{
      {10000, 8300, "A1S12", 0.07, 1, 10, 10.7, 0.7},
      {10000, 8400, "A1S12", 0.07, 1, 1, 1.07, 0.07},
      {10000, 8400, "A1S12", 0.19, 1, 150, 178.5, 28.5},
  };
  // Flushing hands out the rows and empties the voucher in the same call, so the result has to be
  // kept; a second call returns nothing.
  const std::vector<zeile> rows = b.leeren();
  // Stops the test on a different size, because the loop below uses the index of rows for expected
  // too.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].soll, expected[i].soll) << i;
    EXPECT_EQ(rows[i].haben, expected[i].haben) << i;
    EXPECT_EQ(rows[i].kaks, expected[i].kaks) << i;
    EXPECT_DOUBLE_EQ(rows[i].satz, expected[i].satz) << i;
    EXPECT_EQ(rows[i].schl1, expected[i].schl1) << i;
    EXPECT_DOUBLE_EQ(rows[i].netto, expected[i].netto) << i;
    EXPECT_DOUBLE_EQ(rows[i].brutto, expected[i].brutto) << i;
    EXPECT_DOUBLE_EQ(rows[i].ust, expected[i].ust) << i;
  }
  // Nothing carries over into the next voucher.
  EXPECT_TRUE(b.leer());
  EXPECT_TRUE(b.leeren().empty());
}

TEST(Buchungsregeln, VoucherNumbersFollowTheCounterOrStayAtTheStartNumber) {
  // With false the numbers run 500, 501, 502; with true each voucher keeps 500.
  for (const bool nur_diese : {false, true}) {
    belegzaehler z(500, nur_diese);
    std::vector<int> numbers;
    for (int i = 0; i < 3; ++i) {
      numbers.push_back(z.nummer());
      z.weiter();
    }
    EXPECT_EQ(numbers, nur_diese ? (std::vector<int>{500, 500, 500}) : (std::vector<int>{500, 501, 502}));
    // The count of weiter() calls grows in both modes, so it reaches 3 even where the voucher
    // number never moved.
    EXPECT_EQ(z.stand(), 3);
  }
  // The count begins at 0 and does not include the start number 7.
  EXPECT_EQ(belegzaehler(7, false).stand(), 0);
}

TEST(Buchungsregeln, CostAccountingCodeAndDueDateSuffix) {
  // The first number goes behind A, the digits after "KS-" go behind S. A text without such a
  // number, or an empty one, gives S0.
  EXPECT_EQ(kaks(12, "KS-4711"), "A12S4711");
  EXPECT_EQ(kaks(3, "Lager"), "A3S0");
  EXPECT_EQ(kaks(0, ""), "A0S0");
  const TDateTime datum = EncodeDate(2026, 2, 10);
  struct Case {
    TDateTime faellig;
    int konditionen;
    std::string zusatz;
  };
  // The suffix needs both a due date equal to the voucher date and a matching condition: 17 gives
  // Z2 and 8 gives Z1, while one day later or condition 7 gives an empty text.
  for (const Case& c : std::vector<Case>{{datum, 17, " Z2"}, {datum + 1, 17, ""}, {datum, 7, ""}, {datum, 8, " Z1"}})
    EXPECT_EQ(zahlungsziel_zusatz(datum, c.faellig, c.konditionen), c.zusatz) << c.konditionen;
}

TEST(Buchungsregeln, DiscountThresholdAndAccountsByTaxStatus) {
  // One cent is still no discount, in either direction; the amount must exceed 0.01 without regard
  // to its sign.
  for (const double s : {0.0, 0.01, -0.01, 0.005}) EXPECT_FALSE(skonto_buchen(s)) << s;
  for (const double s : {0.011, -0.011, 3.0}) EXPECT_TRUE(skonto_buchen(s)) << s;
  // Status 4 to 6 use the account of status 0. The two directions differ for 1 and 2: 73 and 72
  // here, but 82 for both below.
  const std::vector<std::pair<int, int>> eingang{{0, 71}, {1, 73}, {2, 72}, {3, 74}, {4, 71}, {5, 71}, {6, 71}};
  for (const auto& [status, konto] : eingang) EXPECT_EQ(skontokonto_eingang(status), konto) << status;
  const std::vector<std::pair<int, int>> ausgang{{0, 81}, {1, 82}, {2, 82}, {3, 83}, {4, 81}, {5, 81}, {6, 81}};
  for (const auto& [status, konto] : ausgang) EXPECT_EQ(skontokonto_ausgang(status), konto) << status;
}

TEST(Buchungsregeln, PaymentsReceivedKindAndBankAccount) {
  struct Case {
    int art;
    std::string exported;
    bool erste_bank;
    bool buchbar;
    std::optional<int> konto;
  };
  // Whether a payment is booked and which account it takes are separate answers. Kind 6 is
  // bookable without an account, and so is kind 4 with nine characters. Kind 4 needs a filled
  // export text; kind 5 finds an account with 8 or 10 characters, none with 9, and is not bookable
  // with 7. The bank flag turns 111 into 121 and 112 into 122.
  const std::vector<Case> cases{
      {1, "", true, true, 110},          {2, "", true, true, 120},
      {3, "", true, true, 100},          {6, "", true, true, std::nullopt},
      {4, "", true, false, std::nullopt}, {4, "12345678", true, true, 111},
      {4, "12345678", false, true, 121}, {4, "123456789", true, true, std::nullopt},
      {5, "12345678", true, true, 112},  {5, "1234567890", false, true, 122},
      {5, "123456789", true, true, std::nullopt}, {5, "1234567", true, false, std::nullopt},
      {7, "12345678", true, true, std::nullopt}, {8, "", true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eingang_buchbar(c.art, c.exported), c.buchbar) << c.art << " " << c.exported;
    EXPECT_EQ(bankkonto_eingang(c.art, c.exported, c.erste_bank), c.konto) << c.art << " " << c.exported;
  }
}

TEST(Buchungsregeln, PaymentsMadeKindAndBankAccount) {
  struct Case {
    int art;
    std::string exported;
    bool buchbar;
    std::optional<int> konto;
  };
  // The account depends on the kind alone, so kind 2 names 110 even while an empty export text
  // keeps it from being booked. Kind 6 is refused with seven characters, and kinds 5 and 11 are
  // refused although eight are given.
  const std::vector<Case> cases{
      {1, "", true, 100},          {2, "", false, 110},         {2, "12345678", true, 110},
      {3, "12345678", true, 110},  {4, "", true, 110},          {5, "12345678", false, std::nullopt},
      {6, "1234567", false, 120},  {7, "12345678", true, 120},  {8, "", true, 120},
      {9, "", true, std::nullopt}, {10, "", true, std::nullopt}, {11, "12345678", false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ausgang_buchbar(c.art, c.exported), c.buchbar) << c.art << " " << c.exported;
    EXPECT_EQ(bankkonto_ausgang(c.art), c.konto) << c.art;
  }
}

TEST(Buchungsregeln, TaxableFeeByTaxStatus) {
  struct Case {
    int status;
    int konto;
    int schl1;
    double satz;
    double netto;
  };
  // Where the fee carries tax, the net is 11.90 / 1.19 = 10. Status 2 and 3 have rate 0, so the
  // net stays at the full 11.90, and they bring keys of their own.
  const std::vector<Case> cases{
      {0, 51, 1, 0.19, 10},    {1, 53, 1, 0.19, 10},    {2, 52, 32897, 0, 11.9},
      {3, 54, 32801, 0, 11.9}, {4, 51, 1, 0.19, 10},    {5, 51, 1, 0.19, 10},
  };
  for (const Case& c : cases) {
    const gebuehr g = steuerpflichtige_gebuehr(11.90, c.status, 0.19);
    EXPECT_EQ(g.std_konto, c.konto) << c.status;
    EXPECT_EQ(g.schl1, c.schl1) << c.status;
    EXPECT_DOUBLE_EQ(g.satz, c.satz) << c.status;
    // The net comes out of a division, so it is compared with a tolerance.
    EXPECT_NEAR(g.netto, c.netto, 1e-9) << c.status;
    EXPECT_DOUBLE_EQ(g.brutto, 11.90) << c.status;
  }
  // A refunded fee keeps its net positive; the direction lies in the accounts.
  EXPECT_NEAR(steuerpflichtige_gebuehr(-11.90, 0, 0.19).netto, 10, 1e-9);
}

// The word goes only from the very start of the text, and the blank behind it stays. With "K7 " in
// front the comment is left as it is.
TEST(Buchungsregeln, PaymentCommentLosesBezOnlyUnderEinnahmenAusgaben) {
  EXPECT_EQ(zahlungskommentar("Bez 100/200 ", methode::einnahmen_ausgaben), " 100/200 ");
  EXPECT_EQ(zahlungskommentar("Bez 100/200 ", methode::soll), "Bez 100/200 ");
  EXPECT_EQ(zahlungskommentar("K7 Bez 100/200 ", methode::einnahmen_ausgaben), "K7 Bez 100/200 ");
}

}  // namespace
