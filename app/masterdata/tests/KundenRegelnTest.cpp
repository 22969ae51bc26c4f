// The form's rules that need no window, case by case.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/masterdata/KundenRegeln.h"

namespace {

using namespace masterdata;

// A matchcode is name1, two blanks and name2, with umlauts and ß spelled out in capitals and at
// most 30 characters; an empty name2 leaves no trailing blanks.
TEST(PartyRules, StandardMatchcodeAndDeviation) {
  struct row {
    const char* name1;
    const char* name2;
    const char* standard;
  };
  // The fourth row shows why the second cut is needed: the first leaves "Öl  Großhandel für Ölöfen
  // und ", exactly 30 characters, which widening makes longer, so the second cut ends the code
  // after OELOEFEN.
  const row rows[] = {
      {"Müller", "", "MUELLER"},
      {"Straße", "Söhne", "STRASSE  SOEHNE"},
      // Cut to 30 characters before the umlauts widen it, and after.
      {"Äpfel und Birnen vom Bodensee GmbH", "Zweigstelle", "AEPFEL UND BIRNEN VOM BODENSEE"},
      {"Öl", "Großhandel für Ölöfen und Öfen", "OEL  GROSSHANDEL FUER OELOEFEN"},
      {"", "", ""},
  };
  for (const row& r : rows) {
    EXPECT_EQ(standard_matchcode(r.name1, r.name2), r.standard) << r.name1;
    EXPECT_FALSE(matchcode_deviates(r.standard, r.name1, r.name2)) << r.name1;
  }
  // An empty code and "NEU" count as not deviating. The comparison is case-sensitive, so "neu" is
  // already a deviation.
  EXPECT_FALSE(matchcode_deviates("NEU", "Müller", ""));
  EXPECT_FALSE(matchcode_deviates("", "Müller", ""));
  EXPECT_TRUE(matchcode_deviates("MUELLER-BAU", "Müller", ""));
  EXPECT_TRUE(matchcode_deviates("neu", "Müller", ""));
}

// One integer holds two values: the lock in the part below 8 and the days times 8 above it.
// Writing the days must leave the lock alone.
TEST(PartyRules, PaymentTargetKeepsTheLockAndStaysInRange) {
  struct row {
    int old;
    int days;
    int stored;
  };
  // First row: 30 * 8 + 2 = 242. Second: 113 is 14 days with lock 1, and zero days leave just the
  // 1. Days outside 0 to 365 are clamped before they are multiplied.
  const row rows[] = {
      {2, 30, 242},          // "Liefersperre" kept
      {1 + 8 * 14, 0, 1},    // "Vorauszahlung" kept, target cleared
      {0, 500, 365 * 8},     // held to a year
      {2, -5, 2},            // never negative
      {2, 4096, 365 * 8 + 2},
  };
  for (const row& r : rows) {
    EXPECT_EQ(with_payment_target(r.old, r.days), r.stored) << r.old << " " << r.days;
    // Reading back gives the clamped days, so neither the lock nor the excess shows up in the
    // target.
    EXPECT_EQ(payment_target_of(r.stored) , std::min(std::max(r.days, 0), 365));
  }
  // Blanks around the number are accepted, but a stray character makes the whole entry 0 instead
  // of a partial 3.
  EXPECT_EQ(typed_payment_target("30"), 30);
  EXPECT_EQ(typed_payment_target(" 14 "), 14);
  EXPECT_EQ(typed_payment_target("3x"), 0);
  EXPECT_EQ(typed_payment_target(""), 0);
}

TEST(PartyRules, GermanIbanGivesAccountAndBankCode) {
  // After DE and two check digits come eight digits of bank code and ten of account, 22 characters
  // in all. The account keeps its leading zero.
  const auto parts = split_german_iban("DE89370400440532013000");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->konto, "0532013000");
  EXPECT_EQ(parts->blz, "37040044");
  // The first value is one character short; the second has 22 characters but the wrong country.
  EXPECT_FALSE(split_german_iban("DE8937040044053201300"));
  EXPECT_FALSE(split_german_iban("AT611904300234573201XX"));
  // Only the capital prefix is decided here, not the length: this value passes although
  // split_german_iban refuses it. A true result therefore doesn't promise that the parts can be
  // read.
  EXPECT_TRUE(is_german_iban("DE8937040044053201300"));
  EXPECT_FALSE(is_german_iban("AT611904300234573201"));
  EXPECT_FALSE(is_german_iban("de89370400440532013000"));
}

// A bank row's account or bank code changed: what was derived from the
// values before follows the new ones, what was typed otherwise stays; an
// IBAN that holds another bank code or account is named.
TEST(PartyRules, DerivedBankValuesFollowAChangedBankCode) {
  const bank_lookups directory{
      [](const std::string& blz, const std::string& konto) { return "IBAN-" + blz + "-" + konto; },
      [](const std::string& blz) { return "BIC-" + blz; }, [](const std::string& blz) { return "Bank " + blz; }};
  struct row {
    const char* what;
    bank_row before, now, after;
  };
  // A value counts as derived when it equals what the directory gives for the old account and bank
  // code. "DE00TYPED" differs from "IBAN-11111111-1" and stays, while the empty BIC is filled.
  const row rows[] = {
      {"derived values follow the code",
       {"1", "11111111", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"1", "22222222", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"1", "22222222", "IBAN-22222222-1", "BIC-22222222", "Bank 22222222"}},
      {"and the account",
       {"1", "11111111", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"2", "11111111", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"2", "11111111", "IBAN-11111111-2", "BIC-11111111", "Bank 11111111"}},
      {"typed values stay, empty ones are filled",
       {"1", "11111111", "DE00TYPED", "", "Hausbank"},
       {"1", "22222222", "DE00TYPED", "", "Hausbank"},
       {"1", "22222222", "DE00TYPED", "BIC-22222222", "Hausbank"}},
      {"a new row is filled",
       {"", "", "", "", ""},
       {"1", "22222222", "", "", ""},
       {"1", "22222222", "IBAN-22222222-1", "BIC-22222222", "Bank 22222222"}},
      {"nothing without a whole bank code",
       {"1", "11111111", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"1", "2222", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"},
       {"1", "2222", "IBAN-11111111-1", "BIC-11111111", "Bank 11111111"}},
  };
  for (const row& r : rows) EXPECT_EQ(derived_bank_row(r.before, r.now, directory), r.after) << r.what;

  // An empty text means no disagreement. Account 532013000 matches 0532013000 because leading
  // zeros don't count, empty fields contradict nothing, and a foreign IBAN isn't compared.
  const struct {
    bank_row row;
    const char* told;
  } checks[] = {
      {{"532013000", "37040044", "DE89370400440532013000", "", ""}, ""},
      {{"", "", "DE89370400440532013000", "", ""}, ""},
      {{"532013000", "37040044", "AT611904300234573201", "", ""}, ""},
      {{"532013000", "10000000", "DE89370400440532013000", "", ""},
       "IBAN und Bankverbindung passen nicht zusammen: Die IBAN DE89370400440532013000 passt nicht zur Bankleitzahl "
       "10000000 (sie enthält die Bankleitzahl 37040044). Bitte prüfen Sie IBAN, Bankleitzahl und Konto."},
      {{"1", "10000000", "DE89370400440532013000", "", ""},
       "IBAN und Bankverbindung passen nicht zusammen: Die IBAN DE89370400440532013000 passt nicht zur Bankleitzahl "
       "10000000 (sie enthält die Bankleitzahl 37040044) und nicht zum Konto 1 (sie enthält das Konto 0532013000). "
       "Bitte prüfen Sie IBAN, Bankleitzahl und Konto."},
  };
  for (const auto& c : checks) EXPECT_EQ(iban_disagreement(c.row), c.told) << c.row.iban << " " << c.row.blz;
}

// No caption means that no letter is offered. Kinds 1, 3 and 14 offer theirs until the mandate is
// signed, kind 5 in either state.
TEST(PartyRules, MandateLetterCaption) {
  struct row {
    int art;
    bool signed_mandate;
    std::optional<std::string> caption;
  };
  const row rows[] = {
      {3, false, "Mandatserteil."}, {3, true, std::nullopt},        {1, false, "Mandatserteil."},
      {14, false, "Mandatserteil."}, {5, false, "Umst.mitteilung"}, {5, true, "Umst.mitteilung"},
      {6, false, std::nullopt},      {2, false, std::nullopt},      {0, false, std::nullopt},
      {12, false, std::nullopt},
  };
  for (const row& r : rows) EXPECT_EQ(mandate_letter_caption(r.art, r.signed_mandate), r.caption) << r.art;
}

TEST(PartyRules, HeaderSectionsFillTheHeaderInProportion) {
  // The third argument is taken off the total first: 417 - 17 = 400 equals the sum of the
  // sections, so they stay as they are.
  EXPECT_EQ(scaled_sections({100, 100, 200}, 417, 17), (std::vector<int>{100, 100, 200}));
  // Halved, the last section takes what the rounding left.
  EXPECT_EQ(scaled_sections({100, 100, 100}, 217, 17), (std::vector<int>{66, 66, 68}));
  // Widths that add up to zero give no ratio, so the last section gets all 83. If the deduction
  // exceeds the total, the width is held at 0 instead of going negative.
  EXPECT_EQ(scaled_sections({0, 0}, 100, 17), (std::vector<int>{0, 83}));
  EXPECT_EQ(scaled_sections({50}, 10, 17), (std::vector<int>{0}));
  EXPECT_TRUE(scaled_sections({}, 100, 17).empty());
}

}  // namespace
