// A new invoice offsets the customer's earlier overpayments and records the
// payment of methods that pay at once; the balance and paid amounts it
// leaves are those the open-items rule computes.

#include "app/data/CompanyData.h"
#include "app/mainwindow/Formulare.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

using report_test::tables;

// The payment form of the payments folder, as far as this form uses it.
class payment_form : public TForm, public mainwindow::zahlungseingang_formular {
 public:
  payment_form() { SetName("Zahlungseingang"); }
  TForm& fenster() override { return *this; }
};

class N1Payments : public n1_test<N1Payments> {
 public:
  static void seed(TC1& c1) { document_company::seed(c1); }

 protected:
  void SetUp() override {
    n1_test::SetUp();
    session::registriere_modul(mainwindow::kTZahlungseingang, []() -> std::unique_ptr<session::sitzungsmodul> {
      return std::make_unique<payment_form>();
    });
  }
  // A customer with overpayments of 30 and 50 and a balance that agrees
  // with them, and an operation of 60 without VAT under method za.
  void customer_with_overpayments(int kunde, int vg, int za) {
    c1().KK.Append();
    c1().KK.FieldByName("Nr").SetAsInteger(kunde);
    c1().KK.FieldByName("Art").SetAsInteger(1);
    c1().KK.FieldByName("Name1").SetAsString("Kunde " + IntToStr(kunde));
    c1().KK.Post();
    document_company::add_overpayment(c1(), kunde, 30);
    document_company::add_overpayment(c1(), kunde, 50);
    c1().VKaddZ(kunde);
    document_company::add_operation(c1(), vg, kunde, za);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 1, 60, 0);
  }
  std::vector<double> values(const std::string& sql) {
    std::vector<double> out;
    const auto query = data::company_query(sql);
    for (query->Open(); !query->Eof(); query->Next()) out.push_back(query->Fields()[0].AsFloat());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(N1Payments, OverpaymentsAndImmediatePaymentsByMethod) {
  struct Case {
    const char* name;
    int* za;
    std::vector<double> allocated;    // to the new invoice
    std::vector<double> overpayments; // left on the customer's receipts
    std::vector<double> new_receipt;  // kind and amount, when one is written
    bool payment_form;
  };
  // In Euro: the invoice 30,68, the overpayments 15,34 and 25,56.
  const Case cases[] = {
      {"Rechnung", &document_company::kZahlungRechnung, {15.34, 15.34}, {0, 10.22}, {}, false},
      {"Bar", &document_company::kZahlungBar, {30.68}, {15.34, 25.56}, {3, 30.68}, false},
      {"Scheck", &document_company::kZahlungScheck, {30.68}, {15.34, 25.56}, {4, 30.68}, true},
  };
  int kunde = 200, vg = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++kunde;
    ++vg;
    customer_with_overpayments(kunde, vg, *c.za);
    const std::string k = IntToStr(kunde);
    const int receipts_before = static_cast<int>(values("SELECT nr FROM vkzst WHERE kunde=" + k).size());
    bool shown = false;
    if (c.payment_form)
      dialogs_.form("Zahlungseingang", [&](TForm& form) {
        shown = true;
        // The receipt is stored when the user completes it.
        EXPECT_EQ(values("SELECT nr FROM vkzst WHERE kunde=" + k).size(), static_cast<size_t>(receipts_before + 1));
        form.SetModalResult(mrOk);
      });
    const std::string last = IntToStr(static_cast<int>(field("SELECT MAX(nr) FROM vkzst")));
    open(vg);
    const std::string r = IntToStr(module_->VKRECH.FieldByName("Nr").AsInteger());
    drucken(0);
    EXPECT_EQ(shown, c.payment_form);
    EXPECT_EQ(euros("SELECT betraggezahlt FROM vkz WHERE rechnung=" + r), c.allocated);
    EXPECT_EQ(euros("SELECT ueberzahlung FROM vkzst WHERE (kunde=" + k + ")AND(nr<=" + last + ")"), c.overpayments);
    EXPECT_EQ(euros("SELECT bezahlt FROM vkrech WHERE nr=" + r), std::vector<double>{30.68});
    const auto receipt = data::company_query("SELECT art, betrag FROM vkzst WHERE (kunde=" + k + ")AND(nr>" + last + ")");
    receipt->Open();
    std::vector<double> written;
    if (!receipt->Eof()) written = {receipt->Fields()[0].AsFloat(), euro(receipt->Fields()[1].AsFloat())};
    EXPECT_EQ(written, c.new_receipt);
    close();
    const report_test::table_state booked = tables(report_test::sales_tables());
    c1().VKaddZ(kunde);
    EXPECT_EQ(tables(report_test::sales_tables()), booked);
  }
}

TEST_F(N1Payments, TheOffsetIsCappedAtTheInvoiceTotal) {
  customer_with_overpayments(230, 230, document_company::kZahlungRechnung);
  document_company::add_overpayment(c1(), 230, 100);
  c1().VKaddZ(230);
  open(230);
  const std::string r = IntToStr(module_->VKRECH.FieldByName("Nr").AsInteger());
  drucken(0);
  EXPECT_EQ(euros("SELECT betraggezahlt FROM vkz WHERE rechnung=" + r), (std::vector<double>{15.34, 15.34}));
  EXPECT_EQ(euros("SELECT ueberzahlung FROM vkzst WHERE kunde=230"), (std::vector<double>{0, 10.22, 51.13}));
  EXPECT_EQ(euros("SELECT bezahlt FROM vkrech WHERE nr=" + r), std::vector<double>{30.68});
}

}  // namespace
}  // namespace sales_test
