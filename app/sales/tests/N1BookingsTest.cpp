// What "Drucken" stores and books: the invoice with its claim and due date,
// its VAT lines, a delivery note of its own, the balance, the tracking
// entries and the stock of what was delivered; a reprint, a closed form, a
// failed booking, and an output that fails or is cancelled, which books
// nothing.

#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/data/CompanyData.h"
#include "app/mainwindow/ALP_.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

using report_test::table_rows;
using report_test::table_state;
using report_test::tables;

class N1Bookings : public n1_test<N1Bookings> {
 public:
  static void seed(TC1& c1) { document_company::seed(c1); }

 protected:
  // Operation vg of the customer with mail: 2 × 10 at the main rate, 3 × 5
  // at the reduced rate, 1 × 20 of the article with a long description.
  void three_positions(int vg) {
    document_company::add_operation(c1(), vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10, 1);
    document_company::add_position(c1(), vg, document_company::kArtikelB, 3, 5, 2);
    document_company::add_position(c1(), vg, document_company::kArtikelLang, 1, 20, 1);
  }
  double stock(const std::string& artikel) { return rules::testing::stock(c1(), artikel, "Bestand"); }
  double saldo() { return field("SELECT saldo FROM kk WHERE nr=" + IntToStr(document_company::kKundeMitMail)); }
  // The rows of the sales tables without the rendered quantities, which
  // every preview writes.
  static table_state stored() {
    table_state state = tables(report_test::sales_tables());
    for (std::string& row : state["VKPOS"]) row = row.substr(0, row.find("|AktAnzahl="));
    return state;
  }
};

TEST_F(N1Bookings, PrintingANewInvoiceWithoutCopiesStoresAndBooksWhatWasDelivered) {
  three_positions(101);
  const double a = stock(document_company::kArtikelA), b = stock(document_company::kArtikelB);
  const double lang = stock(document_company::kArtikelLang);
  const double before = saldo();
  const int invoices = static_cast<int>(table_rows("VKRECH").size());
  const int deliveries = static_cast<int>(table_rows("VKLIEF").size());

  TN1& form = open(101);
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  deselect(document_company::kArtikelLang);
  const int rnr = module_->VKRECH.FieldByName("Nr").AsInteger();
  const int lnr = module_->VKLIEF.FieldByName("Nr").AsInteger();
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);

  // 2 × 10 + 19 % and 3 × 5 + 7 %.
  // In Euro: 2 × 5,11 and 3 × 2,56, VAT from the nets 10,22 and 7,68.
  const double gross = 20.38;
  EXPECT_EQ(table_rows("VKRECH").size(), static_cast<size_t>(invoices + 1));
  EXPECT_EQ(table_rows("VKLIEF").size(), static_cast<size_t>(deliveries + 1));
  const std::string r = IntToStr(rnr);
  // The claim shows exactly the printed total.
  EXPECT_EQ(euro(field("SELECT forderung FROM vkrech WHERE nr=" + r)), gross);
  EXPECT_EQ(field("SELECT vorgang FROM vklief WHERE nr=" + IntToStr(lnr)), 101);
  const auto due = data::company_query("SELECT datum, faellig FROM vkrech WHERE nr=" + r);
  due->Open();
  EXPECT_EQ(due->Fields()[0].AsDateTime(), DateOf(data::testing::fixture_now()));
  EXPECT_EQ(due->Fields()[1].AsDateTime(), DateOf(data::testing::fixture_now()) + 14);
  std::vector<std::string> vat;
  for (const std::string& row : table_rows("VKUST"))
    if (row.rfind("Nr=" + r + "|", 0) == 0) vat.push_back(row.substr(0, row.find("|Netto=")));
  EXPECT_EQ(vat, (std::vector<std::string>{"Nr=" + r + "|Art=1|Satz=0,19", "Nr=" + r + "|Art=2|Satz=0,07"}));
  EXPECT_EQ(euros("SELECT netto FROM vkust WHERE nr=" + r), (std::vector<double>{7.68, 10.22}));
  EXPECT_EQ(euro(saldo() - before), gross);
  EXPECT_EQ(stock(document_company::kArtikelA), a - 2);
  EXPECT_EQ(stock(document_company::kArtikelB), b - 3);
  EXPECT_EQ(stock(document_company::kArtikelLang), lang);
  for (const auto& [artikel, booked] : {std::pair{document_company::kArtikelA, true},
                                        std::pair{document_company::kArtikelLang, false}}) {
    SCOPED_TRACE(artikel);
    const auto vkart = data::company_query("SELECT lieferung, rechnung FROM vkart WHERE (vk=101)AND(artikel='" +
                                           std::string(artikel) + "')");
    vkart->Open();
    ASSERT_FALSE(vkart->Eof());
    EXPECT_EQ(vkart->Fields()[0].AsString().find(IntToStr(lnr)) != std::string::npos, booked);
    EXPECT_EQ(vkart->Fields()[1].AsString().find(r) != std::string::npos, booked);
  }
}

TEST_F(N1Bookings, ClosingWithoutOutputLeavesNoRowsBehind) {
  three_positions(102);
  c1().VKaddBestellung(102);
  const table_state before = stored();
  open(102);
  EXPECT_EQ(module_->VKRECH.State(), dsInsert);
  close();
  EXPECT_EQ(stored(), before);
}

// A person's close of the modal form, by Escape or by the window manager's
// close box, is its close: the form ends with Cancel and no invoice,
// delivery or booking stays behind.
TEST_F(N1Bookings, EscapeOrTheCloseBoxLeaveNoRowsBehind) {
  three_positions(106);
  c1().VKaddBestellung(106);
  const table_state before = stored();
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    TN1& form = open(106);
    form.Hide();
    ui::test::settle();
    bool inserting = false;
    dialogs_.form(form.Name(), [&](TForm& shown) {
      inserting = module_->VKRECH.State() == dsInsert;
      if (escape) {
        ui::test::press_key(form.BitBtn20, Qt::Key_Escape);
      } else {
        ui::test::close_by_window_manager(shown);
      }
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(inserting);
    EXPECT_TRUE(dialogs_.done());
    close();
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(N1Bookings, AReprintRewritesOnlyItsOptionsAndVatLines) {
  three_positions(103);
  open(103);
  drucken(0);
  close();
  const table_state before = stored();

  TN1& form = open(103);
  ASSERT_EQ(form.ComboBox1.currentText().toInt(), module_->VKRECH.FieldByName("Nr").AsInteger());
  EXPECT_TRUE(form.BitBtn20.isEnabled());
  const bool numbered = form.CheckBox1.isChecked();
  form.CheckBox1.click();
  form.SpeedButton2.click();
  drucken(0);
  const table_state after = stored();
  const std::string r = IntToStr(module_->VKRECH.FieldByName("Nr").AsInteger());
  const auto options = data::company_query("SELECT positionen, formular FROM vkrech WHERE nr=" + r);
  options->Open();
  EXPECT_EQ((options->Fields()[0].AsInteger() & 1) != 0, !numbered);
  EXPECT_EQ(options->Fields()[1].AsInteger() % 256, 2);
  const auto delivery = data::company_query("SELECT positionen, formular FROM vklief WHERE vorgang=103");
  delivery->Open();
  EXPECT_EQ(delivery->Fields()[0].AsInteger(), options->Fields()[0].AsInteger());
  EXPECT_EQ(delivery->Fields()[1].AsInteger(), options->Fields()[1].AsInteger());
  for (const char* unchanged : {"VK", "VKPOS", "VKZST", "VKZ", "VKART", "Kk", "AEI"})
    EXPECT_EQ(after.at(unchanged), before.at(unchanged)) << unchanged;
}

TEST_F(N1Bookings, AFailedStockBookingLeavesEveryTableAsBefore) {
  three_positions(104);
  TN1& form = open(104);
  form.UpDown1.setValue(0);
  const rules::testing::failing_stock_post failing(
      c1(), {document_company::kArtikelA, document_company::kArtikelB, document_company::kArtikelLang},
      document_company::kArtikelB);
  const table_state before = stored();
  // The data layer names the field the booking could not store.
  dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
  EXPECT_ANY_THROW(form.BitBtn20Click());
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_EQ(stored(), before);
  // The form offers the new document again.
  EXPECT_EQ(form.ComboBox1.currentText(), "neu");
  EXPECT_EQ(module_->VKRECH.State(), dsInsert);
}

// A new document booked while a new party is being entered in the window
// (its row not stored yet, under a number that is taken), as when a return
// to a supplier is credited: the document is booked once and printed once,
// and the party being entered stays as it was.
TEST_F(N1Bookings, ANewInvoiceIsBookedAndPrintedOnceWhileAPartyIsBeingEntered) {
  constexpr int kVorgang = 131;
  const int kunde = document_company::kKundeMitMail;
  document_company::add_operation(c1(), kVorgang, kunde, document_company::kZahlungRechnung);
  document_company::add_position(c1(), kVorgang, document_company::kArtikelA, 2, 10, 1);
  document_company::set(c1(), 92, "FALSE");
  const std::string pdf = path("Rechnung_Partei_in_Arbeit.pdf");
  report_test::printer_to_pdf(pdf, 150);
  const double before = saldo();
  TN1& form = open(kVorgang);
  ASSERT_TRUE(c1().KK.FindKey({TVariant(kunde)}));
  TVDRTable& parties = module_->KK;
  parties.Append();
  parties.FieldByName("Nr").SetAsInteger(kunde);
  parties.FieldByName("Art").SetAsInteger(c1().KK.FieldByName("Art").AsInteger());
  drucken(1);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_TRUE(dialogs_.seen().empty());
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkrech WHERE vorgang=" + IntToStr(kVorgang)), 1);
  const double claim = field("SELECT forderung FROM vkrech WHERE vorgang=" + IntToStr(kVorgang));
  EXPECT_EQ(euro(claim), 12.16);
  EXPECT_EQ(euro(saldo() - before), euro(claim));
  const std::string text = report_test::run("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("12,16"), std::string::npos) << text;
  EXPECT_NE(text.find("Artikel 4711"), std::string::npos) << text;
  EXPECT_EQ(parties.State(), dsInsert);
  parties.Cancel();
}

// A booking the company refuses puts nothing out.
TEST_F(N1Bookings, ARefusedBookingPrintsNothing) {
  three_positions(107);
  document_company::set(c1(), 92, "FALSE");
  const std::string pdf = path("verweigert.pdf");
  report_test::printer_to_pdf(pdf, 150);
  TN1& form = open(107);
  const rules::testing::failing_stock_post failing(
      c1(), {document_company::kArtikelA, document_company::kArtikelB, document_company::kArtikelLang},
      document_company::kArtikelB);
  dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
  form.UpDown1.setValue(1);
  EXPECT_ANY_THROW(form.BitBtn20Click());
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// The printer dialog cancelled, a printer that refuses the job and a PDF
// folder that cannot be written: each says what failed and that nothing was
// booked, and leaves no invoice number, payment, stock or balance behind;
// the form stays open and puts the invoice out once the output works.
TEST_F(N1Bookings, AnOutputThatFailsOrIsCancelledBooksNothing) {
  constexpr int kPdfOrdner = 45, kDruckdialog = 92;
  document_company::add_operation(c1(), 105, document_company::kKundeMitMail, document_company::kZahlungBar);
  document_company::add_position(c1(), 105, document_company::kArtikelA, 2, 10, 1);
  const std::string blocked = path("eine-datei");
  std::ofstream(blocked) << "kein Ordner";
  TN1& form = open(105);
  const table_state before = stored();
  const double stock_before = stock(document_company::kArtikelA);
  const double saldo_before = saldo();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<std::string()> message;
    bool mail;
  };
  const std::string refused = path("fehlt/druck.pdf");
  const std::vector<Case> cases = {
      {"dialog cancelled",
       [&] {
         document_company::set(c1(), kDruckdialog, "TRUE");
         dialogs_.choose(ui::DialogKind::print, std::nullopt);
       },
       [] { return std::string("Der Druck wurde abgebrochen. Es wurde nichts gebucht."); }, false},
      {"printer refuses",
       [&] {
         document_company::set(c1(), kDruckdialog, "FALSE");
         report_test::printer_to_pdf(refused, 300);
       },
       [&] {
         return "Das Dokument konnte nicht ausgegeben werden: Die PDF-Datei \"" + refused +
                "\" kann nicht geschrieben werden. Es wurde nichts gebucht.";
       },
       false},
      {"pdf folder not writable", [&] { document_company::set(c1(), kPdfOrdner, blocked); },
       [&] {
         const std::string name = std::filesystem::path(form.myFilename).filename().string();
         return "Die PDF-Datei \"" + c1().getpdfpath() + "/" + name +
                "\" konnte nicht geschrieben werden. Es wurde nichts gebucht.";
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    dialogs_.answer(c.message(), mrOk);
    form.UpDown1.setValue(1);
    ui::guarded([&] { c.mail ? form.BitBtn1Click() : form.BitBtn20Click(); });
    ui::test::settle();
    EXPECT_TRUE(dialogs_.done());
    EXPECT_NE(form.ModalResult(), mrOk);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(stock(document_company::kArtikelA), stock_before);
    EXPECT_EQ(saldo(), saldo_before);
    EXPECT_EQ(form.ComboBox1.currentText(), "neu");
    EXPECT_EQ(module_->VKRECH.State(), dsInsert);
  }
  document_company::set(c1(), kPdfOrdner, "");
  // Once the printer takes the job, the invoice goes out and is booked.
  const std::string printed = path("gedruckt.pdf");
  report_test::printer_to_pdf(printed, 300);
  drucken(1);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_NE(stored(), before);
  EXPECT_EQ(stock(document_company::kArtikelA), stock_before - 2);
  std::string words;
  for (const report_test::Word& word : report_test::pdf_words(printed)) words += word.text + " ";
  EXPECT_NE(words.find("Rechnung"), std::string::npos) << words;
}

}  // namespace
}  // namespace sales_test
