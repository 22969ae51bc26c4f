// The main menu over one company: the tree of entries, the form each entry
// asks for and whether pending edits go first, the entries that work in
// steps (dunning, ordering, stocktaking, payment receipt, account export,
// manual, product information).

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QListWidget>
#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/Sizes_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1Menu.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PK_.h"
#include "app/mainwindow/TR_.h"
#include "app/session/Timermessage_.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::fixture_now;
using data::testing::shared_company;

constexpr int kOperation = 1;
constexpr int kDunnedCustomer = 12;
// Two purchase operations, the second with a position.
constexpr int kFirstPurchase = 70;
// This number must stay above kFirstPurchase: the previous button is expected to step from 71 to
// 70, and a newly made operation must get a number above 71.
constexpr int kSecondPurchase = 71;

// A form of a later folder as the menu makes it, at a size below the
// geometry the tests store, so a placed form shows the stored size.
template <class Kind>
class later_form : public TForm, public Kind {
 public:
  // The name doubles as the key under which the tests store a geometry. A form left alone stays
  // 200 wide; one placed by the menu shows the stored 500, so the width alone tells the two apart.
  explicit later_form(const std::string& name) {
    SetName(name);
    SetClientSize(200, 150);
  }
  TForm& fenster() override { return *this; }
};

class text_list_form : public later_form<mainwindow::formular> {
 public:
  using later_form::later_form;
  // The order counts: the menu is expected to fill the first list with the texts of usage 1 and
  // the second with those of usage 2. The pointers lead into the form, which keeps ownership.
  std::vector<TStrings*> textlisten() override { return {&first, &second}; }
  TStringList first, second;
};

class correspondence_form : public later_form<mainwindow::schriftverkehr_formular> {
 public:
  using later_form::later_form;
  QListWidget& ListBox1() override { return list1; }
  QListWidget& ListBox2() override { return list2; }
  // Both lists are members and also children of the form. Members are destroyed before the base
  // class, so each list leaves its parent before Qt would delete the remaining children.
  QListWidget list1{this}, list2{this};
};

template <class Form>
void register_form(const char* klasse) {
  // The lambda keeps the pointer, not a copy of the text, so klasse must outlive the registration;
  // the callers pass constants. The form gets its own registration key as its name.
  session::registriere_modul(klasse, [klasse]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<Form>(klasse);
  });
}

// One line per entry: the caption, its shortcut, hidden and disabled
// marks; separators as a dash line; submenus indented.
void dump(const QList<QAction*>& actions, int depth, std::ostringstream& out) {
  for (const QAction* action : actions) {
    out << std::string(static_cast<size_t>(depth) * 2, ' ');
    if (action->isSeparator()) {
      // A separator ends its line here, so its visibility and enabled state never reach the dump.
      out << "----\n";
      continue;
    }
    out << '"' << action->text().toStdString() << '"';
    if (!action->shortcut().isEmpty()) out << " [" << action->shortcut().toString().toStdString() << ']';
    if (!action->isVisible()) out << " hidden";
    if (!action->isEnabled()) out << " disabled";
    out << '\n';
    // The recursion comes after the line break, so a submenu's entries follow their parent, two
    // spaces deeper for each level.
    if (action->menu() != nullptr) dump(action->menu()->actions(), depth + 1, out);
  }
}

// Binary mode keeps line ends as they are stored, so the comparison is byte for byte. A file that
// cannot be opened yields an empty string, and the comparison with the tree then fails.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Base of both suites. Each suite passes itself as Suite and brings a static seed(TC1&) with its
// rows, while the module and the window are made anew for every test.
template <class Suite>
class menu_test : public shared_company<Suite, ui::test::FormTest> {
 protected:
  void SetUp() override {
    sizes_.SizesCreate();
    // The global pointer is set before the module and the window are made, so both can already
    // find the stored sizes while they are created.
    Sizes = &sizes_;
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    window_ = CreateForm<TA1>();
    window_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    // The reverse of SetUp: the window goes before the module whose tables it shows, and the sizes
    // go last, after the global pointer is cleared.
    window_.reset();
    module_.reset();
    Sizes = nullptr;
    sizes_.SizesDestroy();
  }
  // A pending edit of the sales operation shown.
  void edit_operation() {
    // A failed ASSERT only leaves this helper, not the test that called it. A test that cannot go
    // on without the operation has to locate it itself.
    ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(kOperation), {}));
    module_->VK.Edit();
    module_->VK.FieldByName("KName1").SetAsString("Meier & Sohn");
  }
  // True only for a changed existing record; a record being inserted does not count.
  bool pending() const { return module_->VK.State() == dsEdit; }
  void cancel_edit() {
    // Does nothing once the menu has posted the edit, so it can be called after either outcome. It
    // does not take back what was posted.
    if (pending()) module_->VK.Cancel();
  }

  // Declared first, hence built before the other members and destroyed after them, when the window
  // and the module are long gone.
  session::registrierung_sichern registry_;
  TSizes sizes_;
  std::unique_ptr<TB1> module_;
  std::unique_ptr<TA1> window_;
};

class A1Menu : public menu_test<A1Menu> {
 public:
  static void seed(TC1& c1) {
    rules::testing::add_operation(c1, kOperation);
    // The quantity of 2 is what the calculator test later expects as its start value.
    const int position = rules::testing::add_position(c1, kOperation, 1, "", "4711", 2, 10);
    rules::testing::set_position_field(c1.VKPOS, kOperation, position, "Steuer", 1);
    // A company charging VAT, 19 % under the standard code.
    c1.seteinstellung(29, EncodeDate(2000, 1, 1), "1", "");
    // The rate is stored as text and as a fraction: 0.19 appears as 19 in the price calculator and
    // turns 100 net into 119 gross.
    c1.seteinstellung(51, EncodeDate(2000, 1, 1), FloatToStr(0.19), "");
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kDunnedCustomer);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Meier");
    c1.KK.FieldByName("Saldo").SetAsFloat(100000);
    c1.KK.Post();
    // The operation gets its customer only now because the customer's row has to be written first.
    // ASSERT works here since seed returns nothing.
    ASSERT_TRUE(c1.VK.Locate("Nr", TVariant(kOperation), {}));
    c1.VK.Edit();
    c1.VK.FieldByName("Kunde").SetAsInteger(kDunnedCustomer);
    c1.VK.Post();
    // An unpaid invoice long past its due date.
    c1.VKRECH.Append();
    c1.VKRECH.FieldByName("Vorgang").SetAsInteger(kOperation);
    c1.VKRECH.FieldByName("Nr").SetAsInteger(1);
    // Both dates hang on the fixture's clock, so the invoice does not age with the calendar:
    // written 60 days ago, due 45 days ago, with 119 claimed and nothing paid.
    c1.VKRECH.FieldByName("Datum").SetAsDateTime(fixture_now() - 60);
    c1.VKRECH.FieldByName("Forderung").SetAsFloat(119);
    c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(0);
    c1.VKRECH.FieldByName("Faellig").SetAsDateTime(fixture_now() - 45);
    c1.VKRECH.Post();
    rules::testing::add_purchase(c1, kFirstPurchase, 30, fixture_now());
    rules::testing::add_purchase(c1, kSecondPurchase, 30, fixture_now());
    rules::testing::add_purchase_position(c1, kSecondPurchase, 1, "", "4711", 6, 8);
    // Customers with a lock in the lower bits of their conditions.
    for (auto [nr, konditionen] : {std::pair{31, 9}, {32, 10}, {33, 8}}) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(nr);
      c1.KK.FieldByName("Art").SetAsInteger(1);
      c1.KK.FieldByName("Name1").SetAsString("Kunde");
      // 9 is 8 + 1 and 10 is 8 + 2, so each carries one lock bit; 8 has both low bits clear.
      // Customer 33 thus shows that a higher bit alone gives no notice.
      c1.KK.FieldByName("Konditionen").SetAsInteger(konditionen);
      c1.KK.Post();
    }
  }
};

// A company without operations and dunning items.
class A1MenuNothingDue : public menu_test<A1MenuNothingDue> {
 public:
  // Left empty on purpose: the tests of this suite depend on finding no sales operation and
  // nothing to dun.
  static void seed(TC1&) {}
};

TEST_F(A1Menu, TreeOfEntriesEqualsTheGoldenList) {
  std::ostringstream tree;
  dump(window_->MainMenu1.actions(), 0, tree);
  const std::filesystem::path golden = std::filesystem::path(ZR_MAINWINDOW_TESTDATA) / "main_menu.txt";
  // The whole tree is compared as one text, so a changed caption, shortcut, mark or order fails
  // the test. The message prints the actual tree in the form the golden file has.
  EXPECT_EQ(tree.str(), read_file(golden)) << tree.str();
}

TEST_F(A1Menu, EachEntryAsksForItsFormAfterPostingOrNot) {
  TA1& w = *window_;
  struct Case {
    QAction* entry;
    const char* klasse;
    // Whether the pending edit of the sales operation must be stored by the time the form is
    // shown.
    bool posts;
    // Whether the form must appear in its stored geometry instead of its own size.
    bool placed;
  };
  const std::vector<Case> cases = {
      {w.Einstellungen1, mainwindow::kTEinstell, false, true},
      {w.Bestelliste1, mainwindow::kTA28, true, true},
      {w.Preisliste1, mainwindow::kTA39, true, true},
      {w.Schriftverkehr1, mainwindow::kTA48, true, true},
      {w.Serienbrief1, mainwindow::kTA34, true, true},
      {w.SEPA1, mainwindow::kTSEPA, true, true},
      {w.DTA1, mainwindow::kTA15, true, true},
      {w.Scheckeinreichung1, mainwindow::kTA17, true, true},
      {w.FaelligeZahlungen1, mainwindow::kTA21, true, true},
      {w.Buchen1, mainwindow::kTA24, true, true},
      {w.Vorgngeentfernen1, mainwindow::kTA33, true, true},
      {w.Bestellen1, mainwindow::kTA28, true, true},
      {w.Verkaufspreis1, mainwindow::kTA46, true, true},
      {w.PruefCD1, mainwindow::kTD_X6, false, false},
      {w.ArtikelImport1, mainwindow::kTA44, false, true},
      {w.KundenImport1, mainwindow::kTA50, true, true},
      {w.BLZImport1, mainwindow::kTBLZImport, false, false},
      {w.Adressdaten1, mainwindow::kTA30, true, true},
      {w.KontenExport1, mainwindow::kTA30, true, true},
      {w.KundenLieferanten1, mainwindow::kTKundenLieferanten, false, true},
      {w.Abonnements1, mainwindow::kTAbonnements, false, true},  // shown for the test
      {w.Artikelverwaltung1, mainwindow::kTArtikelverwaltung, false, true},
  };
  for (const char* klasse :
       {mainwindow::kTEinstell, mainwindow::kTA28, mainwindow::kTA34, mainwindow::kTSEPA, mainwindow::kTA15,
        mainwindow::kTA17, mainwindow::kTA21, mainwindow::kTA24, mainwindow::kTA33, mainwindow::kTA46, mainwindow::kTD_X6,
        mainwindow::kTA44, mainwindow::kTA50, mainwindow::kTBLZImport, mainwindow::kTKundenLieferanten,
        mainwindow::kTAbonnements, mainwindow::kTArtikelverwaltung}) {
    register_form<later_form<mainwindow::formular>>(klasse);
    // Stored for the forms that must not be placed as well. A width other than 500 then means that
    // the menu did not apply the geometry, not that there was none.
    sizes_.SS.store(klasse, {30, 40, 500, 400});
  }
  // These three classes need forms with more than the plain interface: text lists, two list boxes,
  // or the export's target and kind.
  register_form<text_list_form>(mainwindow::kTA39);
  register_form<correspondence_form>(mainwindow::kTA48);
  register_form<later_form<mainwindow::export_formular>>(mainwindow::kTA30);
  for (const char* klasse : {mainwindow::kTA39, mainwindow::kTA48, mainwindow::kTA30})
    sizes_.SS.store(klasse, {30, 40, 500, 400});

  w.Abonnements1->setVisible(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->text().toStdString());
    // Every case begins with a fresh edit, since the entry before may have posted or left it.
    edit_operation();
    bool posted = false;
    int width = 0;
    ui::DialogScript script;
    script.form(c.klasse, [&](TForm& form) {
      // Read while the form is open, which proves that the posting came before the form and not
      // after it was closed.
      posted = !pending();
      width = form.ClientWidth();
      form.SetModalResult(mrCancel);
    });
    c.entry->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(posted, c.posts);
    // 500 can only come from the stored geometry, as the form itself is 200 wide. For an entry
    // with placed false, the test therefore passes at any other width.
    EXPECT_EQ(width == 500, c.placed) << width;
    // Entries that do not post leave the edit open; dropping it lets the next case start from a
    // record at rest.
    cancel_edit();
  }
}

TEST_F(A1Menu, ExportEntriesSetTargetAndKindAndListsAreFilled) {
  TA1& w = *window_;
  register_form<later_form<mainwindow::export_formular>>(mainwindow::kTA30);
  register_form<text_list_form>(mainwindow::kTA39);
  for (auto [entry, art] : {std::pair{w.Adressdaten1, 0}, {w.KontenExport1, 1}}) {
    SCOPED_TRACE(art);
    ui::DialogScript script;
    // The init capture gives the lambda a plain variable of its own, because C++17 does not allow
    // capturing a structured binding directly.
    script.form(mainwindow::kTA30, [&, art = art](TForm& form) {
      auto& export_form = dynamic_cast<mainwindow::export_formular&>(form);
      // Both entries open the same form with the same target; only exportart, 0 for addresses and
      // 1 for accounts, tells them apart.
      EXPECT_EQ(export_form.ziel, 1);
      EXPECT_EQ(export_form.exportart, art);
      form.SetModalResult(mrOk);
    });
    entry->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  TStringList usage1, usage2;
  // The expected lists are built straight from the company's data, so the test holds for whatever
  // texts the company has.
  C1->MakeTextItemsDB(usage1, 1);
  C1->MakeTextItemsDB(usage2, 2);
  ui::DialogScript script;
  script.form(mainwindow::kTA39, [&](TForm& form) {
    auto& lists = dynamic_cast<text_list_form&>(form);
    EXPECT_EQ(lists.first.Text(), usage1.Text());
    EXPECT_EQ(lists.second.Text(), usage2.Text());
    form.SetModalResult(mrOk);
  });
  w.Preisliste1->trigger();
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

TEST_F(A1Menu, AnEntryWithoutItsFormNamesTheMissingWindow) {
  TA1& w = *window_;
  struct Case {
    QAction* entry;
    const char* klasse;
  };
  // Besides plain entries the cases cover the two that work in steps. For stocktaking the missing
  // key is the data module, which is needed before the form.
  for (const Case& c : {Case{w.Einstellungen1, mainwindow::kTEinstell}, Case{w.Buchen1, mainwindow::kTA24},
                        Case{w.BLZImport1, mainwindow::kTBLZImport}, Case{w.Mahnen1, mainwindow::kTX1},
                        Case{w.Inventur1, mainwindow::kTA25DataModule}}) {
    SCOPED_TRACE(c.klasse);
    // An empty factory takes the place of whatever is registered under the key, so the menu finds
    // nothing it could make.
    session::registriere_modul(c.klasse, {});
    ui::DialogScript script;
    // The message names the registration key itself, not the caption of the entry.
    script.answer(std::string("Das Fenster ") + c.klasse + " ist in dieser Programmversion nicht vorhanden.", mrOk);
    c.entry->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
}

TEST_F(A1Menu, DunningShowsOnlyDueUnsettledItemsWhileItsFormIsOpen) {
  register_form<later_form<mainwindow::formular>>(mainwindow::kTX1);
  int visible = 0;
  bool only_due = true;
  ui::DialogScript script;
  script.form(mainwindow::kTX1, [&](TForm& form) {
    // The walk has to happen inside the callback: the filter is on only while the form is open and
    // must be off again afterwards.
    TVDRTable& list = module_->MAHN;
    EXPECT_TRUE(list.Filtered());
    for (list.First(); !list.Eof(); list.Next()) {
      ++visible;
      only_due = only_due && list.FieldByName("Faellig").AsBoolean() && !list.FieldByName("Erledigt").AsBoolean();
    }
    form.SetModalResult(mrOk);
  });
  window_->Mahnen1->trigger();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // only_due starts as true and would stay so over an empty list. At least one visible row makes
  // the next check mean something.
  EXPECT_GE(visible, 1);
  EXPECT_TRUE(only_due);
  EXPECT_FALSE(module_->MAHN.Filtered());
}

TEST_F(A1MenuNothingDue, DunningWithNothingDueCongratulatesAndOpensNothing) {
  // The form is registered although it must not open. Otherwise its absence could be due to a
  // missing window instead of the empty list.
  register_form<later_form<mainwindow::formular>>(mainwindow::kTX1);
  ui::DialogScript script;
  script.answer("Es gibt nichts zu mahnen. Herzlichen Glückwunsch.", mrOk);
  window_->Mahnen1->trigger();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.seen().size(), 1u);
}

TEST_F(A1Menu, OrderingClosedWithYesSwitchesToThePurchasePage) {
  TA1& w = *window_;
  register_form<later_form<mainwindow::formular>>(mainwindow::kTA28);
  struct Case {
    TModalResult result;
    int page;
  };
  for (const Case& c : {Case{mrCancel, 0}, Case{mrNo, 0}, Case{mrYes, 1}}) {
    SCOPED_TRACE(c.result);
    // Back to the first page each time, so that page 1 can only be the work of the case at hand.
    w.PageControl1.setCurrentIndex(0);
    ui::DialogScript script;
    script.form(mainwindow::kTA28, c.result);
    w.Bestellen1->trigger();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(w.PageControl1.currentIndex(), c.page);
  }
}

// The stocktaking form finds its data module alive while it is shown;
// the module goes after the form.
struct stocktaking_log {
  bool module_alive = false;
  bool module_seen_by_form = false;
  bool form_alive = false;
  bool form_outlived_module = false;
};
// The menu makes and frees both objects itself, so the test cannot hold them. They report to this
// global, which outlives them and has to be reset before use.
stocktaking_log stocktaking;

class stocktaking_module : public session::sitzungsmodul {
 public:
  stocktaking_module() { stocktaking.module_alive = true; }
  ~stocktaking_module() override {
    // Noted at the very end of the module: a form still alive here would have lost the data it
    // works on.
    stocktaking.form_outlived_module = stocktaking.form_alive;
    stocktaking.module_alive = false;
  }
};

class stocktaking_form : public later_form<mainwindow::formular> {
 public:
  explicit stocktaking_form(const std::string& name) : later_form(name) {
    stocktaking.form_alive = true;
    // Taken in the constructor, so the module must exist before the form is built, not merely
    // before it is shown.
    stocktaking.module_seen_by_form = stocktaking.module_alive;
  }
  ~stocktaking_form() override { stocktaking.form_alive = false; }
};

TEST_F(A1Menu, StocktakingMakesItsDataModuleFirstAndFreesItLast) {
  stocktaking = {};
  session::registriere_modul(mainwindow::kTA25DataModule, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<stocktaking_module>();
  });
  register_form<stocktaking_form>(mainwindow::kTA25);
  ui::DialogScript script;
  script.form(mainwindow::kTA25, mrOk);
  window_->Inventur1->trigger();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(stocktaking.module_seen_by_form);
  // This check supports the next one: form_outlived_module would also stay false if the module
  // were never freed.
  EXPECT_FALSE(stocktaking.module_alive);
  EXPECT_FALSE(stocktaking.form_outlived_module);
}

class payment_form : public later_form<mainwindow::zahlungseingang_formular> {
 public:
  using later_form::later_form;
};

TEST_F(A1Menu, PaymentReceiptOpensWithoutCustomerAndOnlyOverAnOperation) {
  TA1& w = *window_;
  register_form<payment_form>(mainwindow::kTZahlungseingang);
  sizes_.SS.store(mainwindow::kTZahlungseingang, {30, 40, 500, 400});
  // Repeats the search of edit_operation because a failure here ends the test itself, while one
  // inside the helper would not.
  ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(kOperation), {}));
  edit_operation();
  ui::DialogScript script;
  script.form(mainwindow::kTZahlungseingang, [&](TForm& form) {
    // A start customer of -1 means that none is preset, even though the operation shown belongs to
    // customer 12.
    EXPECT_EQ(dynamic_cast<mainwindow::zahlungseingang_formular&>(form).startkunde, -1);
    EXPECT_TRUE(pending()) << "nothing posted";
    EXPECT_NE(form.ClientWidth(), 500) << "no stored geometry";
    form.SetModalResult(mrOk);
  });
  w.Zahlungseingang1->trigger();
  // The click only schedules the opening; the form appears when settle lets the pending events
  // run. Opening it within trigger would fail here.
  EXPECT_FALSE(script.done()) << "an entry of the bar opens once the bar is done with the click";
  ui::test::settle();
  EXPECT_TRUE(script.done());
  cancel_edit();
}

TEST_F(A1MenuNothingDue, PaymentReceiptOnAnEmptySalesPageOpensNothing) {
  register_form<payment_form>(mainwindow::kTZahlungseingang);
  // No dialog is announced, so the list of seen dialogs must still be empty after the click.
  ui::DialogScript none;
  window_->Zahlungseingang1->trigger();
  ui::test::settle();
  EXPECT_TRUE(none.seen().empty());
}

bool (*real_opener)(const std::string&) = nullptr;
std::vector<std::string> opened;
// Records the path and reports success, so the menu carries on as if the desktop had taken the
// document.
bool fake_opener(const std::string& path) {
  opened.push_back(path);
  return true;
}

TEST_F(A1Menu, ManualIsHandedToTheDesktopAndInfoShowsTheProductDialog) {
  real_opener = mainwindow::dokument_oeffnen;
  mainwindow::dokument_oeffnen = fake_opener;
  opened.clear();
  window_->Handbuch1->trigger();
  // Put back before the first ASSERT, which could leave the test early and hand the fake on to
  // later tests. No settle is needed, as the manual is opened within trigger.
  mainwindow::dokument_oeffnen = real_opener;
  ASSERT_EQ(opened.size(), 1u);
  const std::filesystem::path manual(opened.front());
  EXPECT_EQ(manual.filename(), "zr45v2.pdf");
  EXPECT_EQ(manual.parent_path().filename(), "Dokumentation");
  EXPECT_TRUE(manual.is_absolute());

  ui::DialogScript script;
  script.form("D_Z1", mrOk);
  window_->Info1->trigger();
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

TEST_F(A1Menu, CtrlROpensTheCalculatorWithoutTargetAndHiddenEntry) {
  EXPECT_FALSE(window_->Rechner1->isVisible());
  // Starts as true so that the final false can only come from the callback having run.
  bool ok_enabled = true;
  ui::DialogScript script;
  script.form("TR", [&](TForm& form) {
    ok_enabled = dynamic_cast<TTR&>(form).OK.isEnabled();
    form.SetModalResult(mrCancel);
  });
  window_->activateWindow();
  // The key goes to an edit field, which shows that the shortcut also works while the user is
  // typing. The entry stays hidden, and without a field to write to, OK is disabled.
  ui::test::press_key(window_->DBEdit3, Qt::Key_R, Qt::ControlModifier);
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(ok_enabled);
}

TEST_F(A1Menu, CalculatorPopupStartsFromTheFieldAndWritesItsResultBack) {
  TA1& w = *window_;
  ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(kOperation), {}));
  ui::test::settle();
  struct Case {
    TModalResult result;
    double written;
  };
  // Cancel must come first: it leaves the quantity at 2, which the second case again expects as
  // its start. After an OK the start would be 7.5.
  for (const Case& c : {Case{mrCancel, 2}, Case{mrOk, 7.5}}) {
    SCOPED_TRACE(c.result);
    double start = -1, preset = -1;
    ui::DialogScript script;
    script.form("TR", [&](TForm& form) {
      auto& rechner = dynamic_cast<TTR&>(form);
      start = rechner.aktuellzahl;
      preset = rechner.aktuellergebnis;
      EXPECT_TRUE(rechner.OK.isEnabled());
      // Set in both cases, so an unchanged 2 after cancel proves that the result was dropped.
      rechner.aktuellergebnis = 7.5;
      form.SetModalResult(c.result);
    });
    // The popup entry has no field of its own; the request sent from VKAnzahl tells it which field
    // to read and write.
    emit w.VKAnzahl.customContextMenuRequested(QPoint(2, 2));
    w.ZahlTaschenrechner1->trigger();
    w.ZahlPopup.close();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_DOUBLE_EQ(start, 2);
    EXPECT_DOUBLE_EQ(preset, 2);
    EXPECT_DOUBLE_EQ(module_->VKPOS.FieldByName("Anzahl").AsFloat(), c.written);
  }
  // The result goes into the record being edited and is not posted, so the cancel below restores
  // the stored quantity.
  EXPECT_TRUE(module_->VKPOS.State() == dsEdit || module_->VKPOS.State() == dsInsert);
  module_->VKPOS.Cancel();
}

TEST_F(A1Menu, PriceCalculatorStartsFromTheNetPriceAndWritesTheTypedNet) {
  TA1& w = *window_;
  ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(kOperation), {}));
  ui::test::settle();
  // The field's text as shown, not the stored price, is the net price.
  ui::test::focus(w.VKEpreis);
  w.VKEpreis.setText("100");
  std::string steuer, brutto;
  ui::DialogScript script;
  script.form("PK", [&](TForm& form) {
    auto& rechner = dynamic_cast<TPK&>(form);
    EXPECT_EQ(rechner.Tag(), TPK::ziel_aufrufer);
    steuer = rechner.Steuer.text().toStdString();
    brutto = rechner.Brutto.text().toStdString();
    // Cleared and then typed key by key, so the form recalculates as it does for a user: 238 gross
    // at 19 % is 238 / 1.19 = 200 net.
    rechner.Brutto.clear();
    ui::test::type_text(rechner.Brutto, "238");
    EXPECT_EQ(rechner.Netto.text().toStdString(), "200");
    rechner.OK.click();
  });
  emit w.VKEpreis.customContextMenuRequested(QPoint(2, 2));
  w.BruttoNetto1->trigger();
  w.PreisPopup.close();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(steuer, "19");
  EXPECT_EQ(brutto, "119");
  // The net price arrives, not the typed 238. Text gives it as shown, with a decimal comma and two
  // places.
  EXPECT_EQ(module_->VKPOS.FieldByName("EPreis").Text(), "200,00");
  module_->VKPOS.Cancel();
}

TEST_F(A1Menu, LeavingTheCustomerNumberTellsTheCustomersLock) {
  TA1& w = *window_;
  auto notice = CreateForm<TTimermessage>();
  // The global only borrows the notice, which the test owns; it is cleared below before the notice
  // is destroyed.
  Timermessage = notice.get();
  struct Case {
    const char* typed;
    const char* told;
  };
  // The last three must stay silent: 33 has no lock bit set, 99 is no customer of the seed, and 3x
  // is no number.
  for (const Case& c : {Case{"31", "Für den Kunden ist die Sperre \"nur Vorauszahlung\" vermerkt."},
                        Case{"32", "Für den Kunden ist eine Liefersperre vermerkt."}, Case{"33", ""},
                        Case{"99", ""}, Case{"3x", ""}}) {
    SCOPED_TRACE(c.typed);
    // Hidden and emptied each time, or the notice of the case before would pass for the present
    // one.
    notice->Hide();
    notice->SetText("");
    ui::test::focus(w.DBEdit2);
    w.DBEdit2.setText(c.typed);
    // Moving the focus away is what triggers the check; setting the text alone is not leaving the
    // field.
    ui::test::focus(w.DBEdit3);
    EXPECT_EQ(notice->Text(), c.told);
    EXPECT_EQ(notice->Visible(), *c.told != 0);
  }
  notice->Hide();
  Timermessage = nullptr;
  if (module_->VK.State() != dsBrowse) module_->VK.Cancel();
}

// The caption of that text on a page.
QLabel* caption(QWidget& page, const char* text) {
  // Searches nested widgets too and needs the exact text. The first match wins, and a missing
  // caption gives null, which the caller must check.
  for (QLabel* label : page.findChildren<QLabel*>())
    if (label->text() == QString::fromUtf8(text)) return label;
  return nullptr;
}

TEST_F(A1Menu, ACaptionClickFocusesItsControl) {
  TA1& w = *window_;
  struct Case {
    QWidget* page;
    const char* text;  // the caption's text; null for a caption whose text changes
    QWidget* control;
  };
  const Case cases[] = {
      {&w.TabSheet1, "Kundennr.", &w.DBEdit2},          {&w.TabSheet1, "Steuer", &w.DBComboBox1},
      {&w.TabSheet1, "Preisstufe", &w.DBComboBox2},     {&w.TabSheet1, "USt-Id-Nummer", &w.DBEdit8},
      {&w.TabSheet1, "Versandart", &w.Versandart},      {&w.TabSheet1, "Bestellnummer", &w.DBEdit10},
      {&w.TabSheet1, "Lieferanschrift", &w.DBEdit44},   {&w.TabSheet2, nullptr, &w.DBEdit101},
      {&w.TabSheet2, "Steuer", &w.DBComboBox101},       {&w.TabSheet2, "Zahlungswunsch", &w.Zahlungswunsch},
      {&w.TabSheet2, "Verpackung", &w.EKVerpackung},    {&w.TabSheet3, "Grund", &w.RetGrund},
      {&w.TabSheet3, "Vorgang", &w.RetNr},              {&w.TabSheet3, "Fremde Ret.Nr.", &w.RetFremdNr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "Lieferant");
    w.PageControl1.setCurrentWidget(c.page);
    ui::test::settle();
    QLabel* label = c.text != nullptr ? caption(*c.page, c.text) : &w.LabelLieferant;
    ASSERT_NE(label, nullptr);
    // The focus is parked on the page control first, so that finding it on the control afterwards
    // can only be the effect of the click.
    ui::test::focus(w.PageControl1);
    ASSERT_FALSE(c.control->hasFocus());
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    ui::test::settle();
    EXPECT_TRUE(c.control->hasFocus());
  }
  cancel_edit();
}

TEST_F(A1Menu, TheKeyCaptionOfSeriesModeFocusesTheKeyField) {
  TA1& w = *window_;
  // isHidden asks for the panel's own state, whereas isVisible further down also requires its
  // parents to be shown.
  EXPECT_TRUE(w.SchluesselPanel.isHidden());
  w.VKSerie.click();
  ui::test::settle();
  ASSERT_TRUE(w.SchluesselPanel.isVisible());
  EXPECT_EQ(w.SchluesselPanel.Caption(), "Schlüssel");
  ui::test::focus(w.VKDupl);
  QTest::mouseClick(&w.SchluesselPanel, Qt::LeftButton, {}, w.SchluesselPanel.rect().center());
  ui::test::settle();
  EXPECT_TRUE(w.Schluessel.hasFocus());
  w.VKDupl.click();  // "Einzel"
  ui::test::settle();
  EXPECT_TRUE(w.SchluesselPanel.isHidden());
}

TEST_F(A1Menu, PurchasePreviousAndNewFocusTheSupplierNumber) {
  TA1& w = *window_;
  w.PageControl1.setCurrentWidget(&w.TabSheet2);
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kSecondPurchase), {}));
  ui::test::settle();
  // The focus starts away from the supplier number, so the button must have moved it there.
  ui::test::focus(w.EKAuftraege);
  w.EKVorheriger.click();
  ui::test::settle();
  EXPECT_EQ(module_->EK.FieldByName("Nr").AsInteger(), kFirstPurchase);
  EXPECT_TRUE(w.DBEdit101.hasFocus());

  // A new operation is stored with its number at once.
  const int64_t count = module_->EK.RecordCount();
  ui::test::focus(w.EKAuftraege);
  w.EKNeu.click();
  ui::test::settle();
  EXPECT_EQ(module_->EK.RecordCount(), count + 1);
  EXPECT_GT(module_->EK.FieldByName("Nr").AsInteger(), kSecondPurchase);
  // The new record must not leave the table detached from its controls, or the page would stop
  // following it.
  EXPECT_FALSE(module_->EK.ControlsDisabled());
  EXPECT_TRUE(w.DBEdit101.hasFocus());
  // Removes the operation just stored, which brings the table back to the earlier count.
  module_->EK.Delete();
}

TEST_F(A1Menu, LeavingThePurchaseGridStoresThePositionBeingEdited) {
  TA1& w = *window_;
  w.PageControl1.setCurrentWidget(&w.TabSheet2);
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kSecondPurchase), {}));
  ui::test::settle();
  ui::test::focus(w.EKAnzahl);
  // With everything selected the typed 9 replaces the old quantity instead of being added to its
  // digits.
  w.EKAnzahl.selectAll();
  ui::test::type_text(w.EKAnzahl, "9");
  ASSERT_EQ(module_->EKPOS.State(), dsEdit);
  ui::test::focus(w.DBEdit108);
  EXPECT_EQ(module_->EKPOS.State(), dsBrowse);
  // Read through the company's own table, not the module's, so the 9 has to have been stored. The
  // operation has a single position, so its number is enough to find it.
  TVDRTable& stored = company_->c1().EKPOS;
  ASSERT_TRUE(stored.Locate("Nr", TVariant(kSecondPurchase), {}));
  EXPECT_EQ(stored.FieldByName("Anzahl").AsFloat(), 9);
  if (module_->EK.State() != dsBrowse) module_->EK.Cancel();
}

TEST(AccountExport, RunsAgainFromWhereEachRunStoppedUntilItEnds) {
  struct Case {
    std::vector<int> answers;  // what the runs answer, in turn
    std::vector<int> starts;   // where the runs start
  };
  const Case cases[] = {
      {{0}, {1}},
      {{5, 9, 0}, {1, 5, 9}},
      {{5, 5}, {1, 5}},  // no progress: the same start again ends it
      {{1}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> starts;
    mainwindow::konten_austauschen([&](int start) {
      starts.push_back(start);
      // Once the answers are used up it returns 0, which ends the export. A run too many thus
      // shows as an extra start instead of looping forever.
      return starts.size() <= c.answers.size() ? c.answers[starts.size() - 1] : 0;
    });
    EXPECT_EQ(starts, c.starts);
  }
}

TEST_F(A1Menu, TheAccountExportEntryHandsOverOneArchive) {
  // The company may already have uploads, so only the increase by one is checked, and then the
  // newest entry.
  const size_t uploads = company_->uploads().size();
  window_->Austausch1->trigger();
  ui::test::settle();
  ASSERT_EQ(company_->uploads().size(), uploads + 1);
  EXPECT_EQ(company_->uploads().back().name, "kto.zip");
}

}  // namespace
