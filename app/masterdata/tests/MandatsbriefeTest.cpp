// The two mandate letters printed from the customer form's mandate area:
// what the button's caption prints, where the recording puts the lines
// that matter, and the footer by the company's IBANs.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/masterdata/Mandatsbriefe.h"
#include "app/masterdata/tests/Briefe.h"
#include "platform/rtl/DateTime.h"

namespace masterdata_test {
namespace {

namespace fs = std::filesystem;

// Joins the seeded rows: it is Nr in KK and KADR but Ktonr in KBK, and print_letter opens the form
// with it.
constexpr int kKunde = 20;
constexpr const char* kIban = "DE89370400440532013000";
// Well below the 0.4 between two footer lines, so a line printed one row off can't pass.
constexpr double kToleranz = 0.05;

class Mandatsbriefe : public letter_test<Mandatsbriefe> {
 public:
  // The numbered settings are written after the base seed so that they win over its values. 175 is
  // printed as the creditor identifier; 17 and 18 are the second bank's name and BIC in the notice
  // footer.
  static void seed(TC1& c1) {
    document_company::seed(c1);
    document_company::set(c1, 92, "FALSE");
    document_company::set(c1, 175, "DE98ZZZ09999999999");
    document_company::set(c1, 17, "Bank Zwei");
    document_company::set(c1, 18, "BYLADEM1001");
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kKunde);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Lindner Technik");
    c1.KK.Post();
    c1.KADR.Append();
    c1.KADR.FieldByName("Nr").SetAsInteger(kKunde);
    c1.KADR.FieldByName("Art").SetAsInteger(0);
    c1.KADR.FieldByName("Strasse").SetAsString("Mühlweg 3");
    c1.KADR.FieldByName("IntPlz").SetAsString("72070");
    c1.KADR.FieldByName("Ort").SetAsString("Tübingen");
    c1.KADR.Post();
    c1.KBK.Append();
    c1.KBK.FieldByName("Ktonr").SetAsInteger(kKunde);
    c1.KBK.FieldByName("IBAN").SetAsString(kIban);
    c1.KBK.FieldByName("BIC").SetAsString("COBADEFFXXX");
    c1.KBK.FieldByName("Bankname").SetAsString("Commerzbank");
    c1.KBK.Post();
  }

 protected:
  // A new mandate of the kind, reference and signing state, then the
  // letter its button offers printed; the button's caption.
  std::string print_letter(int art, const std::string& referenz, bool unterschrieben) {
    // The clicks and table changes take effect in the form only after settle, so each step waits
    // before the next relies on it.
    TKundenLieferanten& form = open(kKunde);
    form.PageControl1.setCurrentIndex(1);
    ui::test::settle();
    form.BitBtn9.click();
    ui::test::settle();
    // BitBtn9 has just added the mandate, so Edit changes that current record.
    TVDRTable& mandate = b1_->KMANDATE;
    mandate.Edit();
    mandate.FieldByName("Art").SetAsInteger(art);
    mandate.FieldByName("Mandat").SetAsString(referenz);
    // Left unset for an unsigned mandate; otherwise 30 days before the fixture's date.
    if (unterschrieben) mandate.FieldByName("SignDate").SetAsDateTime(data::testing::fixture_now() - 30);
    mandate.Post();
    ui::test::settle();
    // The button's visibility depends on the kind and signing state just posted. An empty result
    // tells the caller that no letter is offered, and nothing is printed.
    if (!form.BitBtn10.isVisible()) return {};
    const fs::path pdf = dir_.path().toStdString() + "/mandat-" + std::to_string(art) + ".pdf";
    // The printer has to be redirected before the click, since the click prints at once.
    report_test::printer_to_pdf(pdf.string(), 300);
    form.BitBtn10.click();
    ui::test::settle();
    // A cancelled dialog writes no file, so nothing is kept and recording_ stays null, which the
    // last test relies on.
    if (fs::exists(pdf)) keep(pdf);
    return form.BitBtn10.text().toStdString();
  }
  // Each run ends with a line break, so a phrase is found only if it lies within a single run.
  std::string all_text() const {
    std::string text;
    for (const run& r : runs()) text += r.text + "\n";
    return text;
  }
  // Positions are given without the page offset of 1: x 1.5, y 11.7 is looked for at 2.5, 12.7. A
  // missing text ends only this helper, and the calling test goes on with its other checks.
  static void expect_at(const std::vector<run>& all, const std::string& text, double x, double y) {
    SCOPED_TRACE(text);
    const run* r = find(all, text);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->x, 1 + x, kToleranz);
    EXPECT_NEAR(r->y, 1 + y, kToleranz);
  }
};

// With an empty reference the letter prints a fixed notice in its place, at the same position
// where a real reference would stand.
TEST_F(Mandatsbriefe, AMandateWithoutReferenceSaysItFollowsSeparately) {
  ASSERT_EQ(print_letter(3, "", false), "Mandatserteil.");
  ASSERT_NE(recording_, nullptr);
  const std::vector<run> all = runs();
  expect_at(all, "Mandatsreferenz WIRD SEPARAT MITGETEILT", 1.5, 11.7);
  expect_at(all, "Gläubiger-Identifikationsnummer DE98ZZZ09999999999", 1.5, 11.2);
  expect_at(all, "SEPA-Lastschriftmandat", 1.5, 12.7);
  expect_at(all, "Lindner Technik", 1.5, 0);
  // The company is the addressee, the party's town and tomorrow sign it.
  expect_at(all, "Muster Handel GmbH", 1.5, 4.7);
  expect_at(all, "79098 Freiburg", 1.5, 5.9);
  const std::string morgen = DateToStr(data::testing::fixture_now() + 1);
  const run* ort = find(all, "Tübingen, den " + morgen);
  ASSERT_NE(ort, nullptr);
  const run* linie = find(all, ". . . . . . . . . . . . . . . . . . . . . . . . . . . .");
  ASSERT_NE(linie, nullptr);
  // This x is absolute, without the offset that expect_at adds. The dotted line must share the
  // height of the town and date, as both form one signature row.
  EXPECT_NEAR(linie->x, 12, kToleranz);
  EXPECT_NEAR(linie->y, ort->y, kToleranz);
  const std::string text = all_text();
  EXPECT_NE(text.find("Ich ermächtige/ Wir ermächtigen Muster, Zahlungen"), std::string::npos) << text;
  EXPECT_NE(text.find("IBAN " + std::string(kIban)), std::string::npos);
  EXPECT_NE(text.find("Commerzbank, BIC COBADEFFXXX"), std::string::npos);
  EXPECT_EQ(text.find("EIGENERNAME"), std::string::npos);
}

// Two choices are crossed: kinds 1 and 11 authorise a single payment and 13 repeated ones, while
// 11 and 13 use the company mandate's title and note.
TEST_F(Mandatsbriefe, TheAuthorisationFollowsTheKind) {
  struct row {
    int art;
    const char* title;
    const char* first;
    const char* hinweis;
  };
  const row rows[] = {
      {1, "SEPA-Lastschriftmandat", "einmalig eine Zahlung", "Hinweis: Ich kann innerhalb"},
      {13, "SEPA-Firmenlastschriftmandat", "Zahlungen von meinem/", "Hinweis: Dieses Lastschriftmandat"},
      {11, "SEPA-Firmenlastschriftmandat", "einmalig eine Zahlung", "Hinweis: Dieses Lastschriftmandat"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.art);
    ASSERT_EQ(print_letter(r.art, "R" + std::to_string(r.art), false), "Mandatserteil.");
    const std::vector<run> all = runs();
    expect_at(all, r.title, 1.5, 12.7);
    expect_at(all, "Mandatsreferenz R" + std::to_string(r.art), 1.5, 11.7);
    // Joined with blanks instead of line breaks, so a phrase that wraps from one run to the next
    // is still found.
    std::string text;
    for (const run& x : all) text += x.text + " ";
    EXPECT_NE(text.find(r.first), std::string::npos);
    EXPECT_NE(text.find(r.hinweis), std::string::npos);
    // Closes this round's letter before the next one is printed. The framework calls TearDown once
    // more at the end, so it has to bear being repeated.
    TearDown();
  }
  // A kind without an authorisation gives an empty text, not an error.
  EXPECT_EQ(masterdata::ermaechtigung(6), "");
}

TEST_F(Mandatsbriefe, TheNoticeFooterNamesTheCompanyBanksWithAnIban) {
  struct row {
    const char* iban1;
    const char* iban2;
    const char* head;
    double y;
    std::vector<std::string> lines;
  };
  const std::string bank1 = "Sparkasse Freiburg IBAN DE12680501011234567890 BIC FRSPDE66XXX";
  const std::string bank2 = "Bank Zwei IBAN DE02120300000000202051 BIC BYLADEM1001";
  // Two banks start 0.3 higher and take the plural heading; without any IBAN the whole block is
  // dropped, heading included.
  const row rows[] = {
      {"", "DE02120300000000202051", "Bankverbindung", 26.4, {bank2}},
      {"DE12680501011234567890", "", "Bankverbindung", 26.4, {bank1}},
      {"DE12680501011234567890", "DE02120300000000202051", "Bankverbindungen", 26.1, {bank1, bank2}},
      {"", "", nullptr, 0, {}},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.iban1) + "/" + r.iban2);
    document_company::set(c1(), 14, r.iban1);
    document_company::set(c1(), 19, r.iban2);
    // Each letter a mandate of its own: a reference names one mandate.
    const std::string referenz = "M5X" + std::to_string(++n);
    ASSERT_EQ(print_letter(5, referenz, true), "Umst.mitteilung");
    const std::vector<run> all = runs();
    expect_at(all, "Gläubiger-Identifikationsnummer DE98ZZZ09999999999, Mandatsreferenz " + referenz, 1.5, 9.5);
    // Both headings are checked in every round, so find must compare the whole run: a prefix match
    // would find the singular inside "Bankverbindungen".
    for (const char* head : {"Bankverbindung", "Bankverbindungen"})
      EXPECT_EQ(find(all, head) != nullptr, r.head != nullptr && std::string(head) == r.head) << head;
    if (r.head) expect_at(all, r.head, 1.5, r.y);
    for (size_t i = 0; i < r.lines.size(); ++i) {
      const run* line = find(all, r.lines[i]);
      ASSERT_NE(line, nullptr) << r.lines[i];
      // The first bank stands level with the heading and each further one 0.4 lower: with two
      // banks, 27.1 and 27.5 on the page.
      EXPECT_NEAR(line->y, 1 + r.y + 0.4 * static_cast<double>(i), kToleranz);
    }
    const std::string text = all_text();
    // The customer's own IBAN appears in the body split into check digits, bank code and account,
    // unlike the unbroken company IBANs in the footer.
    EXPECT_NE(text.find("IBAN: DE89 37040044 0532013000."), std::string::npos) << text;
    TearDown();
  }
  // The last round leaves both IBAN settings empty, so the first bank is put back for whatever
  // uses the same data afterwards.
  document_company::set(c1(), 14, "DE12680501011234567890");
  document_company::set(c1(), 19, "");
}

TEST_F(Mandatsbriefe, ACancelledPrintDialogPrintsNothing) {
  // With this setting on, printing asks first. The answer, nullopt for cancel, must be lined up
  // before print_letter because the dialog opens within its click.
  document_company::set(c1(), 92, "TRUE");
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  print_letter(4, "R4", false);
  EXPECT_EQ(recording_, nullptr);
  dialogs_.verify();
  document_company::set(c1(), 92, "FALSE");
}

}  // namespace
}  // namespace masterdata_test
