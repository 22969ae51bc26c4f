// What "Drucken" stores and books: the invoice with its claim and due date,
// its VAT lines, a delivery note of its own, the balance, the tracking
// entries and the stock of what was delivered; a reprint, a closed form and
// a failed booking.

#include <QListWidget>

#include "app/data/CompanyData.h"
#include "app/mainwindow/ALP_.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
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
  const double gross = 20 * 1.19 + 15 * 1.07;
  EXPECT_EQ(table_rows("VKRECH").size(), static_cast<size_t>(invoices + 1));
  EXPECT_EQ(table_rows("VKLIEF").size(), static_cast<size_t>(deliveries + 1));
  const std::string r = IntToStr(rnr);
  EXPECT_NEAR(field("SELECT forderung FROM vkrech WHERE nr=" + r), gross, 1e-9);
  EXPECT_EQ(field("SELECT vorgang FROM vklief WHERE nr=" + IntToStr(lnr)), 101);
  const auto due = data::company_query("SELECT datum, faellig FROM vkrech WHERE nr=" + r);
  due->Open();
  EXPECT_EQ(due->Fields()[0].AsDateTime(), DateOf(data::testing::fixture_now()));
  EXPECT_EQ(due->Fields()[1].AsDateTime(), DateOf(data::testing::fixture_now()) + 14);
  std::vector<std::string> vat;
  for (const std::string& row : table_rows("VKUST"))
    if (row.rfind("Nr=" + r + "|", 0) == 0) vat.push_back(row);
  EXPECT_EQ(vat, (std::vector<std::string>{"Nr=" + r + "|Art=1|Satz=0,19|Netto=20",
                                           "Nr=" + r + "|Art=2|Satz=0,07|Netto=15"}));
  EXPECT_NEAR(saldo() - before, gross, 1e-9);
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

}  // namespace
}  // namespace sales_test
