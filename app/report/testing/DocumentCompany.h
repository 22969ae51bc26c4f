#pragma once
// The company the document tests print from, seeded once per suite on the
// fixture company: the company's own data and mail settings, two VAT
// rates, the language words of the documents, customers with and without
// e-mail, stock articles (one nearly out of stock), text blocks with
// variables, payment methods of every kind, and the letterhead and stamp
// pictures.

#include <string>

#include "app/data/testing/CompanyFixture.h"
#include "app/report/testing/ReportTest.h"

class TC1;

namespace report_test {

struct document_company {
  // Customers: with e-mail (salutation "Frau"), without e-mail.
  static constexpr int kKundeMitMail = 12;
  static constexpr int kKundeOhneMail = 13;
  static constexpr const char* kMailKunde = "einkauf@meier.example";
  // Articles (master, then the two variant parts): plenty on stock, a
  // second one, one with a single piece, one with a long description.
  static constexpr const char* kArtikelA = "4711*0000*0000";
  static constexpr const char* kArtikelB = "4712*0000*0000";
  static constexpr const char* kArtikelKnapp = "4713*0000*0000";
  static constexpr const char* kArtikelLang = "4714*0000*0000";
  static constexpr double kBestand = 100;
  // Text blocks: opening, closing, attachment, and the mail text.
  static constexpr const char* kEroeffnung = "Eröffnung Rechnung";
  static constexpr const char* kSchluss = "Schluss Rechnung";
  static constexpr const char* kAnlage = "Anlage Rechnung";
  static constexpr int kEroeffnungNr = 901, kSchlussNr = 902, kAnlageNr = 903;

  // Fills the company. Payment methods get the numbers below.
  static void seed(TC1& c1);
  static int kZahlungRechnung, kZahlungBar, kZahlungScheck, kZahlungEinzug, kZahlungKarte;

  // A sales operation of customer kunde with payment method za; positions
  // are added by add_position.
  static void add_operation(TC1& c1, int nr, int kunde, int za);
  // A position with its VAT code (1 main rate, 2 reduced) and group title.
  static int add_position(TC1& c1, int vg, const std::string& artikel, double anzahl, double epreis, int steuer = 1,
                          int uposnr = 1, const std::string& upos = "");
  // A receipt of kunde whose overpayment is left; its number.
  static int add_overpayment(TC1& c1, int kunde, double ueberzahlung);
  static void set(TC1& c1, int number, const std::string& value);
  // A text block of that name (rewritten when it exists) for one usage
  // (0: none), its text in the first language.
  static void text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text);
  // A document word (SPRACHE Art/Unterart) in the first language.
  static void word(TC1& c1, int art, int unterart, const std::string& text);
};

// The fixture of a document form's tests: one seeded company per suite,
// the report test's application, scripted dialogs and recording.
template <class Suite>
class document_test : public data::testing::shared_company<Suite, ReportTest> {
 protected:
  static TC1& c1() { return document_test::company_->c1(); }
};

}  // namespace report_test
