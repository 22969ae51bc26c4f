// The sales page's header fields, head-row and document buttons over one
// company, the posted messages of the window with their data, and the
// windows the main window keeps alive and frees when it goes.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Datenbank.h"
#include "app/data/FieldCodes.h"
#include "app/data/Sizes_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/O1_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::shared_company;
using data::testing::fixture_now;

// Operations of the suite's company.
constexpr int kOne = 1;          // one position, customer 12, shipped by post
constexpr int kTwo = 2;          // two positions
constexpr int kEmpty = 3;        // no position
constexpr int kOnline = 4;       // one position, no order date
constexpr int kDelivered = 5;    // one position, delivered
constexpr int kInvoicePaid = 20; // an invoice handed to the bookkeeping
// Seeded with a return row, which is what makes its deletion refused.
constexpr int kReturned = 21;    // goods of it went back as purchase operation 9
constexpr int kPurchase = 40;    // a purchase operation with two positions
// Written to VgNeu of the return row; the refusal message in
// DeleteIsRefusedForBookedOrReturnedOperations names this number.
constexpr int kReturnMade = 9;

// The seed gives this article a delivery mail text but none to its neighbour "C1*0001*0000", so
// the two tell mail delivery from ordinary shipping.
const char* const kOnlineArticle = "B1*0001*0000";

// Changes one field of the row numbered nr and posts it. A number that is not found ends this
// function alone; the caller carries on with the failure recorded.
void set_field(TVDRTable& table, int nr, const char* field, const TVariant& value) {
  ASSERT_TRUE(table.Locate("Nr", TVariant(nr), {}));
  table.Edit();
  table.FieldByName(field).SetValue(value);
  table.Post();
}

// A form of a later folder: records who made it, what its caller set, and
// the state of the main window while it was open.
struct form_log {
  // The counts live outside the form, so they can still be read after the form has been destroyed.
  int made = 0;
  int freed = 0;
};

// Stands in for the document forms: it hands out its three lists to be filled, and the test reads
// them back while the dialog is open.
class document_form : public TForm, public mainwindow::formular {
 public:
  explicit document_form(const std::string& name) { SetName(name); }
  TForm& fenster() override { return *this; }
  // The pointers lead into this object and are good for as long as the form lives. Their order is
  // the order in which the test compares the lists.
  std::vector<TStrings*> textlisten() override { return {&lists[0], &lists[1], &lists[2]}; }
  TStringList lists[3];
};

// Adds nothing to its interface: the test reads startkunde, which the main window sets before the
// form is shown.
class payment_form : public TForm, public mainwindow::zahlungseingang_formular {
 public:
  payment_form() { SetName("Zahlungseingang"); }
  TForm& fenster() override { return *this; }
};

// Stands in for a window that stays open beside the main window. It counts its making and its end,
// and names a work table that is dealt with when the main window goes.
class kept_form : public TForm, public mainwindow::formular {
 public:
  kept_form(const std::string& name, form_log& log, TVDRTable* table) : log_(log), table_(table) {
    SetName(name);
    SetBounds(10, 10, 300, 200);
    ++log_.made;
  }
  ~kept_form() override { ++log_.freed; }
  TForm& fenster() override { return *this; }
  // The table belongs to the test and not to the form, so the test can ask after the form's end
  // whether it still exists.
  TVDRTable* arbeitstabelle() override { return table_; }

 private:
  // A reference, so the log must outlive the form; the test frees the window, and with it the
  // forms, before its logs go out of scope.
  form_log& log_;
  TVDRTable* table_;
};

// Unlike A1Frame, the window is already shown when a test begins, and the stored window sizes are
// in place around it.
class A1Kopf : public shared_company<A1Kopf, ui::test::FormTest> {
 public:
  // Builds the operations named above. The order matters: an operation has to exist before its
  // positions, documents or single fields are written.
  static void seed(TC1& c1) {
    using rules::testing::add_operation;
    using rules::testing::add_position;
    for (int nr : {kOne, kTwo, kEmpty, kOnline, kDelivered, kInvoicePaid, kReturned}) add_operation(c1, nr);
    // Operation 3 is left out and so stays without a position, which several tests need.
    for (int nr : {kOne, kTwo, kOnline, kDelivered, kInvoicePaid, kReturned}) add_position(c1, nr, 1, "", "4711", 1, 10);
    add_position(c1, kTwo, 2, "", "4712", 3, 5);
    // Customer 12 is the number that the payment receipt and the address label must pick up; a
    // party with this number is added at the end.
    set_field(c1.VK, kOne, "Kunde", TVariant(12));
    // The header lists show these codes as words: tax 3 as "Ausland", price level 2 as "Händler"
    // and shipping method 1 as "Post".
    set_field(c1.VK, kOne, "KSteuer", TVariant(3));
    set_field(c1.VK, kOne, "KPreisstufe", TVariant(2));
    set_field(c1.VK, kOne, "Versandart", TVariant(1));
    set_field(c1.VK, kOne, "Versandkosten", TVariant(4.9));
    set_field(c1.VK, kOne, "KName1", TVariant(std::string("Meier GmbH")));
    // Three days back, so a date that was wrongly replaced by the current one is noticed.
    set_field(c1.VK, kDelivered, "BestDatum", TVariant(fixture_now() - 3));
    rules::testing::add_delivery_note(c1, kDelivered, 1, fixture_now());
    rules::testing::add_document(c1.VKRECH, kInvoicePaid, 1, fixture_now());
    // This field in the invoice's row is what makes operation 20 one that the bookkeeping already
    // holds.
    set_field(c1.VKRECH, 1, "PN", TVariant(1));
    c1.VKRET.Append();
    c1.VKRET.FieldByName("Nr").SetAsInteger(1);
    // Ties the returned operation to the purchase operation that came out of the return.
    c1.VKRET.FieldByName("Vorgang").SetAsInteger(kReturned);
    c1.VKRET.FieldByName("VgNeu").SetAsInteger(kReturnMade);
    c1.VKRET.Post();
    rules::testing::add_stock(c1, kOnlineArticle, 5);
    rules::testing::add_stock(c1, "C1*0001*0000", 5);
    // FindKey leaves the cursor on the row found, and the Edit below works on that row; without a
    // match the seed has to stop here.
    ASSERT_TRUE(c1.AEI.FindKey({TVariant("B1"), TVariant(kOnlineArticle)}));
    c1.AEI.Edit();
    c1.AEI.FieldByName("Liefermail").SetAsString("Ihr Zugang: x");
    c1.AEI.Post();
    c1.ITXT.Append();
    c1.ITXT.FieldByName("Name").SetAsString("Bestätigt");
    // With this value the text turns up in the second list of the confirmation form, and not in
    // the lists of the offer.
    c1.ITXT.FieldByName("Verwendung").SetAsString("*5*");
    c1.ITXT.Post();
    rules::testing::add_purchase(c1, kPurchase, 30, fixture_now());
    rules::testing::add_purchase_position(c1, kPurchase, 1, "", "4711", 1, 10);
    rules::testing::add_purchase_position(c1, kPurchase, 2, "", "4712", 2, 10);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(12);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Meier");
    c1.KK.Post();
  }

 protected:
  // Sizes must point to a live object before the window is made, since windows take their stored
  // geometry from it.
  void SetUp() override {
    sizes_.SizesCreate();
    Sizes = &sizes_;
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    open_window();
  }
  // The window goes first because it still stores the geometry of its open windows while it is
  // destroyed. Sizes is then set to null before the object it points to is taken down.
  void TearDown() override {
    window_.reset();
    module_.reset();
    Sizes = nullptr;
    sizes_.SizesDestroy();
  }
  // The old window is freed before the new one is made, so two never exist side by side. Tests
  // call it again to have changed settings read afresh.
  void open_window() {
    window_.reset();
    window_ = CreateForm<TA1>();
    window_->Show();
    ui::test::settle();
  }
  // Moves the module's table, not a control; the window follows through its data source, and
  // settle() lets the messages posted on the way run.
  void show_operation(int nr) {
    ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
  }
  // Registers the document form of class klasse under the form name name.
  void register_document(const char* klasse, const std::string& name) {
    // The name is captured by value because the registered function is called long after this call
    // has returned. It makes a new form on each call.
    session::registriere_modul(klasse, [name]() -> std::unique_ptr<session::sitzungsmodul> {
      return std::make_unique<document_form>(name);
    });
  }
  // True when all the document buttons are enabled. They are switched as a group while a document
  // dialog is open, and one disabled button is enough for false.
  bool group_enabled() {
    TA1& w = *window_;
    for (QPushButton* button : {&w.Angebot, &w.Bestaetigung, &w.BestellungVermerken, &w.Lieferung,
                                &w.Adressetikett, &w.Rechnung, &w.RechnungLieferung, &w.Zahlungseingang,
                                &w.VKVorlageHin, &w.VKVorlageZurueck})
      if (!button->isEnabled()) return false;
    return true;
  }
  TColor letter_colour(QLabel& letter) { return ui::from_qcolor(letter.palette().color(QPalette::WindowText)); }

  // Declared first and therefore destroyed last, after the window and the module.
  session::registrierung_sichern registry_;
  TSizes sizes_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

TEST_F(A1Kopf, HeaderListsShowTheOperationsCodedFields) {
  TA1& w = *window_;
  show_operation(kOne);
  // The list must offer every state of the table and not merely the one in use.
  EXPECT_EQ(w.DBComboBox1.count(), static_cast<int>(std::size(data::customer_tax_states)));
  EXPECT_EQ(w.DBComboBox1.itemText(0), "Inland");
  EXPECT_EQ(w.DBComboBox1.currentText(), "Ausland");
  EXPECT_EQ(w.DBComboBox2.currentText(), QString::fromUtf8("Händler"));
  ASSERT_EQ(w.Versandart.count(), 2);
  EXPECT_EQ(w.Versandart.currentText(), "Post");
  EXPECT_EQ(w.Zahlungsart.itemText(1), "14 Tage 2%");
  EXPECT_EQ(w.DBEdit3.text(), "Meier GmbH");

  const std::filesystem::path folder = std::filesystem::path(ZR_ARTEFACTS);
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(w, (folder / "ausgang_kopf.png").string()));
}

// Each pass starts from the method the one before it chose: Post to Abholung, back to Post, and to
// Abholung again. The default cost replaces whatever stood in the field, even an amount typed by
// hand.
TEST_F(A1Kopf, ChoosingAShippingMethodTakesItsDefaultCostAndRefreshes) {
  TA1& w = *window_;
  show_operation(kOne);
  TVDRTable& vk = module_->VK;
  struct Case {
    // 7.5 is neither default, so if it survives the choice of a method the comparison below fails.
    double typed_cost;  // negative: left as it is
    int key;
    std::string method;
    // The cost as the field edits it: the default of "Post", 4,90 DM, in
    // whole cents of the operation's currency.
    std::string cost;
  };
  // 4.90 DM divided by the fixed rate of 1.95583 is about 2.505, which in whole cents is 2,51.
  for (const Case& c : {Case{-1, Qt::Key_Down, "Abholung", "0"}, Case{7.5, Qt::Key_Up, "Post", "2,51"},
                        Case{-1, Qt::Key_Down, "Abholung", "0"}}) {
    SCOPED_TRACE(c.method);
    if (c.typed_cost >= 0) {
      vk.Edit();
      vk.FieldByName("Versandkosten").SetAsFloat(c.typed_cost);
      vk.Post();
    }
    int refreshes = 0;
    // Set anew in each pass because it captures that pass's own counter.
    vk.AfterRefresh = [&](TDataSet&) { ++refreshes; };
    ui::test::focus(w.Versandart);
    ui::test::press_key(w.Versandart, c.key);
    EXPECT_EQ(w.Versandart.currentText().toStdString(), c.method);
    EXPECT_EQ(vk.FieldByName("Versandkosten").Text(), c.cost);
    // The refresh posted the operation and recomputed it.
    EXPECT_GT(refreshes, 0);
    EXPECT_FALSE(w.exiter) << "set only while the refresh runs";
    EXPECT_EQ(vk.State(), dsBrowse);
    // Read through the company's own table and not the module's, so the amount has to have reached
    // the stored row.
    ASSERT_TRUE(company_->c1().VK.Locate("Nr", TVariant(kOne), {}));
    EXPECT_DOUBLE_EQ(company_->c1().VK.FieldByName("Versandkosten").AsFloat(),
                     vk.FieldByName("Versandkosten").AsFloat());
  }
}

// Costs and tax kind enter into the totals, so changing them has to recompute the operation; the
// cost centre and the orderer do not.
TEST_F(A1Kopf, LeavingCostsOrChoosingTheTaxKindRefreshesTheOperation) {
  TA1& w = *window_;
  show_operation(kTwo);
  int refreshes = 0;
  module_->VK.AfterRefresh = [&](TDataSet&) { ++refreshes; };
  struct Case {
    const char* what;
    QWidget* left;  // focused, then left for the customer number
    bool refreshed;
  };
  for (const Case& c : {Case{"Versandkosten", &w.Versandkosten, true}, Case{"Verpackung", &w.Verpackung, true},
                        Case{"Kostenstelle", &w.Kostenstelle, false}, Case{"Besteller", &w.DBEdit11, false}}) {
    SCOPED_TRACE(c.what);
    ui::test::focus(*c.left);
    // Cleared after the field has the focus, so that refreshes caused by entering it or by leaving
    // the previous field are not counted.
    refreshes = 0;
    ui::test::focus(w.DBEdit2);
    EXPECT_EQ(refreshes > 0, c.refreshed);
  }
  refreshes = 0;
  ui::test::focus(w.DBComboBox1);
  ui::test::press_key(w.DBComboBox1, Qt::Key_Down);
  EXPECT_GT(refreshes, 0) << "choosing the tax kind";
  // The refresh must have posted the choice; an operation still in edit would mean the totals were
  // computed from an unsaved value.
  EXPECT_EQ(module_->VK.State(), dsBrowse);
  EXPECT_EQ(module_->VK.FieldByName("KSteuer").AsInteger(), 1);
}

// Entering the field proposes the date but does not store it: the record is left in edit, so the
// user can still change or drop it.
TEST_F(A1Kopf, EnteringTheEmptyOrderDateSetsNow) {
  TA1& w = *window_;
  show_operation(kOnline);
  // The premise of the first half; a date left over from elsewhere would make the focus change
  // nothing.
  ASSERT_TRUE(w.DBEdit9.text().isEmpty());
  ui::test::focus(w.DBEdit9);
  EXPECT_EQ(module_->VK.State(), dsEdit);
  // The time of day is cut off: the field gets the plain date of the fixture's clock.
  EXPECT_DOUBLE_EQ(module_->VK.FieldByName("BestDatum").AsDateTime(), DateOf(fixture_now()));
  // Drops the proposed date before moving on, so the operation stays undated in the company.
  module_->VK.Cancel();

  show_operation(kDelivered);
  const double stored = module_->VK.FieldByName("BestDatum").AsDateTime();
  ui::test::focus(w.DBEdit9);
  // A field that already has a date is merely entered: no edit begins and the date stays.
  EXPECT_EQ(module_->VK.State(), dsBrowse);
  EXPECT_DOUBLE_EQ(module_->VK.FieldByName("BestDatum").AsDateTime(), stored);
}

// The button fills in a missing date and leaves an existing one alone. Unlike entering the field,
// it also posts the record.
TEST_F(A1Kopf, NotingTheOrderDatesAnUndatedOperationAndColoursB) {
  TA1& w = *window_;
  struct Case {
    int operation;
    bool dated_before;
  };
  for (Case c : {Case{kEmpty, false}, Case{kDelivered, true}}) {
    SCOPED_TRACE(c.operation);
    show_operation(c.operation);
    // Meaningful for the dated operation, whose value must come through the click unchanged.
    const double before = module_->VK.FieldByName("BestDatum").AsDateTime();
    w.BestellungVermerken.click();
    ui::test::settle();
    EXPECT_EQ(module_->VK.State(), dsBrowse);
    ASSERT_TRUE(company_->c1().VK.Locate("Nr", TVariant(c.operation), {}));
    const double stored = company_->c1().VK.FieldByName("BestDatum").AsDateTime();
    EXPECT_DOUBLE_EQ(stored, c.dated_before ? before : DateOf(fixture_now()));
    // Lime is the colour of B for an operation that is ordered, so the letter has to follow the
    // click at once.
    EXPECT_EQ(letter_colour(w.StatusB), clLime);
  }
}

// The pattern: lists filled, button group off, form shown modally, group on again. Each button
// must also give the form the main window as its tag and leave the lock as its case says.
TEST_F(A1Kopf, DocumentButtonsFillTheirListsAndRunTheDialogPattern) {
  TA1& w = *window_;
  register_document(mainwindow::kTI1, "I1");
  register_document(mainwindow::kTJ1, "J1");
  struct Case {
    QPushButton* button;
    std::string form;
    std::vector<std::vector<std::string>> lists;
    // The offer keeps a lifted lock, while the confirmation sets it again before its form opens.
    bool lock_while_open;  // the lock was lifted before the click
  };
  for (const Case& c : {Case{&w.Angebot, "I1", {{"Zahlungsziel"}, {"AGB"}, {}}, true},
                        Case{&w.Bestaetigung, "J1", {{}, {QString::fromUtf8("Bestätigt").toStdString()}, {}}, false}}) {
    SCOPED_TRACE(c.form);
    show_operation(kOne);
    // Lifted before every click, so that a false seen in the dialog can only come from the click.
    w.VKsperreaufgehoben = true;
    ui::DialogScript script;
    script.form(c.form, [&](TForm& form) {
      // The cast to a reference throws if another kind of form was opened, instead of passing on a
      // null pointer.
      auto& document = dynamic_cast<document_form&>(form);
      for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> got;
        for (int k = 0; k < document.lists[i].Count(); ++k) got.push_back(document.lists[i][k]);
        EXPECT_EQ(got, c.lists[i]) << "list " << i;
      }
      EXPECT_EQ(form.TagAs<TForm>(), static_cast<TForm*>(window_.get()));
      EXPECT_EQ(w.VKsperreaufgehoben, c.lock_while_open);
      EXPECT_FALSE(w.Lieferung.isEnabled()) << "the group is off while the form is open";
      // Ends the modal loop; without a result the click below would not return.
      form.SetModalResult(mrOk);
    });
    c.button->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(group_enabled());
    w.VKsperreaufgehoben = false;
  }
  // Without a position no form opens (an unscripted one fails the test).
  show_operation(kEmpty);
  ui::DialogScript none;
  w.Angebot.click();
  w.Bestaetigung.click();
  ui::test::settle();
  EXPECT_TRUE(none.seen().empty());
}

// This button opens its form directly: the customer is passed on, but the button group stays
// enabled and no stored geometry is applied.
TEST_F(A1Kopf, PaymentReceiptOpensForTheCustomerWithoutTheDialogPattern) {
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTZahlungseingang,
                             []() -> std::unique_ptr<session::sitzungsmodul> { return std::make_unique<payment_form>(); });
  // Stored on purpose under the form's name, so that a width of 500 in the dialog would show that
  // the geometry had been used.
  sizes_.SS.store("Zahlungseingang", {40, 50, 500, 400});
  show_operation(kOne);
  ui::DialogScript script;
  script.form("Zahlungseingang", [&](TForm& form) {
    EXPECT_EQ(dynamic_cast<payment_form&>(form).startkunde, 12);
    EXPECT_TRUE(group_enabled());
    EXPECT_NE(form.Width(), 500) << "no stored geometry";
    form.SetModalResult(mrOk);
  });
  w.Zahlungseingang.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

// Outside series mode the label list holds just the customer of the operation shown, already
// selected.
TEST_F(A1Kopf, AnAddressLabelOutsideSeriesModeTakesTheOperationsCustomer) {
  using mainwindow::testing::label_form;
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTP1,
                             []() -> std::unique_ptr<session::sitzungsmodul> { return std::make_unique<label_form>(); });
  show_operation(kOne);
  // Filled in the dialog and compared after it, when the form and its list no longer need to
  // exist.
  std::vector<std::string> listed;
  ui::DialogScript script;
  script.form("P1", [&](TForm& form) {
    QListWidget& list = dynamic_cast<label_form&>(form).ListBox1();
    for (int row = 0; row < list.count(); ++row) {
      EXPECT_TRUE(list.item(row)->isSelected()) << row;
      listed.push_back(list.item(row)->text().toStdString());
    }
    EXPECT_FALSE(w.Adressetikett.isEnabled());
    form.SetModalResult(mrOk);
  });
  w.Adressetikett.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(listed, std::vector<std::string>{"12"});
  EXPECT_TRUE(group_enabled());
}

// Follows one picker through its life (made, hidden, moved, shown again, freed) and adds two
// registered windows to see what becomes of their work tables.
TEST_F(A1Kopf, KeptWindowsAreMadeOnceAndStoredClosedAndFreedWithTheWindow) {
  TA1& w = *window_;
  // Declared before the forms are made and alive until the test ends, since each form writes its
  // end into its log.
  form_log open_sales, open_purchases;
  TVDRTable open_table, closed_table;
  for (auto [table, name] : {std::pair{&open_table, "OffeneAusgaenge"}, {&closed_table, "OffeneEingaenge"}}) {
    table->SetDatabaseName(Datenbank);
    table->SetTableName(name);
    table->FieldDefs().Add("Nr", ftInteger);
    table->CreateTable();
  }
  // Just this one is opened: whether a work table is deleted at the end depends on its being open.
  open_table.Open();
  session::registriere_modul(mainwindow::kTA37, [&]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<kept_form>("A37", open_sales, &open_table);
  });
  session::registriere_modul(mainwindow::kTA38, [&]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<kept_form>("A38", open_purchases, &closed_table);
  });
  // The client width of 760 checked below comes from here.
  sizes_.SS.store("O1", {60, 70, 760, 520});

  w.Auftraege.click();
  ui::test::settle();
  mainwindow::formular* picker = w.offenes_fenster(mainwindow::kTO1);
  // Fatal, because the picker is used through this pointer from here on.
  ASSERT_NE(picker, nullptr);
  EXPECT_NE(dynamic_cast<TO1*>(picker), nullptr) << "the main window makes its pickers itself";
  TForm& shown = picker->fenster();
  EXPECT_TRUE(shown.isVisible());
  EXPECT_FALSE(shown.Modal());
  EXPECT_EQ(shown.ClientWidth(), 760) << "made with its stored geometry, the client area without the frame";
  shown.Hide();
  // Differs from the stored geometry, so the second click shows whether the window keeps its place
  // or is put back to the stored one.
  shown.SetBounds(90, 100, 780, 530);
  w.Auftraege.click();
  ui::test::settle();
  EXPECT_EQ(w.offenes_fenster(mainwindow::kTO1), picker) << "made once";
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.Width(), 780) << "shown again where it was";
  // Taken while the window still exists, to be compared with what is stored when it goes.
  const int client = shown.ClientWidth();
  w.zeige_fenster(mainwindow::kTA37);
  w.zeige_fenster(mainwindow::kTA38);
  // A window that was never asked for is reported as null and is not made by the question.
  EXPECT_EQ(w.offenes_fenster(mainwindow::kTR1), nullptr);

  // QPointer becomes null when its object is destroyed, so the end of the picker can be checked
  // without touching freed memory.
  const QPointer<TForm> picker_alive(&shown);
  // Frees the main window in the middle of the test; everything below looks at what it left
  // behind. TearDown resets the empty pointer again, which does nothing.
  window_.reset();
  EXPECT_TRUE(picker_alive.isNull());
  EXPECT_EQ(open_sales.freed, 1);
  EXPECT_EQ(open_purchases.freed, 1);
  const std::optional<data::window_geometry> stored = sizes_.SS.find("O1");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->width, client) << "the client area is stored, not the frame";
  EXPECT_FALSE(open_table.Active());
  EXPECT_FALSE(open_table.Exists()) << "an open work table is deleted";
  EXPECT_TRUE(closed_table.Exists()) << "a closed one is left";
  // The window left this table alone, so the test has to remove it.
  closed_table.DeleteTable();
}

// Each button is clicked with the focus in another field, so a focus in the customer number
// afterwards is the button's doing.
TEST_F(A1Kopf, HeadRowButtonsMoveAppendAndFocusTheCustomerNumber) {
  TA1& w = *window_;
  TVDRTable& vk = module_->VK;
  show_operation(kTwo);
  struct Case {
    QPushButton* button;
    int nr;
  };
  // The last two numbers are found by moving through the table and are not assumed, so further
  // operations in the company do no harm.
  vk.Last();
  const int last = vk.FieldByName("Nr").AsInteger();
  vk.Prior();
  const int before_last = vk.FieldByName("Nr").AsInteger();
  show_operation(kTwo);
  // The cases form one walk: from operation 2 on to 3, back to 2, to the end, and one back from
  // there.
  for (Case c : {Case{&w.Naechster, kEmpty}, Case{&w.Vorheriger, kTwo}, Case{&w.Letzter, last},
                 Case{&w.Vorheriger, before_last}}) {
    SCOPED_TRACE(c.button->text().toStdString());
    ui::test::focus(w.Versandkosten);
    ui::test::click(*c.button);
    EXPECT_EQ(vk.FieldByName("Nr").AsInteger(), c.nr);
    EXPECT_EQ(w.DBEdit2.text().toStdString(), vk.FieldByName("Kunde").DisplayText());
    EXPECT_TRUE(w.DBEdit2.hasFocus());
  }
  const int64_t count = vk.RecordCount();
  ui::test::click(w.Neu);
  // Exactly one more: the append must neither be missing nor happen twice.
  EXPECT_EQ(vk.RecordCount(), count + 1);
  EXPECT_GT(vk.FieldByName("Nr").AsInteger(), last);
  // If the controls stayed disabled after the append, the window would go on showing the operation
  // before it.
  EXPECT_FALSE(vk.ControlsDisabled());
  EXPECT_EQ(w.DBEditNr.text().toStdString(), vk.FieldByName("Auftrag").DisplayText());
  EXPECT_TRUE(w.DBEdit2.hasFocus());
  // Removes the new operation, on which the cursor still stands.
  vk.Delete();
}

// A double click on "Neu", as the window system delivers it (press,
// release, press, release in quick succession), starts one operation on
// either page; two single clicks start two.
TEST_F(A1Kopf, ADoubleClickOnNeuStartsOneOperation) {
  TA1& w = *window_;
  struct Case {
    QPushButton* button;
    TVDRTable* table;
    QWidget* tab;
  };
  for (const Case& c : {Case{&w.Neu, &module_->VK, &w.TabSheet1}, Case{&w.EKNeu, &module_->EK, &w.TabSheet2}}) {
    SCOPED_TRACE(c.button == &w.Neu ? "Ausgang" : "Eingang");
    w.PageControl1.setCurrentWidget(c.tab);
    ui::test::settle();
    // The events go to the top-level window, so the button's centre has to be given in the
    // window's coordinates.
    const QPoint at = c.button->mapTo(&w, c.button->rect().center());
    const int64_t count = c.table->RecordCount();
    QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {}, at);
    ui::test::settle();
    // The second press of the pair must not start another operation.
    EXPECT_EQ(c.table->RecordCount(), count + 1);
    // Apart in time, each click is a click of its own.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at, QTest::mouseDoubleClickInterval);
    ui::test::settle();
    EXPECT_EQ(c.table->RecordCount(), count + 2);
    // Both new operations stand at the end of the table, so deleting the last one twice brings
    // back the old count.
    for (int made = 0; made < 2; ++made) {
      c.table->Last();
      c.table->Delete();
    }
  }
  w.PageControl1.setCurrentWidget(&w.TabSheet1);
}

// Mail delivery needs all of this together: an article with a delivery mail text, no other
// position in the operation, and no delivery yet. Each case that keeps the ordinary caption breaks
// one of these.
TEST_F(A1Kopf, ShippingNoticeReadsMailDeliveryForASingleOnlineArticle) {
  TA1& w = *window_;
  struct Case {
    int operation;
    // A position added to the empty operation is its first and can still be delivered by mail; one
    // added to operation 4 is its second and cannot.
    bool append;  // a new position instead of the first one
    const char* typed;
    const char* caption;
  };
  for (Case c : {Case{kOnline, false, "B1-1", "Lieferung per EMail"},
                 Case{kOnline, false, "C1-1", "Versandmitteilung"},
                 Case{kTwo, false, "B1-1", "Versandmitteilung"},
                 Case{kDelivered, false, "B1-1", "Versandmitteilung"},
                 Case{kEmpty, true, "B1*0001*0000", "Lieferung per EMail"},
                 Case{kOnline, true, "B1-1", "Versandmitteilung"}}) {
    SCOPED_TRACE(std::to_string(c.operation) + " " + c.typed);
    show_operation(c.operation);
    // Put back by hand, because an earlier case may have left the mail caption standing.
    w.Versandmitteilung.setText("Versandmitteilung");
    if (c.append) module_->VKPOS.Append();
    ui::test::settle();
    ui::test::focus(w.VKArtikel);
    w.VKArtikel.selectAll();
    ui::test::type_text(w.VKArtikel, c.typed);
    // Read while the article field still has the focus, so the caption has to follow the typing
    // and not the storing of the position.
    EXPECT_EQ(w.Versandmitteilung.text().toStdString(), c.caption);
    // Drops the typed article, so every case starts from the seeded positions.
    module_->VKPOS.Cancel();
    ui::test::settle();
  }
  // The caption stays once the position is stored; another operation's
  // article is another article, and the caption goes back.
  show_operation(kOnline);
  w.Versandmitteilung.setText("Lieferung per EMail");
  show_operation(kTwo);
  EXPECT_EQ(w.Versandmitteilung.text(), "Versandmitteilung");
}

// One missing value of the three is enough to disable the button.
TEST_F(A1Kopf, ShippingNoticeStaysEnabledOnlyWithServerUserAndPassword) {
  TC1& c1 = company_->c1();
  struct Case {
    const char* server;
    const char* user;
    const char* password;
    bool enabled;
  };
  for (Case c : {Case{"", "", "", false}, Case{"smtp.example.de", "post", "geheim", true},
                 Case{"smtp.example.de", "", "geheim", false}, Case{"smtp.example.de", "post", "", false}}) {
    SCOPED_TRACE(std::string(c.server) + "/" + c.user + "/" + c.password);
    // The numbers 101, 102 and 103 are the settings for server, user and password, in the order of
    // the fields above.
    for (auto [art, value] : {std::pair{101, c.server}, {102, c.user}, {103, c.password}})
      c1.seteinstellung(art, fixture_now() - 10, value, "Mail");
    // The settings changed under a window that was already open; a new one has to read them.
    open_window();
    EXPECT_EQ(window_->Versandmitteilung.isEnabled(), c.enabled);
  }
}

// The second message contains the 9 taken from VgNeu of the seeded return row, so the user learns
// which operation has to go first.
TEST_F(A1Kopf, DeleteIsRefusedForBookedOrReturnedOperations) {
  TA1& w = *window_;
  struct Case {
    int operation;
    std::string message;
  };
  for (const Case& c :
       {Case{kInvoicePaid,
             "Der Vorgang darf nicht gelöscht werden, weil sich Buchungen bzw. Zahlungseingänge darauf beziehen!"},
        Case{kReturned, "Der Vorgang darf nicht gelöscht werden, weil sich Retouren darauf beziehen. Sie müssen "
                        "zunächst den Vorgang (Eingang) Nr.9 löschen."}}) {
    SCOPED_TRACE(c.operation);
    show_operation(c.operation);
    ui::DialogScript script;
    script.answer(c.message, mrOk);
    w.Loeschen.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    // The operation and its positions must both be there still: the refusal has to come before
    // anything is deleted.
    EXPECT_TRUE(company_->c1().VK.Locate("Nr", TVariant(c.operation), {}));
    EXPECT_TRUE(company_->c1().VKPOS.Locate("Nr", TVariant(c.operation), {}));
  }
}

// The refresh unlinks or moves things before it is done, so an exception halfway must not leave
// the window cut off from its data.
TEST_F(A1Kopf, RefreshFailingMidwayRestoresLinkPositionAndDisplay) {
  TA1& w = *window_;
  show_operation(kTwo);
  TVDRTable& positions = module_->VKPOS;
  // The index of the last position is noted and then compared with the first one's. Were they
  // equal, a cursor wrongly sent back to the first position would go unnoticed.
  positions.Last();
  const int index = positions.FieldByName("Index").AsInteger();
  ASSERT_NE(index, 0);
  positions.First();
  ASSERT_NE(positions.FieldByName("Index").AsInteger(), index);
  positions.Last();
  // Thrown from the event before the refresh, so it strikes after the handler has begun its work
  // and before the data is read again.
  module_->VK.BeforeRefresh = [](TDataSet&) { throw std::runtime_error("Lesefehler"); };
  ui::DialogScript script;
  // The exception's text reaches the user as a message and does not leave the event loop.
  script.answer("Lesefehler", mrOk);
  w.post(TA1::ZR_RefreshVK);
  ui::test::settle();
  module_->VK.BeforeRefresh = nullptr;
  EXPECT_TRUE(script.done());
  // Left set, the flag would make the window believe that a refresh was still running.
  EXPECT_FALSE(w.exiter);
  EXPECT_EQ(positions.MasterSource(), &module_->VKsource);
  EXPECT_EQ(positions.FieldByName("Nr").AsInteger(), kTwo);
  EXPECT_EQ(positions.FieldByName("Index").AsInteger(), index);
  // Controls left disabled would freeze the display even with the cursor in the right place; the
  // next check compares what is really shown.
  EXPECT_FALSE(positions.ControlsDisabled());
  EXPECT_EQ(w.VKArtikel.text().toStdString(), positions.FieldByName("Artikel").DisplayText());
}

TEST_F(A1Kopf, PostedMessagesChangePaymentPartyAndPurchaseView) {
  TA1& w = *window_;
  show_operation(kOne);
  // 1025: the payment method the data module fell back to.
  w.post(data::main_window_port::ZR_ChangeZA, 2);
  EXPECT_EQ(module_->VK.State(), dsBrowse) << "only when the message runs";
  ui::test::settle();
  EXPECT_EQ(module_->VK.State(), dsEdit);
  EXPECT_EQ(module_->VK.FieldByName("Zahlungsart").AsInteger(), 2);
  // The message leaves the payment method unposted, so it can be dropped here.
  module_->VK.Cancel();

  // 1032: a number typed for a new party exists; the entry goes, the party shows.
  module_->KK.Append();
  // Posted while the new entry is still open; the handler has to give it up before it can move to
  // the existing party.
  w.post(data::main_window_port::WMKundevorhanden, 12);
  ui::test::settle();
  EXPECT_EQ(module_->KK.State(), dsBrowse);
  EXPECT_EQ(module_->KK.FieldByName("Nr").AsInteger(), 12);

  // 1126: the purchase operation is refreshed and keeps its position,
  // except while the description reads "unbekannt".
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kPurchase), {}));
  TVDRTable& positions = module_->EKPOS;
  positions.Last();
  const int index = positions.FieldByName("Index").AsInteger();
  int refreshes = 0;
  module_->EK.AfterRefresh = [&](TDataSet&) { ++refreshes; };
  w.post(data::main_window_port::ZR_RefreshEK);
  ui::test::settle();
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(positions.MasterSource(), &module_->EKsource);
  EXPECT_EQ(positions.FieldByName("Index").AsInteger(), index);
  w.EKBezeichnung.setText("unbekannt");
  w.post(data::main_window_port::ZR_RefreshEK);
  ui::test::settle();
  // The count is unchanged, so the message was ignored while the description read "unbekannt".
  EXPECT_EQ(refreshes, 1);
}

// An article made in this session through the window data module, as the
// article form makes it, is found by its number typed into a position, with
// or without the variant parts, wherever the cursor stood in the new
// position's empty article (a click leaves it where it fell, Down and "+"
// leave it behind the text); letters in the quantity are refused.
TEST_F(A1Kopf, ATypedArticleNumberFindsTheArticleAndLettersInTheQuantityAreRefused) {
  TA1& w = *window_;
  module_->AST.Append();
  module_->AST.FieldByName("ARTIKELNUMMER").SetAsString("1000");
  module_->AST.FieldByName("KURZBEZEICHNUNG").SetAsString("Schraube M4");
  module_->AST.Post();
  struct Entry {
    const char* typed;
    // The empty article "0*0000*0000" has 11 characters, so 11 is behind the text, 3 is within it
    // and 0 is in front of it.
    int cursor;  // -1: the whole text selected
  };
  for (const Entry& e : {Entry{"1000", -1}, Entry{"1000*0000*0000", -1}, Entry{"1000", 11}, Entry{"1000", 3},
                         Entry{"1000*0000*0000", 0}}) {
    SCOPED_TRACE(std::string(e.typed) + " at " + std::to_string(e.cursor));
    show_operation(kEmpty);
    module_->VKPOS.Append();
    ui::test::settle();
    ui::test::focus(w.VKArtikel);
    // The cursor positions above count on exactly this text; with another one they would mean
    // something else.
    ASSERT_EQ(w.VKArtikel.text().toStdString(), "0*0000*0000");
    if (e.cursor < 0) {
      w.VKArtikel.selectAll();
    } else {
      w.VKArtikel.setCursorPosition(e.cursor);
    }
    ui::DialogScript none;
    ui::test::type_text(w.VKArtikel, e.typed);
    // The quantity field takes the focus, which ends the entry of the article and lets the lookup
    // run.
    ui::test::focus(w.VKAnzahl);
    EXPECT_TRUE(none.seen().empty()) << (none.seen().empty() ? "" : none.seen().front());
    // Both ways of typing must end in the same full number, with the missing parts filled by
    // zeros.
    EXPECT_EQ(module_->VKPOS.FieldByName("Artikel").AsString(), "1000*0000*0000");
    EXPECT_EQ(module_->VKPOS.FieldByName("Bezeichnung").AsString(), "Schraube M4");
    module_->VKPOS.Cancel();
    ui::test::settle();
  }
  show_operation(kOne);
  const double anzahl = module_->VKPOS.FieldByName("Anzahl").AsFloat();
  w.VKsperreaufgehoben = true;
  {
    ui::DialogScript script;
    script.answer("„abc“ ist keine gültige Zahl. Bitte geben Sie im Feld „Anzahl“ eine Zahl wie 12,50 ein.", mrOk);
    ui::test::focus(w.VKAnzahl);
    w.VKAnzahl.selectAll();
    ui::test::type_text(w.VKAnzahl, "abc");
    // Leaving the field is what has the text examined; the focus then has to come back from here
    // to the quantity.
    ui::test::focus(w.VKEinheit);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(w.VKAnzahl.hasFocus()) << "back to the entry to mend it";
    EXPECT_EQ(w.VKAnzahl.text().toStdString(), module_->VKPOS.FieldByName("Anzahl").DisplayText())
        << "the stored quantity shows again";
  }
  // The refused entry may have left the position in edit, which would keep the check below from
  // seeing the stored value.
  if (module_->VKPOS.State() != dsBrowse) module_->VKPOS.Cancel();
  ui::test::settle();
  EXPECT_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), anzahl) << "nothing stored";
}

// Letters in a money field of either page are refused with one message
// naming the field; the stored amount stays and shows again, and the totals
// keep counting it.
TEST_F(A1Kopf, LettersInAMoneyFieldAreRefusedAndTheAmountStays) {
  TA1& w = *window_;
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kPurchase), {}));
  struct Case {
    TDBEdit* field;
    QWidget* tab;
    // Lies on the same page as the field, because a control on a hidden page could not take the
    // focus.
    QWidget* next;
    const char* caption;
    TVDRTable* table;
  };
  for (const Case& c : {Case{&w.Versandkosten, &w.TabSheet1, &w.DBEdit2, "Versandkosten", &module_->VK},
                        Case{&w.Verpackung, &w.TabSheet1, &w.DBEdit2, "Verpackung", &module_->VK},
                        Case{&w.EKVersandkosten, &w.TabSheet2, &w.DBEdit101, "Versandkosten", &module_->EK}}) {
    SCOPED_TRACE(c.field->Field()->FieldName());
    show_operation(kOne);
    w.PageControl1.setCurrentWidget(c.tab);
    ui::test::settle();
    const double stored = c.field->Field()->AsFloat();
    // Kept as the text shown, so a change in the total's display counts as well as one in its
    // value.
    const std::string total = (c.table == &module_->VK ? w.GesamtBrutto : w.EKGesamtBrutto).text().toStdString();
    ui::DialogScript script;
    script.answer(std::string("„xyz“ ist keine gültige Zahl. Bitte geben Sie im Feld „") + c.caption +
                      "“ eine Zahl wie 12,50 ein.",
                  mrOk);
    ui::test::focus(*c.field);
    c.field->selectAll();
    ui::test::type_text(*c.field, "xyz");
    ui::test::focus(*c.next);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(c.field->hasFocus()) << "back to the entry to mend it";
    EXPECT_EQ(c.field->text().toStdString(), c.field->Field()->Text());
    EXPECT_EQ(c.field->Field()->AsFloat(), stored);
    // Posting brings out a letter entry that was quietly turned into a number: it would now be
    // stored, and the comparison with the old amount would fail.
    if (c.table->State() != dsBrowse) c.table->Post();
    EXPECT_EQ(c.field->Field()->AsFloat(), stored) << "nothing of the letters stored";
    EXPECT_EQ((c.table == &module_->VK ? w.GesamtBrutto : w.EKGesamtBrutto).text().toStdString(), total);
  }
  w.PageControl1.setCurrentWidget(&w.TabSheet1);
}

// "<" and ">" clicked while Anzahl holds letters: the entry is refused with
// a message naming the field, nothing of it is stored, and the button
// either moves to its operation or the message has said why not.
TEST_F(A1Kopf, RecordButtonsWithLettersInTheQuantitySayWhyOrMove) {
  TA1& w = *window_;
  // Run on the spot to move to operation 2 first, so the quantity read is that of the position
  // tested below.
  const double anzahl = [&] {
    show_operation(kTwo);
    return module_->VKPOS.FieldByName("Anzahl").AsFloat();
  }();
  for (QPushButton* button : {&w.Vorheriger, &w.Naechster}) {
    SCOPED_TRACE(button->text().toStdString());
    show_operation(kTwo);
    module_->VKPOS.First();
    w.VKsperreaufgehoben = true;
    ui::test::focus(w.VKAnzahl);
    w.VKAnzahl.selectAll();
    ui::test::type_text(w.VKAnzahl, "abc");
    // Set up after the typing, so the message has to come from the click, which takes the focus
    // out of the field.
    ui::DialogScript script;
    script.answer("„abc“ ist keine gültige Zahl. Bitte geben Sie im Feld „Anzahl“ eine Zahl wie 12,50 ein.", mrOk);
    ui::test::click(*button);
    const bool moved = module_->VK.FieldByName("Nr").AsInteger() != kTwo;
    // Names the worst outcome separately, a button that does nothing and gives no reason; the next
    // line then asks for the message in either case.
    EXPECT_TRUE(script.done() || moved) << "the button neither moved nor said why";
    EXPECT_TRUE(script.done()) << "the refused quantity is told";
    // The click may or may not have moved, so the test returns to operation 2 before it looks at
    // the stored quantity.
    show_operation(kTwo);
    if (module_->VKPOS.State() != dsBrowse) module_->VKPOS.Cancel();
    module_->VKPOS.First();
    EXPECT_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), anzahl) << "nothing of the letters stored";
  }
}

}  // namespace
