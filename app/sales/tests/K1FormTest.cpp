// The delivery note's form: mail offered only with the server settings, and
// a delivery back to a supplier with its reference in place of the text
// lists, printed to the supplier's address.

#include "app/data/CompanyData.h"
#include "app/sales/tests/K1Test.h"
#include "engine/access/VDRQuery.h"

namespace sales_test {
namespace {

// Provides two operations: 901 is an ordinary delivery to a customer, 902 a return to a supplier.
// The form looks different for each, so the tests open one or the other and check its controls.
class K1Form : public k1_test<K1Form> {
 public:
  static void seed(TC1& c1) {
    delivery_company::seed(c1);
    document_company::add_operation(c1, 901, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 901, document_company::kArtikelA, 1, 10);
    delivery_company::deliver_to(c1, 901);
    c1.EKRET.Append();
    c1.EKRET.FieldByName("Nr").SetAsInteger(7);
    c1.EKRET.FieldByName("Referenz").SetAsString("R-77");
    c1.EKRET.FieldByName("Grund").SetAsString("defekt");
    c1.EKRET.Post();
    rules::testing::add_operation(c1, 902, 7);
    document_company::add_position(c1, 902, document_company::kArtikelA, 1, 10);
    // Edit() changes the current record, so the cursor is placed on 902 first.
    c1.VK.Locate("Nr", TVariant(902), {});
    c1.VK.Edit();
    // The two names tell the address fields apart in print: KName1 must appear and LName1 must
    // not.
    c1.VK.FieldByName("KName1").SetAsString("Lieferant Huber");
    c1.VK.FieldByName("LName1").SetAsString("Nicht hierhin");
    c1.VK.Post();
  }
};

TEST_F(K1Form, MailIsOfferedOnlyWithServerLoginAndPasswordAndItsHintNamesWhatIsMissing) {
  struct Case {
    const char* server;
    const char* login;
    const char* password;
    bool mail;
    // What the greyed button's hint names as missing.
    const char* fehlt;
  };
  // One case with all settings, one for each missing setting, and one with none. The last fixes
  // the order and the commas in the hint.
  for (const Case& c : {Case{"localhost", "konto", "geheim", true, ""}, Case{"", "konto", "geheim", false, "SMTP Server"},
                        Case{"localhost", "", "geheim", false, "Konto"}, Case{"localhost", "konto", "", false, "Passwort"},
                        Case{"", "", "", false, "SMTP Server, Konto, Passwort"}}) {
    SCOPED_TRACE(std::string(c.server) + "/" + c.login + "/" + c.password);
    // Written before opening, because each case opens the form afresh to pick up its settings.
    document_company::set(c1(), 101, c.server);
    document_company::set(c1(), 102, c.login);
    document_company::set(c1(), 103, c.password);
    TK1& form = open(901);
    // Printing does not depend on the mail settings and stays available in every case.
    EXPECT_TRUE(form.BitBtn20.isEnabled());
    EXPECT_EQ(form.BitBtn1.isEnabled(), c.mail);
    EXPECT_EQ(form.BitBtn1.toolTip().toStdString(),
              c.mail ? "" : std::string("Für den Versand als EMail fehlt in Einstellungen, Systemeinstellungen, EMail: ") +
                                c.fehlt);
    // Also after an option changed.
    form.CheckBox2.click();
    EXPECT_EQ(form.BitBtn1.isEnabled(), c.mail);
    close();
  }
}

TEST_F(K1Form, AReturnShowsItsReferenceKeepsItTypedAndGoesToTheSupplier) {
  TK1& form = open(902);
  EXPECT_EQ(form.Label4.text(), "Referenz");
  EXPECT_TRUE(form.Edit3.isVisible());
  EXPECT_EQ(form.Edit3.text(), "R-77");
  for (QWidget* hidden : std::initializer_list<QWidget*>{&form.DBComboBox1, &form.DBComboBox2, &form.DBComboBox3,
                                                         &form.Label1, &form.Label6, &form.CheckBox10, &form.BitBtn2})
    EXPECT_FALSE(hidden->isVisible());
  // As typed: every change is written at once.
  form.Edit3.setText("R-78");
  // QLineEdit sends textEdited only for typing, not for setText(), so the test sends the signal
  // itself.
  emit form.Edit3.textEdited("R-78");
  // Read by a separate query before any printing or closing, so the value can only come from the
  // edit.
  const auto stored = data::company_query("SELECT referenz FROM ekret WHERE nr=7");
  stored->Open();
  EXPECT_EQ(stored->Fields()[0].AsString(), "R-78");
  const std::string text = printed(form, "Ruecksendung.pdf");
  EXPECT_NE(text.find("Lieferant Huber"), std::string::npos) << text;
  // A return ignores the delivery address, which an ordinary note would use.
  EXPECT_EQ(text.find("Nicht hierhin"), std::string::npos);
  EXPECT_NE(text.find("Rücksendung"), std::string::npos);
  EXPECT_NE(text.find("Referenz: R-78"), std::string::npos);
  EXPECT_NE(text.find("Grund: defekt"), std::string::npos);
  close();
  // Opened after the return to show that the reference field and its label do not carry over to an
  // ordinary delivery.
  TK1& ordinary = open(901);
  EXPECT_EQ(ordinary.Label4.text(), QString::fromUtf8("Eröffnungstext"));
  EXPECT_FALSE(ordinary.Edit3.isVisible());
  EXPECT_TRUE(ordinary.DBComboBox1.isVisible());
}

}  // namespace
}  // namespace sales_test
