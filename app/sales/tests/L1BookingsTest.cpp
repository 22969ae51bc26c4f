// What the invoice form stores and books: the invoice with its claim and
// due date, its VAT lines, the balance and the billed counts, nothing of a
// delivery; a reprint, a closed form, the offset of overpayments and the
// immediate payment; and its opening through the registry.

#include <QFontMetrics>
#include <QListWidget>
#include <algorithm>

#include "app/data/CompanyData.h"
#include "app/mainwindow/ALP_.h"
#include "app/mainwindow/Formulare.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/Formulare.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

using report_test::table_rows;
using report_test::table_state;
using report_test::tables;

// Drives the invoice form as a user would and compares the sales tables before and after. A
// typical test adds an operation, opens the form on it, picks positions through the position
// dialog, prints with drucken and then reads the stored invoice, VAT lines, receipts, balance and
// billed counts by SQL. Snapshots of the tables serve two purposes: they show which tables an
// action left alone, and they show that recalculating a customer with VKaddZ changes nothing once
// an invoice is booked. Baselines therefore have to be taken before the form is opened or printed.
class L1Bookings : public n1_test<L1Bookings, TL1, 10> {
 public:
  static void seed(TC1& c1) { document_company::seed(c1); }

 protected:
  // Operation vg: 2 × 10 at the main rate, 3 × 5 at the reduced rate, 1 × 20
  // of the article with a long description.
  void three_positions(int vg, int kunde = document_company::kKundeMitMail,
                       int za = document_company::kZahlungRechnung) {
    document_company::add_operation(c1(), vg, kunde, za);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10, 1);
    document_company::add_position(c1(), vg, document_company::kArtikelB, 3, 5, 2);
    document_company::add_position(c1(), vg, document_company::kArtikelLang, 1, 20, 1);
  }
  // "Positionen auswählen...": the user picks the lines of these articles.
  void choose(const std::vector<std::string>& artikel) {
    // The handler is registered before the click that opens the dialog. It captures artikel by
    // reference, so it has to run before this method returns.
    dialogs_.form("ARP", [&](TForm& picker) {
      QListWidget& list = static_cast<TPositionsauswahl&>(picker).ListBox1;
      for (int i = 0; i < list.count(); ++i) {
        const std::string line = list.item(i)->text().toStdString();
        // Sets the state of each line, selected or not, so a second call replaces the earlier
        // choice instead of adding to it. The match is by substring: an article number contained
        // in another would select both lines.
        list.item(i)->setSelected(std::any_of(artikel.begin(), artikel.end(), [&](const std::string& a) {
          return line.find(a) != std::string::npos;
        }));
      }
      picker.SetModalResult(mrOk);
    });
    form_->BitBtn2.click();
    ui::test::settle();
  }
  double counted(const std::string& artikel, const char* what) { return rules::testing::stock(c1(), artikel, what); }
  double saldo(int kunde) { return field("SELECT saldo FROM kk WHERE nr=" + IntToStr(kunde)); }
  std::vector<double> values(const std::string& sql) {
    std::vector<double> out;
    const auto query = data::company_query(sql);
    for (query->Open(); !query->Eof(); query->Next()) out.push_back(query->Fields()[0].AsFloat());
    // The queries name no order, so the values are sorted to make the comparison independent of
    // the order of the rows.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The rows of the sales tables without the rendered quantities, which
  // every preview writes.
  static table_state stored() {
    table_state state = tables(report_test::sales_tables());
    // Cuts from AktAnzahl to the end of the row, so columns behind it are not compared either. A
    // row without that column stays whole, because substr accepts npos as a length.
    for (std::string& row : state["VKPOS"]) row = row.substr(0, row.find("|AktAnzahl="));
    return state;
  }
  // A customer of its own with one overpayment, the balance agreeing.
  void customer_with_overpayment(int kunde, double ueberzahlung) {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(kunde);
    c1().KK.FieldByName("Art").SetAsInteger(1);
    c1().KK.FieldByName("Name1").SetAsString("Kunde " + IntToStr(kunde));
    c1().KK.Post();
    document_company::add_overpayment(c1(), kunde, ueberzahlung);
    // Recalculates the customer after the receipt was added; without it the balance would not yet
    // reflect the overpayment and a later recalculation would change the tables.
    c1().VKaddZ(kunde);
  }
};

TEST_F(L1Bookings, PrintingANewInvoiceWithoutCopiesStoresAndBooksTheChosenPositions) {
  three_positions(101);
  const int kunde = document_company::kKundeMitMail;
  const double a = counted(document_company::kArtikelA, "VKBerechnet");
  const double lang = counted(document_company::kArtikelLang, "VKBerechnet");
  const double bestand = counted(document_company::kArtikelA, "Bestand");
  const double before = saldo(kunde);
  const size_t invoices = table_rows("VKRECH").size();
  // Taken before the form opens, so that it can serve as the state without any trace of the
  // invoice.
  const table_state unchanged = stored();

  TL1& form = open(101);
  EXPECT_EQ(form.Caption(), "Rechnung");
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  ASSERT_TRUE(form.BitBtn2.isEnabled());
  // Nothing delivered is chosen beforehand, and nothing chosen cannot print.
  EXPECT_FALSE(form.BitBtn20.isEnabled());
  choose({document_company::kArtikelA, document_company::kArtikelB});
  EXPECT_TRUE(form.BitBtn20.isEnabled());
  // The new invoice has its number before it is printed; it is kept here to find the stored rows
  // afterwards.
  const int rnr = module_->VKRECH.FieldByName("Nr").AsInteger();
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);

  // In Euro: 2 × 5,11 and 3 × 2,56, VAT from the nets 10,22 and 7,68.
  const double gross = 20.38;
  const std::string r = IntToStr(rnr);
  EXPECT_EQ(table_rows("VKRECH").size(), invoices + 1);
  // The claim shows exactly the printed total.
  EXPECT_EQ(euro(field("SELECT forderung FROM vkrech WHERE nr=" + r)), gross);
  // The invoice date is compared by day, as it may carry a time. The due date is compared as
  // stored, so it has to be a plain date, 14 days later.
  const auto due = data::company_query("SELECT datum, faellig FROM vkrech WHERE nr=" + r);
  due->Open();
  EXPECT_EQ(DateOf(due->Fields()[0].AsDateTime()), DateOf(data::testing::fixture_now()));
  EXPECT_EQ(due->Fields()[1].AsDateTime(), DateOf(data::testing::fixture_now()) + 14);
  std::vector<std::string> vat;
  // The bar after the number keeps invoice 5 from matching the rows of invoice 50. The net is cut
  // off here and compared rounded below.
  for (const std::string& row : table_rows("VKUST"))
    if (row.rfind("Nr=" + r + "|", 0) == 0) vat.push_back(row.substr(0, row.find("|Netto=")));
  EXPECT_EQ(vat, (std::vector<std::string>{"Nr=" + r + "|Art=1|Satz=0,19", "Nr=" + r + "|Art=2|Satz=0,07"}));
  // The expected nets are in ascending order: 7,68 at the reduced rate, then 10,22 at the main
  // rate.
  EXPECT_EQ(euros("SELECT netto FROM vkust WHERE nr=" + r), (std::vector<double>{7.68, 10.22}));
  // The balance rises by the gross: 10,22 plus 1,94 VAT and 7,68 plus 0,54 VAT give 20,38.
  EXPECT_EQ(euro(saldo(kunde) - before), gross);
  // Billed, not delivered: the invoice notes no delivery and moves no stock.
  EXPECT_EQ(stored().at("VKLIEF"), unchanged.at("VKLIEF"));
  EXPECT_EQ(counted(document_company::kArtikelA, "Bestand"), bestand);
  EXPECT_EQ(counted(document_company::kArtikelA, "VKBerechnet"), a + 2);
  EXPECT_EQ(counted(document_company::kArtikelLang, "VKBerechnet"), lang);
  // The position that was not chosen must end with a current quantity of 0, the chosen one with
  // its full 2.
  EXPECT_EQ(values("SELECT aktanzahl FROM vkpos WHERE (nr=101)AND(artikel='" +
                   std::string(document_company::kArtikelLang) + "')"),
            std::vector<double>{0});
  EXPECT_EQ(values("SELECT aktanzahl FROM vkpos WHERE (nr=101)AND(artikel='" +
                   std::string(document_company::kArtikelA) + "')"),
            std::vector<double>{2});
  for (const auto& [artikel, booked] : {std::pair{document_company::kArtikelA, true},
                                        std::pair{document_company::kArtikelLang, false}}) {
    SCOPED_TRACE(artikel);
    const auto vkart =
        data::company_query("SELECT rechnung FROM vkart WHERE (vk=101)AND(artikel='" + std::string(artikel) + "')");
    vkart->Open();
    ASSERT_FALSE(vkart->Eof());
    // The rechnung field is a text searched for the invoice number; the article left out has a row
    // too, but without this number.
    EXPECT_EQ(vkart->Fields()[0].AsString().find(r) != std::string::npos, booked);
  }
  const table_state booked = tables(report_test::sales_tables());
  // Recalculating the customer from the stored rows must reproduce what printing booked; a
  // difference would mean that the two ways of calculating disagree.
  c1().VKaddZ(kunde);
  EXPECT_EQ(tables(report_test::sales_tables()), booked);
}

TEST_F(L1Bookings, ClosingWithoutOutputLeavesNoRowsBehind) {
  three_positions(102);
  // Booked before the snapshot, so that whatever this call writes is contained in both states
  // compared.
  c1().VKaddBestellung(102);
  const table_state before = stored();
  open(102);
  // The new invoice exists only as an unposted insert at this point; closing has to discard it.
  EXPECT_EQ(module_->VKRECH.State(), dsInsert);
  close();
  EXPECT_EQ(stored(), before);
}

TEST_F(L1Bookings, AReprintRewritesOnlyItsOptionsAndVatLines) {
  three_positions(103);
  open(103);
  // All three positions are billed, so that nothing is left for a new invoice when the form is
  // opened again.
  choose({document_company::kArtikelA, document_company::kArtikelB, document_company::kArtikelLang});
  drucken(0);
  close();
  const table_state before = stored();

  // Everything is billed: no "neu", the stored invoice comes first.
  TL1& form = open(103);
  ASSERT_EQ(form.ComboBox1.count(), 1);
  ASSERT_EQ(form.ComboBox1.currentText().toInt(), module_->VKRECH.FieldByName("Nr").AsInteger());
  EXPECT_TRUE(form.BitBtn20.isEnabled());
  EXPECT_FALSE(form.BitBtn2.isEnabled());
  // Read before the click, which toggles the box; the stored bit 64 must then be the opposite of
  // this value.
  const bool listed = form.CheckBox7.isChecked();
  form.CheckBox7.click();
  form.SpeedButton2.click();
  drucken(0);
  const table_state after = stored();
  const std::string r = IntToStr(module_->VKRECH.FieldByName("Nr").AsInteger());
  const auto options = data::company_query("SELECT positionen, formular FROM vkrech WHERE nr=" + r);
  options->Open();
  EXPECT_EQ((options->Fields()[0].AsInteger() & 64) != 0, !listed);
  // The low byte holds the layout picked with SpeedButton2; anything above it is ignored here.
  EXPECT_EQ(options->Fields()[1].AsInteger() % 256, 2);
  // VKRECH and VKUST are left out of the list because a reprint may rewrite them. VKPOS is
  // compared without its current quantity, which stored() cuts off.
  for (const char* same : {"VK", "VKPOS", "VKZST", "VKZ", "VKART", "VKLIEF", "Kk", "AEI"})
    EXPECT_EQ(after.at(same), before.at(same)) << same;
}

TEST_F(L1Bookings, OverpaymentsAreOffsetUpToTheTotalUnlessTheMethodPaysAtOnce) {
  struct Case {
    const char* name;
    int* za;
    double ueberzahlung;
    std::vector<double> allocated;   // to the new invoice
    double left;                     // on the old receipt
    std::vector<double> new_receipt; // kind and amount, when one is written
  };
  // One position of 100 without VAT: 51,13 Euro; the overpayments of 30
  // and 150 are 15,34 and 76,69 Euro; the amounts below are in Euro.
  const Case cases[] = {
      {"Überweisung", &document_company::kZahlungRechnung, 30, {15.34}, 0, {}},
      {"Bar", &document_company::kZahlungBar, 30, {51.13}, 15.34, {3, 51.13}},
      {"mehr als die Rechnung", &document_company::kZahlungRechnung, 150, {51.13}, 25.56, {}},
  };
  int kunde = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One number serves as customer and operation, 301 to 303, so the overpayment of one case
    // cannot be offset in the next.
    ++kunde;
    customer_with_overpayment(kunde, c.ueberzahlung);
    document_company::add_operation(c1(), kunde, kunde, *c.za);
    document_company::add_position(c1(), kunde, document_company::kArtikelA, 1, 100, 0);
    const std::string k = IntToStr(kunde);
    // Read after the overpayment and before the invoice: receipts up to this number are old,
    // higher ones were written by printing.
    const std::string last = IntToStr(static_cast<int>(field("SELECT MAX(nr) FROM vkzst")));
    open(kunde);
    choose({document_company::kArtikelA});
    const std::string r = IntToStr(module_->VKRECH.FieldByName("Nr").AsInteger());
    drucken(0);
    // By transfer, 15,34 of the 51,13 is covered and nothing is left over. With 76,69 the invoice
    // takes 51,13 and 25,56 remains. Cash pays the full 51,13 itself and leaves the 15,34
    // untouched.
    EXPECT_EQ(euros("SELECT betraggezahlt FROM vkz WHERE rechnung=" + r), c.allocated);
    // Without a new receipt the amount must come from the old overpayment alone: it stands in
    // betragangerechnet, and betragskonto stays 0.
    if (c.new_receipt.empty()) {
      const auto vkz = data::company_query("SELECT betragskonto, betragangerechnet FROM vkz WHERE rechnung=" + r);
      vkz->Open();
      ASSERT_FALSE(vkz->Eof());
      EXPECT_EQ(vkz->Fields()[0].AsFloat(), 0);
      EXPECT_EQ(euro(vkz->Fields()[1].AsFloat()), c.allocated[0]);
    }
    EXPECT_EQ(euros("SELECT ueberzahlung FROM vkzst WHERE (kunde=" + k + ")AND(nr<=" + last + ")"),
              std::vector<double>{c.left});
    EXPECT_EQ(euros("SELECT bezahlt FROM vkrech WHERE nr=" + r), std::vector<double>{c.allocated[0]});
    const auto receipt = data::company_query("SELECT art, betrag FROM vkzst WHERE (kunde=" + k + ")AND(nr>" + last + ")");
    receipt->Open();
    std::vector<double> written;
    // The vector stays empty when printing wrote no receipt, which is what the cases with an empty
    // new_receipt expect.
    if (!receipt->Eof()) written = {receipt->Fields()[0].AsFloat(), euro(receipt->Fields()[1].AsFloat())};
    EXPECT_EQ(written, c.new_receipt);
    close();
    const table_state booked = tables(report_test::sales_tables());
    c1().VKaddZ(kunde);
    EXPECT_EQ(tables(report_test::sales_tables()), booked);
  }
}

TEST_F(L1Bookings, ACreditChosenAfterAPreviewOfMoreBooksNoPaymentOfThatPreview) {
  constexpr int vg = 120;
  const int kunde = document_company::kKundeMitMail;
  // A method that pays at once is needed here, since that is the one for which a preview could
  // leave a payment behind.
  document_company::add_operation(c1(), vg, kunde, document_company::kZahlungBar);
  document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10, 1);
  document_company::add_position(c1(), vg, document_company::kArtikelB, -1, 30, 1);
  const double receipts = field("SELECT COUNT(*) FROM vkzst");
  const double before = saldo(kunde);
  open(vg);
  // The preview of the sale, then the credit alone.
  choose({document_company::kArtikelA});
  // Replaces the first choice: the sale of 2 × 10 is deselected and just the credit of -1 × 30
  // remains. A payment worked out for the sale must not survive this change.
  choose({document_company::kArtikelB});
  drucken(0);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  EXPECT_EQ(field("SELECT COUNT(*) FROM vkzst"), receipts) << "no cash receipt";
  // The credit alone is stored with a claim of 0, and the balance stays as it was.
  EXPECT_EQ(field("SELECT forderung FROM vkrech WHERE vorgang=" + IntToStr(vg)), 0);
  EXPECT_EQ(saldo(kunde), before);
}

// "Positionen auswählen..." draws the description after the article number:
// the first column is as wide as the widest number, the second starts there.
TEST_F(L1Bookings, ThePickersColumnsAreAsWideAsTheirTexts) {
  three_positions(108);
  open(108);
  // Start values no column can have: if the dialog did not open, both checks at the end fail.
  int tab1 = -1, tab2 = -1;
  dialogs_.form("ARP", [&](TForm& picker) {
    auto& auswahl = static_cast<TPositionsauswahl&>(picker);
    // The positions are copied out while the dialog is open, because the checks after the click no
    // longer have the picker at hand.
    tab1 = auswahl.tab1;
    tab2 = auswahl.tab2;
    const QFontMetrics metrics(auswahl.ListBox1.font());
    EXPECT_GE(tab1, metrics.horizontalAdvance(QString::fromStdString(document_company::kArtikelLang)));
    picker.SetModalResult(mrOk);
  });
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_GT(tab1, 0) << "the description would be drawn over the number";
  EXPECT_EQ(tab2, 0) << "an operation without labels has two columns";
}

TEST_F(L1Bookings, TheRegistryOpensTheInvoiceForm) {
  // The forms must be registered before the factory is asked for one by its key.
  sales::formulare_registrieren();
  const auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTL1);
  ASSERT_NE(form, nullptr);
  // The factory returns the general form interface, so the cast checks that the object behind it
  // is the invoice form.
  EXPECT_NE(dynamic_cast<TL1*>(form.get()), nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Rechnung");
  EXPECT_EQ(form->textlisten().size(), 3u);
}

TEST_F(L1Bookings, AnInvoiceDatesAnOperationWithoutOrderDateAndKeepsAGivenOne) {
  const TDateTime given = EncodeDate(2026, 2, 20);
  // A date of 0 stands for no order date: operation 111 gets the field cleared, 112 keeps 20
  // February 2026.
  for (const auto& [vg, datum] : {std::pair{111, TDateTime(0)}, std::pair{112, given}}) {
    SCOPED_TRACE(vg);
    three_positions(vg);
    c1().VK.Locate("Nr", TVariant(vg), {});
    c1().VK.Edit();
    if (datum > 0)
      c1().VK.FieldByName("BestDatum").SetAsDateTime(datum);
    else
      c1().VK.FieldByName("BestDatum").Clear();
    // Posted before the form opens, so that the invoice meets the operation with the date already
    // set or missing.
    c1().VK.Post();
    open(vg);
    choose({document_company::kArtikelA});
    drucken(0);
    const TDateTime stored = field("SELECT bestdatum FROM vk WHERE nr=" + IntToStr(vg));
    // The missing date becomes the day of the fixture's clock, compared without time; a given one
    // must come back unchanged.
    EXPECT_EQ(DateOf(stored), datum > 0 ? datum : DateOf(data::testing::fixture_now()));
    close();
  }
}

}  // namespace
}  // namespace sales_test
