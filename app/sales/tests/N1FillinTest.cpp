// The text variables of the invoice: order, first or every occurrence,
// the leading blank, what an empty order field becomes.

#include "app/mainwindow/A1_.h"
#include "app/sales/tests/N1Test.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

class N1Fillin : public n1_test<N1Fillin> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    document_company::add_operation(c1, 301, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 301, document_company::kArtikelA, 1, 10);
  }

 protected:
  // Writes all three order fields to the current VK row, so the form must already be open on the
  // operation. Nothing from the preceding case survives, since empty values are written too.
  void order(const std::string& nummer, TDateTime datum, const std::string& besteller) {
    module_->VK.Edit();
    module_->VK.FieldByName("BestNummer").SetAsString(nummer);
    // A date of 0 stands for no date here. Clear stores null, whereas assigning 0 would store a
    // real day, 30 December 1899.
    if (datum > 0)
      module_->VK.FieldByName("BestDatum").SetAsDateTime(datum);
    else
      module_->VK.FieldByName("BestDatum").Clear();
    module_->VK.FieldByName("Besteller").SetAsString(besteller);
    module_->VK.Post();
  }
};

TEST_F(N1Fillin, VariablesAreReplacedByTheRule) {
  TN1& form = open(301);
  const std::string heute = DateToStr(DateOf(data::testing::fixture_now()));
  module_->VKRECH.FieldByName("Datum").SetAsDateTime(DateOf(data::testing::fixture_now()));
  const TDateTime bestellt = EncodeDate(2026, 2, 20);
  struct Case {
    std::string nummer;
    TDateTime datum;
    std::string besteller;
    int kunde;
    std::string text, expected;
  };
  // The file name without its folder is what ANHANG becomes.
  const std::string datei = form.myFilename.substr(form.myFilename.find_last_of('/') + 1);
  // Drops nine characters in front and four at the end, 9 + 4 = 13; a name of 20 characters leaves
  // 7.
  const std::string rechnung = datei.substr(9, datei.size() - 13);
  // The cases pin down differences that are easy to lose. BESTELLNR is replaced once and only
  // after a blank, so it stays at the start of a line. DATUM and EIGENERNAME are replaced
  // everywhere. An empty BESTELLUNG takes its leading blank along, an empty BESTELLNR leaves it.
  // BESTELLDATUM must be handled before DATUM, which it contains.
  const Case cases[] = {
      {"A-17", bestellt, "", 0, "Ihre BESTELLNR und BESTELLNR", "Ihre Nr.A-17 und BESTELLNR"},
      {"A-17", bestellt, "", 0, "BESTELLNR\r\nBESTELLNR x", "BESTELLNR\r\nBESTELLNR x"},
      {"", 0, "", 0, "Ihre BESTELLNR.", "Ihre ."},
      {"", bestellt, "", 0, "am BESTELLDATUM", "am 20.02.2026"},
      {"", 0, "", 0, "am BESTELLDATUM!", "am !"},
      {"A-17", bestellt, "", 0, "zu Ihrer BESTELLUNG.", "zu Ihrer Nr. A-17 vom 20.02.2026."},
      {"A-17", 0, "", 0, "zu Ihrer BESTELLUNG.", "zu Ihrer Nr. A-17."},
      {"", bestellt, "", 0, "zu Ihrer BESTELLUNG.", "zu Ihrer vom 20.02.2026."},
      {"", 0, "", 0, "zu Ihrer BESTELLUNG.", "zu Ihrer."},
      {"", 0, "Herr Kunz", 0, "von BESTELLER", "von (Herr Kunz)"},
      {"", 0, "", 0, "DATUM, DATUM", heute + ", " + heute},
      {"", 0, "", 0, "ANREDE ANREDE", "Sehr geehrte Damen und Herren, ANREDE"},
      {"", 0, "", document_company::kKundeMitMail, "ANREDE", "Sehr geehrte Frau Meier,"},
      {"", 0, "", 0, "EIGENERNAME/EIGENERNAME", "Muster/Muster"},
      {"", 0, "", 0, "RECHNUNG in ANHANG", "Rechnung Nr. " + rechnung + " in " + datei},
      {"", 0, "", 0, "Serie GEGENSTAND", "Serie "},
      {"", 0, "", 0, "ABSENDER ABSENDER", "Muster Handel GmbH Abt. Versand\r\nHauptstraße 1\r\n79098 Freiburg\r\n0761 1234\r\n ABSENDER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    order(c.nummer, c.datum, c.besteller);
    // Customer 0 gets the general salutation; a real number gets the contact's name.
    EXPECT_EQ(form.fillin(c.kunde, c.text), c.expected);
  }
  // Checks the cut above: what follows the first hyphen must be the operation number.
  EXPECT_EQ(rechnung.substr(rechnung.find('-') + 1), IntToStr(301));
}

}  // namespace
}  // namespace sales_test
