#pragma once
// The fixture of the delivery documents' tests: the document company with
// the delivery note's words, text blocks and delivery addresses, and the
// form opened as the sales page opens it.

#include <filesystem>
#include <string>
#include <vector>

#include "app/report/testing/MailSink.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/K1_.h"
#include "app/sales/Lieferauswahl.h"
#include "app/sales/tests/N1Test.h"
#include "platform/rtl/Format.h"

namespace sales_test {

struct delivery_company {
  // An article of which 4 pieces are on stock.
  static constexpr const char* kArtikelVier = "4720*0000*0000";
  static constexpr const char* kEroeffnung = "Eröffnung Lieferschein";
  static constexpr const char* kSchluss = "Schluss Lieferschein";
  static constexpr const char* kAnlage = "Anlage Lieferschein";
  static constexpr int kEroeffnungNr = 911, kSchlussNr = 912, kAnlageNr = 913;
  // Every column and the back orders; no stamp.
  static constexpr int kAlleSpalten = 1 | 2 | 4 | 8 | 16 | 512 | 2048;

  static void seed(TC1& c1) {
    document_company::seed(c1);
    const std::pair<int, const char*> words[] = {
        {5, "weiter auf Seite"}, {7, "Rücksendeschein"}, {8, "Lieferschein"}, {9, "Pos."},
        {10, "Artikel"},         {11, "Menge"},          {12, "Einheit"},     {13, "Bezeichnung"},
        {14, "Einzelpreis"},     {15, "Gesamtpreis"},    {16, "Rücksendung"}, {18, "Lieferantennr."},
        {19, "Bestellnr."},      {20, "Referenz"},       {21, "keine"},       {22, "Grund"},
        {23, "Kundennr."},       {24, "Bestellnr."},     {25, "Bestellung vom"}, {26, "Nachlieferung"}};
    for (const auto& [n, text] : words) document_company::word(c1, 3, n, text);
    document_company::word(c1, 1, 6, "Seite");
    document_company::text_block(c1, kEroeffnung, kEroeffnungNr, 7, "ANREDE\r\nwir liefern Ihnen BESTELLUNG:");
    document_company::text_block(c1, kSchluss, kSchlussNr, 8, "Mit freundlichen Grüßen\r\nEIGENERNAME");
    document_company::text_block(c1, kAnlage, kAnlageNr, 9, "Bedingungen zu LIEFERUNG.");
    document_company::text_block(c1, "ZR45V2(08)", 914, 0, "ANREDE\r\nanbei LIEFERUNG als ANHANG.\r\nABSENDER");
    c1.setStandard(TK1::kArtLieferung, kEroeffnungNr, kSchlussNr, kAnlageNr, kAlleSpalten, 3, 1, 0);
    rules::testing::add_stock(c1, kArtikelVier, 4);
  }

  // A delivery address that differs from the customer's.
  static void deliver_to(TC1& c1, int vg) {
    c1.VK.Locate("Nr", TVariant(vg), {});
    c1.VK.Edit();
    const std::pair<const char*, const char*> address[] = {
        {"LName1", "Lager Meier"}, {"LName2", "Tor 3"}, {"LStrasse", "Ringstr. 9"}, {"LPlzOrt", "89000 Neu-Ulm"}};
    for (const auto& [field, value] : address) c1.VK.FieldByName(field).SetAsString(value);
    c1.VK.Post();
  }
};

template <class Suite, class Form = TK1, int kVerwendung = 7>
class k1_test : public n1_test<Suite, Form, kVerwendung> {
 protected:
  using n1_test<Suite, Form, kVerwendung>::c1;

  double stock(const std::string& artikel) { return rules::testing::stock(c1(), artikel, "Bestand"); }
  double aktanzahl(int vg, const std::string& artikel) {
    return this->field("SELECT aktanzahl FROM vkpos WHERE (nr=" + IntToStr(vg) + ")AND(artikel='" + artikel + "')");
  }
  std::string delivered(int vg, const std::string& artikel) {
    return rules::testing::tracking(c1(), vg, 1, artikel, "Lieferung");
  }
  // The note as a PDF (kept under the artefacts as name) read back by
  // pdftotext -layout.
  std::string printed(TK1& form, const std::string& name) {
    form.RW.Destination = dFile;
    form.printlieferschein();
    form.RW.Destination = dPreview;
    const std::filesystem::path kept = std::filesystem::path(ZR_ARTEFACTS) / name;
    std::filesystem::create_directories(kept.parent_path());
    std::filesystem::copy_file(form.myfilename, kept, std::filesystem::copy_options::overwrite_existing);
    return report_test::run("pdftotext -layout '" + kept.string() + "' -");
  }
  // The quantity printed in the row of the article: the word before its
  // designation; "" when no row names it.
  static std::string quantity_in(const std::string& text, const std::string& artikel) {
    for (const std::string& line : report_test::lines_of(text)) {
      const size_t at = line.find("Artikel " + artikel);
      if (at == std::string::npos) continue;
      std::string before = line.substr(0, at);
      while (!before.empty() && before.back() == ' ') before.pop_back();
      return before.substr(before.find_last_of(' ') + 1);
    }
    return std::string();
  }
  // The part of the printed text below the back-order heading, or above it.
  static std::string below_backorders(const std::string& text) {
    const size_t at = text.find("Nachlieferung:");
    return at == std::string::npos ? std::string() : text.substr(at);
  }
  static std::string above_backorders(const std::string& text) { return text.substr(0, text.find("Nachlieferung:")); }
};

}  // namespace sales_test
