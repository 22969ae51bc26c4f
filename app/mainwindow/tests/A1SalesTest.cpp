// The sales page over one company: returns relabelling, the delivery-address
// copy, the invoice-and-delivery rule with scripted document forms, the
// delete question and the Down key on the last position.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "app/mainwindow/F1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/SalesRows.h"

namespace {

// A document form of a later folder, scripted by its name.
class recorded_form : public TForm, public mainwindow::formular {
 public:
  // The name given here is the one the dialog script waits for, so it must be the same as the name
  // the form is registered under.
  explicit recorded_form(const std::string& name) { SetName(name); }
  TForm& fenster() override { return *this; }
};

class A1Sales : public mainwindow::testing::main_window_test<A1Sales> {
 public:
  static void seed(TC1& c1) {
    // Operation 1 is an ordinary sale. Operation 2 gets one more argument, which makes it a return
    // to a supplier; the label test and the rule for the combined form depend on that difference.
    rules::testing::add_operation(c1, 1);
    rules::testing::add_position(c1, 1, 1, "", "4711", 2, 10);
    rules::testing::add_operation(c1, 2, 1);
    rules::testing::add_position(c1, 2, 1, "", "4711", 1, 10);
  }

 protected:
  void SetUp() override {
    main_window_test::SetUp();
    // Registers a maker for each of the three document forms, so every opening gets a new form. A
    // test can replace one of them afterwards, as the one for an unregistered form does with TL1.
    for (const char* name : {mainwindow::kTK1, mainwindow::kTL1, mainwindow::kTN1})
      session::registriere_modul(name, [this, name]() -> std::unique_ptr<session::sitzungsmodul> {
        return std::make_unique<recorded_form>(name);
      });
  }
  // Writes to the current VK record, so show_operation has to come first. Both lists need at least
  // four entries in the order name 1, name 2, street, town; entry 0 goes to KName1 and LName1.
  void set_addresses(const std::vector<std::string>& customer, const std::vector<std::string>& delivery) {
    const char* const k[] = {"KName1", "KName2", "KStrasse", "KPLZOrt"};
    const char* const l[] = {"LName1", "LName2", "LStrasse", "LPLZOrt"};
    module_->VK.Edit();
    for (size_t i = 0; i < 4; ++i) {
      module_->VK.FieldByName(k[i]).SetAsString(customer[i]);
      module_->VK.FieldByName(l[i]).SetAsString(delivery[i]);
    }
    module_->VK.Post();
  }
  // Scripts the document form name: it records itself and whether the
  // position lock was lifted while it was open ("+" lifted, "-" not).
  void expect_form(ui::DialogScript& script, const std::string& name) {
    // Runs while the form is open, which is the only time the lifted lock can be seen: it must be
    // down again once the click has been handled. A form TN1 opened with the lock lifted is
    // recorded as "TN1+".
    script.form(name, [this, name](TForm& form) {
      opened_.push_back(name + (window_->VKsperreaufgehoben ? "+" : "-"));
      form.SetModalResult(mrOk);
    });
  }

  std::vector<std::string> opened_;
};

// Shows the return first and the ordinary sale after it, so the test also proves that the labels,
// fields and buttons changed for the return are set back.
TEST_F(A1Sales, ASupplierReturnIsShownWithItsOwnLabelsAndWithoutTheSalesButtons) {
  TA1& w = *window_;
  show_operation(2);
  EXPECT_EQ(w.LabelKundennr.text(), "Lieferantennr.");
  EXPECT_EQ(w.LabelBesteller.text(), "Retoure Nr.");
  EXPECT_EQ(w.LabelBestDatum.text(), QString::fromUtf8("Veranlaßt am"));
  EXPECT_TRUE(w.DBEditRetoure.isVisible());
  EXPECT_FALSE(w.DBEdit11.isVisible());
  EXPECT_FALSE(w.DBEdit44.isVisible());
  for (QPushButton* button : {&w.Angebot, &w.Bestaetigung, &w.BestellungVermerken, &w.VKVorlageHin,
                              &w.VKVorlageZurueck, &w.VKDupl, &w.VKSerie})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
  show_operation(1);
  EXPECT_EQ(w.LabelKundennr.text(), "Kundennr.");
  EXPECT_EQ(w.LabelBesteller.text(), "Besteller");
  EXPECT_FALSE(w.DBEditRetoure.isVisible());
  EXPECT_TRUE(w.DBEdit44.isVisible());
  EXPECT_TRUE(w.Angebot.isEnabled());
  EXPECT_TRUE(w.VKSerie.isEnabled());
}

TEST_F(A1Sales, InvoiceAndDeliveryOpensTheCombinedFormOnlyForEqualAddressesOrAReturn) {
  struct Case {
    int operation;
    std::vector<std::string> delivery;
    std::vector<std::string> forms;
  };
  const std::vector<std::string> customer = {"Meier GmbH", "Einkauf", "Hauptstr. 1", "88000 Ulm"};
  // The second case differs from the customer's address only in the small h of "hauptstr. 1". That
  // already counts as another address, so two forms open, TK1 and then TL1. The third has a quite
  // different address but is a return, which gets the combined form regardless.
  for (const Case& c : {Case{1, customer, {"TN1+"}},
                        Case{1, {"Meier GmbH", "Einkauf", "hauptstr. 1", "88000 Ulm"}, {"TK1+", "TL1+"}},
                        Case{2, {"Lager", "", "Weg 2", "80000 Ort"}, {"TN1+"}}}) {
    SCOPED_TRACE(c.operation);
    show_operation(c.operation);
    set_addresses(customer, c.delivery);
    opened_.clear();
    ui::DialogScript script;
    // The expected entry ends in the lock sign, so the first three characters give the form's
    // name: "TN1+" waits for TN1.
    for (const std::string& form : c.forms) expect_form(script, form.substr(0, 3));
    window_->RechnungLieferung.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened_, c.forms);
    EXPECT_FALSE(window_->VKsperreaufgehoben);
    EXPECT_TRUE(window_->RechnungLieferung.isEnabled());
  }
}

// The post is only requested through the window and carried out later by the event loop. The
// position is thus still in edit state right after the call and browsing after settle(), both
// while the form is open: the request must not wait until the form closes.
TEST_F(A1Sales, PositionPostIsHandledWhileADocumentFormIsOpen) {
  show_operation(1);
  TVDRTable& positions = module_->VKPOS;
  ui::DialogScript script;
  std::vector<int> states;
  script.form(mainwindow::kTL1, [&](TForm& form) {
    positions.Edit();
    positions.FieldByName("Anzahl").SetAsInteger(4);
    window_->post(data::main_window_port::WM_PostVKPOS);
    states.push_back(positions.State());
    ui::test::settle();
    states.push_back(positions.State());
    form.SetModalResult(mrOk);
  });
  window_->Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(states, (std::vector<int>{dsEdit, dsBrowse}));
}

TEST_F(A1Sales, PlusRemembersTheGroupAndAppendsAPosition) {
  rules::testing::add_operation(company_->c1(), 5);
  rules::testing::add_position(company_->c1(), 5, 3, "Gruppe A", "4711", 1, 10);
  // The operation was written through the company's own tables, so the data module's VK needs a
  // refresh before the page can show it.
  module_->VK.Refresh();
  show_operation(5);
  window_->VKPlus.click();
  ui::test::settle();
  // The new position is to follow the one the cursor was on, so the page keeps that one's group
  // and number, here "Gruppe A" and 3, before the insert begins.
  EXPECT_EQ(window_->VKlastupos, "Gruppe A");
  EXPECT_EQ(window_->VKlastuposnr, 3);
  EXPECT_EQ(module_->VKPOS.State(), dsInsert);
  EXPECT_TRUE(window_->VKArtikel.hasFocus());
  module_->VKPOS.Cancel();
}

TEST_F(A1Sales, AFormNobodyRegisteredIsNamedToTheUser) {
  // An empty maker takes the place of the one from SetUp. The page must name the missing form to
  // the user and enable its button again, rather than stay locked after the failed opening.
  session::registriere_modul(mainwindow::kTL1, {});
  show_operation(1);
  ui::DialogScript script;
  script.answer("Das Fenster TL1 ist in dieser Programmversion nicht vorhanden.", mrOk);
  window_->Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(window_->Rechnung.isEnabled());
}

TEST_F(A1Sales, TypedDeliveryLineStopsItsCopyUntilItsFlagIsCleared) {
  TA1& w = *window_;
  show_operation(1);
  // Customer and delivery lines start out equal, and posting ends the edit, so each change below
  // comes from the typing alone.
  set_addresses({"A", "B", "C", "D"}, {"A", "B", "C", "D"});
  ui::test::type_text(w.DBEdit3, "X");
  EXPECT_EQ(module_->VK.FieldByName("LName1").AsString(), w.DBEdit3.text().toStdString());
  ui::test::type_text(w.DBEdit44, "Y");
  // Typing into the delivery line sets its flag to 1. From then on the customer's first name line
  // no longer overwrites it, so LName1 still holds the typed text after the Z. The flag belongs to
  // this one line; the second line is copied as before.
  EXPECT_EQ(w.Tag(data::main_window_port::header_edit::DBEdit44), 1);
  const std::string typed = w.DBEdit44.text().toStdString();
  ui::test::type_text(w.DBEdit3, "Z");
  EXPECT_EQ(module_->VK.FieldByName("LName1").AsString(), typed);
  // Another line is still copied.
  ui::test::type_text(w.DBEdit4, "Q");
  EXPECT_EQ(module_->VK.FieldByName("LName2").AsString(), w.DBEdit4.text().toStdString());
  // The data module clears the flags through the port when VK is posted.
  A1->SetTag(data::main_window_port::header_edit::DBEdit44, 0);
  ui::test::type_text(w.DBEdit3, "W");
  EXPECT_EQ(module_->VK.FieldByName("LName1").AsString(), w.DBEdit3.text().toStdString());
  // Discards the typed header, so nothing of it is stored.
  module_->VK.Cancel();
}

TEST_F(A1Sales, DownOnTheLastPositionDropsAnUnknownArticleAndAppendsOtherwise) {
  TA1& w = *window_;
  show_operation(1);
  TVDRTable& positions = module_->VKPOS;
  positions.Last();
  // The last position is an ordinary one here, so Down starts a new one. The insert is cancelled
  // before counting, which makes before the number of stored positions.
  ui::test::press_key(w.VKArtikel, Qt::Key_Down);
  EXPECT_EQ(positions.State(), dsInsert);
  positions.Cancel();
  const int64_t before = positions.RecordCount();
  // The second half needs a last position that is to be dropped: article 999 with the description
  // "unbekannt". Down must remove it, bring the count back to before and move the focus on to
  // Versandart without starting an insert.
  rules::testing::add_position(company_->c1(), 1, 1, "", "999", 1, 0);
  positions.Refresh();
  positions.Last();
  positions.Edit();
  positions.FieldByName("Bezeichnung").SetAsString("unbekannt");
  positions.Post();
  ASSERT_EQ(positions.RecordCount(), before + 1);
  ui::test::press_key(w.VKArtikel, Qt::Key_Down);
  EXPECT_EQ(positions.RecordCount(), before);
  EXPECT_TRUE(w.Versandart.hasFocus());
}

TEST_F(A1Sales, CustomerListOpensThePickerForCustomersWritingIntoTheCustomerNumber) {
  ui::DialogScript script;
  // Set at the end of the callback, so the test fails if the picker never opened and its checks
  // never ran.
  bool checked = false;
  script.form("F1", [&](TForm& form) {
    auto& picker = dynamic_cast<TF1&>(form);
    EXPECT_EQ(picker.EnthaltenIndex(), 1);
    EXPECT_EQ(picker.Caption(), "Kunden");
    mainwindow::picker_caller* caller = mainwindow::caller_of(picker);
    EXPECT_EQ(caller, static_cast<mainwindow::picker_caller*>(window_.get()));
    // A failed EXPECT does not leave the callback, so the pointer is tested again before it is
    // used.
    if (caller != nullptr) {
      EXPECT_EQ(caller->active_target(), mainwindow::picker_caller::target::sales_customer);
    }
    checked = true;
    form.SetModalResult(mrCancel);
  });
  window_->Kundenliste.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(checked);
}

TEST_F(A1Sales, CustomerListUnderAnotherCaptionOpensNoPicker) {
  ui::DialogScript script;
  // The caption decides whether the list opens. Under "Suchen" neither the button nor a double
  // click on the number field may bring up the picker; the script expects no form at all.
  window_->Kundenliste.setText("Suchen");
  window_->Kundenliste.click();
  const QPointF at(4, 4);
  QMouseEvent double_click(QEvent::MouseButtonDblClick, at, window_->DBEdit2.mapToGlobal(at), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window_->DBEdit2, &double_click);
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

TEST_F(A1Sales, DeleteAsksAndKeepsTheOperationOnNo) {
  rules::testing::add_operation(company_->c1(), 7);
  module_->VK.Refresh();
  show_operation(7);
  // The same question is answered twice. After No the operation must still be found, and only
  // after Yes may the search fail, so the deletion hangs on the answer and not on the click.
  const std::string question =
      "Wollen Sie diesen Vorgang und alle darauf bezogenen Lieferungen, Rechnungen und Bestandsänderungen "
      "wirklich löschen?";
  {
    ui::DialogScript script;
    script.answer(question, mrNo);
    window_->Loeschen.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_TRUE(module_->VK.Locate("Nr", TVariant(7), {}));
  {
    ui::DialogScript script;
    script.answer(question, mrYes);
    window_->Loeschen.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_FALSE(module_->VK.Locate("Nr", TVariant(7), {}));
}

}  // namespace
