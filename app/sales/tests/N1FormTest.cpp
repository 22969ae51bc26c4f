// The form's choices: which buttons it offers, and the reference in place
// of the text lists for a return.

#include "app/data/CompanyData.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/N1Test.h"

namespace sales_test {
namespace {

class N1Form : public n1_test<N1Form> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    document_company::add_operation(c1, 501, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 501, document_company::kArtikelA, 1, 10);
    // Nothing of this one is on stock.
    rules::testing::add_stock(c1, "4799*0000*0000", 0);
    // Two ordered and none on stock, so a new invoice for this operation has nothing to deliver.
    document_company::add_operation(c1, 502, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 502, "4799*0000*0000", 2, 10);
    // A return to a supplier.
    c1.EKRET.Append();
    c1.EKRET.FieldByName("Nr").SetAsInteger(7);
    c1.EKRET.FieldByName("Referenz").SetAsString("R-77");
    c1.EKRET.FieldByName("Grund").SetAsString("defekt");
    c1.EKRET.Post();
    // The 7 is the number of the return posted above and ties the operation to it; that is how the
    // form finds the reference R-77.
    rules::testing::add_operation(c1, 503, 7);
    document_company::add_position(c1, 503, document_company::kArtikelA, 1, 10);
  }
};

TEST_F(N1Form, MailIsOfferedOnlyWithServerLoginAndPasswordAndItsHintNamesWhatIsMissing) {
  struct Case {
    const char* server;
    const char* login;
    const char* password;
    bool mail;
    // What the greyed button's hint names as missing.
    const char* fehlt;
  };
  // Each setting is missing once on its own and then all together, which also fixes the order and
  // the comma between the names in the hint.
  for (const Case& c : {Case{"localhost", "konto", "geheim", true, ""}, Case{"", "konto", "geheim", false, "SMTP Server"},
                        Case{"localhost", "", "geheim", false, "Konto"}, Case{"localhost", "konto", "", false, "Passwort"},
                        Case{"", "", "", false, "SMTP Server, Konto, Passwort"}}) {
    SCOPED_TRACE(std::string(c.server) + "/" + c.login + "/" + c.password);
    // The settings are written before the form opens, and every case opens a new form, so the
    // button's state is determined afresh each time.
    document_company::set(c1(), 101, c.server);
    document_company::set(c1(), 102, c.login);
    document_company::set(c1(), 103, c.password);
    TN1& form = open(501);
    // Printing does not depend on the mail settings and stays available in every case.
    EXPECT_TRUE(form.BitBtn20.isEnabled());
    EXPECT_EQ(form.BitBtn1.isEnabled(), c.mail);
    EXPECT_EQ(form.BitBtn1.toolTip().toStdString(),
              c.mail ? "" : std::string("Für den Versand als EMail fehlt in Einstellungen, Systemeinstellungen, EMail: ") +
                                c.fehlt);
    close();
  }
}

TEST_F(N1Form, ANewInvoiceWithNothingToDeliverOffersNoOutput) {
  // The shortage message is expected here, so its answer is registered before the form opens.
  dialogs_.answer("Achtung. Es sind nicht alle bestellten Artikel lieferbar!", mrOk);
  TN1& form = open(502);
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  // The empty list is the reason for both disabled buttons: mail is refused here for lack of
  // goods, not for lack of settings.
  EXPECT_EQ(ALP->ListBox1.count(), 0);
  EXPECT_FALSE(form.BitBtn20.isEnabled());
  EXPECT_FALSE(form.BitBtn1.isEnabled());
}

// Opens the return first and an ordinary operation afterwards, so it also shows that the text
// lists come back and the reference field goes away.
TEST_F(N1Form, AReturnShowsItsReferenceInsteadOfTheTextListsAndKeepsItTyped) {
  TN1& form = open(503);
  EXPECT_EQ(form.Label4.text(), "Referenz");
  EXPECT_TRUE(form.Edit3.isVisible());
  EXPECT_EQ(form.Edit3.text(), "R-77");
  for (QWidget* hidden : std::initializer_list<QWidget*>{&form.DBComboBox1, &form.DBComboBox2, &form.DBComboBox3,
                                                         &form.Label1, &form.Label6, &form.CheckBox10})
    EXPECT_FALSE(hidden->isVisible());
  // As typed, the reference is written at once, and only the reference:
  // the return itself is not booked again.
  const double operations = field("SELECT COUNT(*) FROM vk");
  form.Edit3.setText("R-78");
  // In Qt, setText does not emit textEdited, which is reserved for typing; the test sends it by
  // hand to reach the form's handler.
  emit form.Edit3.textEdited("R-78");
  // A separate query while the form is still open: it finds the new value only if the handler has
  // already stored it.
  const auto stored = data::company_query("SELECT referenz FROM ekret WHERE nr=7");
  stored->Open();
  EXPECT_EQ(stored->Fields()[0].AsString(), "R-78");
  EXPECT_EQ(field("SELECT COUNT(*) FROM vk"), operations);
  close();
  TN1& ordinary = open(501);
  EXPECT_EQ(ordinary.Label4.text(), QString::fromUtf8("Eröffnungstext"));
  EXPECT_FALSE(ordinary.Edit3.isVisible());
  EXPECT_TRUE(ordinary.DBComboBox1.isVisible());
}

TEST_F(N1Form, ChoosingATextBlockWritesItsNumberIntoTheInvoice) {
  TN1& form = open(501);
  ASSERT_EQ(module_->VKRECH.State(), dsInsert);
  const int index = form.DBComboBox2.findText(QString::fromUtf8(document_company::kSchluss));
  // findText gives -1 for a text that is not in the list, and selecting that would merely clear
  // the choice.
  ASSERT_GE(index, 0);
  form.DBComboBox2.setCurrentIndex(index);
  // Setting the index from code does not emit activated, which Qt reserves for a choice by the
  // user, so it is sent by hand.
  emit form.DBComboBox2.activated(index);
  ui::test::settle();
  // The list shows the text, but the invoice keeps the number of the block.
  EXPECT_EQ(module_->VKRECH.FieldByName("Schluss").AsInteger(), document_company::kSchlussNr);
}

}  // namespace
}  // namespace sales_test
