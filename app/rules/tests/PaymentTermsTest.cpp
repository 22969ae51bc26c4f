// Payment methods and the terms text of sales invoices: variables, due
// date, offsetting phrases, the earliest debit date, the preferred debit
// method.

#include <optional>

#include "app/data/D1_.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

// The two customers differ in their mandate: the seed gives the first one that counts as valid and
// the second one that does not. Each operation number below is seeded with one customer and one
// payment method, so a test picks its situation by the number alone.
constexpr int customer_with_mandate = 100, customer_without_mandate = 101;
constexpr int invoice_op = 1, sepa_op = 2, sepa_op_no_mandate = 3, missing_method_op = 4;

class PaymentTerms : public company_suite<PaymentTerms> {
 public:
  // Bank connections come before mandates because mandate() takes the number that
  // bank_connection() returns. The numbers handed back by add_payment_method() are kept for the
  // tests, which compare results against them.
  static void seed(TC1& c1) {
    // Counted from 1 March 2026, the first discount ends on 9 March (8 days), the second on 11
    // March (10 days) and the net term on 15 March (14 days). The rates are fractions: 0.015 shows
    // as "1,5%".
    method_ = add_payment_method(c1, {.name = "14 Tage",
                                      .frist = 14,
                                      .skonto1 = 0.02,
                                      .skonto2 = 0.015,
                                      .skontofrist1 = 8,
                                      .skontofrist2 = 10,
                                      .text = "Zahlbar in 14 Tagen.",
                                      .text2 = "Einkauf 1",
                                      .t2_2 = "Purchase 2"});
    // Carries both debit flags, so a search for an ordinary debit method has to exclude it
    // explicitly.
    wm_ = add_payment_method(c1, {.name = "Lastschrift WM", .einzug = true, .einzugwm = true});
    debit_ = add_payment_method(c1, {.name = "Lastschrift", .einzug = true});
    sepa_ = add_payment_method(c1, {.name = "SEPA-Lastschrift", .einzug = true});
    party(c1, customer_with_mandate, 1, "Holz GmbH");
    party(c1, customer_without_mandate, 1, "Ohne Mandat");
    const int with = bank_connection(c1, customer_with_mandate,
                                     {"37040044", "532013000", "DE89370400440532013000", "COBADEFFXXX", true});
    // The dash, slash and space in the reference are there to be dropped: MANDAT is expected as
    // "AB123x".
    mandate_ = mandate(c1, with, 4, "AB-12/3 x", EncodeDate(2025, 6, 1));
    const int without = bank_connection(c1, customer_without_mandate,
                                        {"37040044", "111", "DE02370400440000000111", "COBADEFFXXX", true});
    mandate(c1, without, 2, "ERLEDIGT", EncodeDate(2025, 6, 1));
    sales_operation(c1, invoice_op, customer_without_mandate, method_);
    sales_operation(c1, sepa_op, customer_with_mandate, sepa_);
    sales_operation(c1, sepa_op_no_mandate, customer_without_mandate, sepa_);
    // No payment method is seeded under 999, so this operation points to a method that does not
    // exist.
    sales_operation(c1, missing_method_op, customer_with_mandate, 999);
    // Phrases 1 and 2 form the notice of a full offset on an outgoing invoice, 1 and 5 that of the
    // other direction. A partial offset puts the amount before phrase 2 or 6, and phrase 3 found
    // in the text gives way to phrase 4.
    for (const auto& [sub, text] : {std::pair{1, "Verrechnet"}, {2, "wurden verrechnet"}, {3, "zahlen Sie"},
                                    {4, "zahlen Sie den Rest"}, {5, "Gutschrift"}, {6, "wurden gutgeschrieben"}})
      language_text(c1, 5, sub, text);
    // This value is what the variable GLID is expected to become, with or without a valid mandate.
    c1.seteinstellung(175, 0, "DE98ZZZ09999999999", "");
  }

 protected:
  // Static, because seed() has no fixture object and googletest builds a new one for each test.
  static inline int method_ = 0, wm_ = 0, debit_ = 0, sepa_ = 0, mandate_ = 0;
};

// The due date moves to 15 March just where FRIST or FRISTDAT is replaced. SFRIST2 and SFRIST2DAT
// contain the same letters but must not count, so the SKONTO2 case stays at 1 March. A full offset
// replaces the whole text, and the due date stays at the invoice date even though the text had
// FRISTDAT.
TEST_F(PaymentTerms, InvoiceVariablesAndDueDate) {
  const TDateTime march1 = EncodeDate(2026, 3, 1);
  const TDateTime march15 = EncodeDate(2026, 3, 15);
  // Formatted by formfloat for the invoice date, so the cases check which amount goes where, not
  // how an amount is written. An offset of 30 on 100 leaves 70 for BETRAG.
  const std::string amount30 = formfloat(30, march1), amount70 = formfloat(70, march1);
  const struct {
    const char* text;
    double rbetrag, verrechnung;
    bool ausgang;
    std::string expected;
    TDateTime fae;
  } cases[] = {
      {"Zahlbar bis FRISTDAT", 100, 0, true, "Zahlbar bis 15.03.2026", march15},
      {"Zahlbar in FRIST Tagen", 100, 0, true, "Zahlbar in 14 Tagen", march15},
      {"SKONTO1 bis SFRIST1DAT (SFRIST1 Tage), FRIST netto", 100, 0, true,
       "2% bis 09.03.2026 (8 Tage), 14 netto", march15},
      {"SKONTO2 bis SFRIST2DAT (SFRIST2 Tage)", 100, 0, true, "1,5% bis 11.03.2026 (10 Tage)", march1},
      {"Ohne Variablen.", 100, 0, true, "Ohne Variablen.", march1},
      {"Betrag BETRAG", 100, 0, true, "Betrag " + formfloat(100, march1), march1},
      // An offset up to 0.09 puts no phrase in front, but is still taken off.
      {"Betrag BETRAG", 100, 0.05, true, "Betrag " + formfloat(99.95, march1), march1},
      {"Betrag BETRAG bis FRISTDAT", 100, 100, true, "Verrechnet wurden verrechnet. ", march1},
      {"Betrag BETRAG", 100, 100, false, "Verrechnet Gutschrift. ", march1},
      {"Bitte zahlen Sie BETRAG.", 100, 30, true,
       amount30 + " wurden verrechnet. Bitte zahlen Sie den Rest " + amount70 + ".", march1},
      {"BETRAG", 100, 30, false, amount30 + " wurden gutgeschrieben. " + amount70, march1},
  };
  for (const auto& c : cases) {
    // Starts at 0 in each round, so a call that failed to set the due date could not pass with the
    // value of the case before.
    TDateTime fae = 0;
    EXPECT_EQ(c1().VKZWFillIn(c.ausgang, c.text, invoice_op, march1, c.rbetrag, fae, c.verrechnung, 0), c.expected)
        << c.text << " / " << c.verrechnung;
    EXPECT_EQ(fae, c.fae) << c.text;
  }
  TDateTime fae = 0;
  // Without a payment method the variables stay in the text and the due date is the invoice date.
  EXPECT_EQ(c1().VKZWFillIn(true, "FRISTDAT", missing_method_op, march1, 10, fae, 0, 0), "FRISTDAT");
  EXPECT_EQ(fae, march1);
  // Operation 777 is not seeded. fae may still hold 1 March from the call above, so the text alone
  // is checked.
  EXPECT_EQ(c1().VKZWFillIn(true, "FRISTDAT", 777, march1, 10, fae, 0, 0), "FRISTDAT");
}

TEST_F(PaymentTerms, MandateVariablesAndEarliestDebitDate) {
  // The fixture's clock stands on Monday 2 March 2026, 10:00.
  const TDateTime today = EncodeDate(2026, 3, 2);
  // The bars make an empty variable visible as two bars in a row. MANDAT is also the beginning of
  // MANDATDATUM: replacing the shorter one first would turn the longer one into "AB123xDATUM".
  const std::string text = "SEPADATUM|MANDAT|MANDATDATUM|GLID|KUNDEIBAN|KUNDEBIC|KUNDEKONTO|KUNDEBLZ|KUNDEBANK";
  const std::string bank_part = "|DE89370400440532013000|COBADEFFXXX|532013000|37040044|Commerzbank";
  // At 10:00 kind 4 gives Thursday 5 March, at 16:00 one day more. Kinds 1 and 5 give 10 March,
  // which is six working days on, because 7 and 8 March are a weekend.
  const struct {
    int art, hour;
    std::optional<std::string> debit_date;  // none: the variable stays
  } cases[] = {
      {4, 10, "05.03.2026"}, {4, 16, "06.03.2026"}, {1, 10, "10.03.2026"},
      {5, 10, "10.03.2026"}, {13, 10, "04.03.2026"}, {14, 16, "05.03.2026"},
  };
  for (const auto& c : cases) {
    // Stops the test if the mandate is not found; the edit below would otherwise change whatever
    // record is current.
    ASSERT_TRUE(c1().KMANDATE.Locate("MNr", TVariant(mandate_), {}));
    c1().KMANDATE.Edit();
    c1().KMANDATE.FieldByName("Art").SetAsInteger(c.art);
    c1().KMANDATE.Post();
    // The date passed to VKZWFillIn has no time of day, so the hour can reach it through the clock
    // alone. A day is 1.0, so 16:00 adds 16 / 24.
    rtl::scoped_clock clock(today + c.hour / 24.0);
    TDateTime fae = 0;
    EXPECT_EQ(c1().VKZWFillIn(true, text, sepa_op, today, 50, fae, 0, 0),
              *c.debit_date + "|AB123x|01.06.2025|DE98ZZZ09999999999" + bank_part)
        << c.art << " at " << c.hour;
  }
  // An expired mandate is no valid one: the debit date stays, and the IBAN
  // and BIC that need a mandate are empty.
  TDateTime fae = 0;
  // Account number, bank code and bank name do not depend on the mandate and are still filled in.
  EXPECT_EQ(c1().VKZWFillIn(true, text, sepa_op_no_mandate, today, 50, fae, 0, 0),
            "SEPADATUM|||DE98ZZZ09999999999|||111|37040044|Commerzbank");
}

TEST_F(PaymentTerms, TermsTextByLanguage) {
  // Language 1 gives text, 11 gives text2 and 12 gives t2_2. The other languages tried and an
  // unknown method give a single space, not an empty string.
  const struct {
    int za, spr;
    const char* expected;
  } cases[] = {
      {method_, 1, "Zahlbar in 14 Tagen."}, {method_, 11, "Einkauf 1"}, {method_, 12, "Purchase 2"},
      {method_, 2, " "},                     {method_, 6, " "},          {method_, 0, " "},
      {999, 1, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(c1().getZATextInhalt(c.za, c.spr), c.expected) << c.za << "/" << c.spr;
}

TEST_F(PaymentTerms, MethodsByKind) {
  // The reference file brings 1 "Sofort" (cash) and 2 paid on invoice.
  EXPECT_EQ(c1().VKgetZAre(), 2);
  EXPECT_EQ(c1().getfirstzahlungsart(), 2);
  EXPECT_EQ(c1().VKgetZAezwm(), wm_);
  EXPECT_EQ(c1().getfirstversandart(), 1);
  // The preferred name counts if it belongs to an ordinary debit method. An empty or unknown name,
  // or that of the WM method, leads back to debit_.
  const struct {
    const char* preferred;
    int expected;
  } cases[] = {{"", debit_}, {"SEPA-Lastschrift", sepa_}, {"Gibt es nicht", debit_}, {"Lastschrift WM", debit_}};
  for (const auto& c : cases) {
    c1().seteinstellung(178, 0, c.preferred, "");
    EXPECT_EQ(c1().VKgetZAez(), c.expected) << c.preferred;
  }
  bool ezwm, scheck, kk, ez, bar, pnn, nn;
  c1().VKgetzaparams(wm_, ezwm, scheck, kk, ez, bar, pnn, nn);
  // A WM method reports both debit flags, so a caller testing ez alone also catches it.
  EXPECT_TRUE(ezwm && ez);
  EXPECT_FALSE(scheck || kk || bar || pnn || nn);
  c1().VKgetzaparams(1, ezwm, scheck, kk, ez, bar, pnn, nn);
  EXPECT_TRUE(bar);
  EXPECT_FALSE(ezwm || ez);
  // All flags start as true, so the check below fails if the call leaves one untouched for an
  // unknown method.
  ezwm = scheck = kk = ez = bar = pnn = nn = true;
  c1().VKgetzaparams(999, ezwm, scheck, kk, ez, bar, pnn, nn);
  EXPECT_FALSE(ezwm || scheck || kk || ez || bar || pnn || nn);
}

}  // namespace
