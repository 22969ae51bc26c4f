// The confirmation mail's body: the deductions named, the invoice table,
// typed texts escaped, the variables replaced once.

#include <gtest/gtest.h>

#include <string>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/Bestaetigung.h"

namespace {

// Compares the confirmation's HTML with the complete expected text. payment() builds the same
// payment each time and varies only which deductions are set; the expected page is kopf, the
// wording of the deductions, then tabelle. bestaetigung_html() leaves the words ANREDE and
// ABSENDER standing, and fillin(), tested last with a customer from the database, replaces such
// words.
payments::bestaetigung payment(bool kursdiff, bool bankgebuehr, bool zinsen) {
  payments::bestaetigung b;
  b.gezahlt = "100,00";
  // Amounts and flags belong together by position. The amounts stay filled when their flag is off,
  // so a deduction named without its flag would show up in the comparison.
  b.abzuege = {"1,00", "0,00", "2,50", "3,00"};
  b.abzug_gesetzt = {kursdiff, false, bankgebuehr, zinsen};
  b.datum = "02.03.2026";
  b.waehrung = "€";
  b.rechnungen = {{"2001", "01.02.2026", "60,00", "60,00", "0,00", "0,00"}};
  b.ueberzahlung = "0,00";
  return b;
}

// Stops right after "und", because the wording of the deductions is inserted there.
const std::string kopf =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><head><meta http-equiv=\"Content-Type\" "
    "content=\"text/html; charset=UTF-8\"></head><body><p><font face=\"Arial, Helvetica, sans-serif\">ANREDE</font></p>"
    "<p><font face=\"Arial, Helvetica, sans-serif\">Ihre Zahlung in H&ouml;he von 100,00 &euro; wurde unserem Bankonto am "
    "02.03.2026 gutgeschrieben und";
// Starts with a blank, so it joins either kopf or the deductions. The row for the overpayment is
// expected even at 0,00, dated with the day of the payment.
const std::string tabelle =
    " wie folgt angerechnet:</font></p><table width=\"700\" border=\"1\"><font face=\"Arial, Helvetica, sans-serif\">"
    "<th width=\"115\" scope=\"col\"><div align=\"center\">Rechnung Nr.</div></th>"
    "<th width=\"115\" scope=\"col\"><div align=\"center\">Rechnungsdatum</div></th>"
    "<th width=\"94\" scope=\"col\"><div align=\"right\">Betrag</div></th>"
    "<th width=\"94\" scope=\"col\"><div align=\"right\">Bezahlt</div></th>"
    "<th width=\"94\" scope=\"col\"><div align=\"right\">Skonto</div></th>"
    "<th width=\"94\" scope=\"col\"><div align=\"right\">Noch offen</div></th>"
    "<tr><td><div align=\"center\">2001</div></td><td><div align=\"center\">01.02.2026</div></td>"
    "<td><div align=\"right\">60,00</div></td><td><div align=\"right\">60,00</div></td>"
    "<td><div align=\"right\">0,00</div></td><td><div align=\"right\">0,00</div></td></tr>"
    "<tr><td><div align=\"center\">&Uuml;berzahlung</div></td><td><div align=\"center\">02.03.2026</div></td>"
    "<td><div align=\"right\"></div></td><td><div align=\"right\">0,00</div></td>"
    "<td><div align=\"right\"></div></td><td><div align=\"right\"></div></td></tr>"
    "</font></table><p><font face=\"Arial, Helvetica, sans-serif\">Mit freundlichen Gr&uuml;&szlig;en</font></p>"
    "<p><font face=\"Arial, Helvetica, sans-serif\">ABSENDER</font></p></body></html>";

TEST(Confirmation, BankFeesAloneAreNamedWithoutSeparator) {
  EXPECT_EQ(payments::bestaetigung_html(payment(false, true, false)),
            kopf + " nach Abzug (- = Zurechnung) von 2,50 &euro; wegen Bankgeb&uuml;hren" + tabelle);
}

TEST(Confirmation, ExchangeDifferenceAndInterestAreJoinedByComma) {
  // Positions 0 and 3 are set, so 1,00 comes before 3,00 with one comma between them; the unset
  // 2,50 must not appear.
  EXPECT_EQ(payments::bestaetigung_html(payment(true, false, true)),
            kopf + " nach Abzug (- = Zurechnung) von 1,00 &euro; wegen Kursdifferenzen, 3,00 &euro; wegen Verzugszinsen" +
                tabelle);
  // With no deduction the whole phrase from "nach Abzug" on is missing, not just its amounts.
  EXPECT_EQ(payments::bestaetigung_html(payment(false, false, false)), kopf + tabelle);
}

TEST(Confirmation, TypedTextIsEscaped) {
  payments::bestaetigung b = payment(false, false, false);
  // The amount is a text and may hold markup. The page itself has no <b> tag, so a find can only
  // come from this value.
  b.gezahlt = "<b>100</b>";
  const std::string html = payments::bestaetigung_html(b);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;100&lt;/b&gt;"), std::string::npos);
}

TEST(Confirmation, TheSalutationIsEscapedAndReplacedOnce) {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(10001);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  // Both names carry an ampersand and angle brackets, so whichever the salutation uses, there is
  // something to escape.
  c1.KK.FieldByName("Name1").SetAsString("Müller & <Co>");
  c1.KK.FieldByName("Name2").SetAsString("Müller & <Co>");
  c1.KK.FieldByName("Anrede").SetAsInteger(3);
  c1.KK.Post();
  const std::string anrede = c1.getBriefAnrede(10001, 0);
  // Makes sure the raw salutation contains the brackets; otherwise the checks on the escaped text
  // would prove nothing.
  ASSERT_NE(anrede.find("<Co>"), std::string::npos) << anrede;
  const std::string out = payments::fillin(c1, 10001, "<html>ANREDE ANREDE EIGENERNAME EIGENERNAME", Date());
  EXPECT_EQ(out.find("<Co>"), std::string::npos) << out;
  EXPECT_NE(out.find("&lt;Co&gt;"), std::string::npos) << out;
  // The first ANREDE follows a tag directly, so the search with blanks on both sides can only find
  // the second.
  EXPECT_NE(out.find(" ANREDE "), std::string::npos) << "the second one stays: " << out;
  // EIGENERNAME differs from ANREDE: both of its places must be gone.
  EXPECT_EQ(out.find("EIGENERNAME"), std::string::npos) << out;
}

}  // namespace
