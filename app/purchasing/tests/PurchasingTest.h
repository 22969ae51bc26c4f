#pragma once
// The fixture of the purchasing forms' tests: the seeded document company
// with a supplier, its article terms, the purchase words and mail texts; a
// window data module per test; purchase operations written through the
// company module; and the forms opened as the purchase page opens them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/MainWindowPort.h"
#include "app/data/testing/FakePorts.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace purchasing_test {

using report_test::document_company;

struct purchase_company {
  static constexpr int kLieferant = 30;
  static constexpr const char* kMailLieferant = "verkauf@lieferant.example";
  // A supplier number that is not in the parties' table.
  static constexpr int kUnbekannt = 99;
  static constexpr int kAnlageNr = 951, kSchlussNr = 952;

  static void seed(TC1& c1) {
    document_company::seed(c1);
    TVDRTable& kk = c1.KK;
    kk.Append();
    kk.FieldByName("Nr").SetAsInteger(kLieferant);
    kk.FieldByName("Art").SetAsInteger(2);
    kk.FieldByName("Anrede").SetAsInteger(1);
    kk.FieldByName("Name1").SetAsString("Lieferant GmbH");
    kk.FieldByName("Email").SetAsString(kMailLieferant);
    kk.FieldByName("EigKundennummer").SetAsString("K-77");
    kk.Post();
    const std::pair<int, const char*> words[] = {
        {1, "Fortsetzung auf Seite"}, {2, "Seite"}, {3, "zur Bestellung"}, {4, "vom"}, {5, "Pos."},
        {6, "Best.-Nr."}, {7, "Artikel"}, {8, "Menge"}, {9, "Einheit"}, {10, "Bezeichnung"},
        {11, "Einzelpreis"}, {12, "Gesamtpreis"}, {13, "Bestellung"}, {14, "Besteller:"},
        {16, "Unsere Kundennr."}, {17, "Lieferantennr."}, {18, "Ihr Angebot vom"}, {19, "Gesamtsumme"},
        {20, "Netto"}, {21, "Versand"}, {22, "steuerfrei"}, {23, "USt"}, {24, "Umsatzsteuer"},
        {25, "Versandkosten"}, {26, "Bruttobetrag"}, {27, "Versand:"}, {28, "Ihr Einkauf"}};
    for (const auto& [n, text] : words) {
      c1.SPRACHE.Append();
      c1.SPRACHE.FieldByName("Art").SetAsInteger(8);
      c1.SPRACHE.FieldByName("Unterart").SetAsInteger(n);
      c1.SPRACHE.FieldByName("T1").SetAsString(text);
      c1.SPRACHE.Post();
    }
    text_block(c1, "ZR45V2(11)", 953, 0, "ANREDE\r\nanbei unsere Bestellung BESTELLNRDATUM als ANHANG.");
    text_block(c1, "ZR45V2(12)", 954, 0, "ANREDE\r\nwir bestätigen Ihre Lieferung LIEFERNRDATUM, siehe ANHANG.");
    text_block(c1, "Bestellanlage", kAnlageNr, 23, "Bedingungen der Bestellung vom DATUM.");
    text_block(c1, "Bestellschluss", kSchlussNr, 22, "Angebot: ANGEBOTSDATUM, bestellt am DATUM.");
  }

  static void text_block(TC1& c1, const std::string& name, int nr, int usage, const std::string& text) {
    TVDRTable& itxt = c1.ITXT;
    if (itxt.FindKey({TVariant(name)})) {
      itxt.Edit();
    } else {
      itxt.Append();
      itxt.FieldByName("Name").SetAsString(name);
      itxt.FieldByName("Nr").SetAsInteger(nr);
    }
    itxt.FieldByName("Verwendung").SetAsString(usage > 0 ? "*" + std::to_string(usage) + "*" : "");
    itxt.Fields()[3].SetAsString(text);
    itxt.Post();
  }

  // A purchase operation of the supplier with its address copied in.
  static void add_operation(TC1& c1, int vg, int lieferant = kLieferant, int retoure = 0) {
    rules::testing::add_purchase(c1, vg, lieferant, data::testing::fixture_now() - 10, retoure);
    c1.EK.Edit();
    c1.EK.FieldByName("LName1").SetAsString("Lieferant GmbH");
    c1.EK.FieldByName("LName2").SetAsString("Vertrieb");
    c1.EK.FieldByName("LStrasse").SetAsString("Werkstr. 5");
    c1.EK.FieldByName("LPlzOrt").SetAsString("70173 Stuttgart");
    c1.EK.Post();
  }
  static int add_position(TC1& c1, int vg, const std::string& artikel, double anzahl, double epreis, int uposnr = 1,
                          const std::string& upos = "", int steuer = 1) {
    return rules::testing::add_purchase_position(c1, vg, uposnr, upos, artikel, anzahl, epreis, steuer);
  }
};

template <class Suite>
class purchasing_fixture : public report_test::document_test<Suite> {
 protected:
  using report_test::document_test<Suite>::c1;

  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
  }
  void TearDown() override { module_.reset(); }

  // The window data module stands on operation vg, as the purchase page
  // leaves it.
  void stand_on(int vg) {
    module_->EK.Refresh();
    ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(vg), {}));
    module_->EKBEST.Refresh();
    module_->EKLIEF.Refresh();
  }
  // A stored base amount as the Euro of the fixture's day shows it.
  double euro(double base) {
    std::string name;
    return rtl::round_money(base * this->c1().wf(data::testing::fixture_now(), name));
  }
  double number(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Eof() ? -1 : query->Fields()[0].AsFloat();
  }
  double stock(const std::string& artikel, const char* field) {
    return rules::testing::stock(c1(), artikel, field);
  }

  // The ways a purchase document's output fails, each with what the form
  // then says: the printer dialog cancelled (setting 92 asks for it), a
  // printer that refuses (a PDF file in a folder that is not there), a mail
  // the sink refuses. mail: the output is "EMail (PDF)".
  struct failed_output {
    const char* name;
    std::function<void()> arrange;
    std::string message;
    bool mail;
  };
  std::vector<failed_output> failed_outputs(ui::DialogScript& dialogs, const std::string& refused, int dpi) {
    constexpr int kDruckdialog = 92;
    return {
        {"dialog cancelled",
         [this, &dialogs] {
           document_company::set(c1(), kDruckdialog, "TRUE");
           dialogs.choose(ui::DialogKind::print, std::nullopt);
         },
         "Der Druck wurde abgebrochen. Es wurde nichts gebucht.", false},
        {"printer refuses",
         [this, refused, dpi] {
           document_company::set(c1(), kDruckdialog, "FALSE");
           report_test::printer_to_pdf(refused, dpi);
         },
         "Das Dokument konnte nicht ausgegeben werden: Die PDF-Datei \"" + refused +
             "\" kann nicht geschrieben werden. Es wurde nichts gebucht.",
         false},
        {"no mail", [] {}, std::string("Die E-Mail an \"") + purchase_company::kMailLieferant +
                              "\" wurde nicht versandt. Es wurde nichts gebucht.", true},
    };
  }

  data::testing::fake_main_window main_window_;
  session::registrierung_sichern registry_;
  std::unique_ptr<TB1> module_;
};

}  // namespace purchasing_test
