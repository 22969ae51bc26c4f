// The purchase page over one company: its labels for a customer's return,
// the confirmation and the date rules, the document buttons with scripted
// forms of later folders, the supplier picker, the delete refusals and the
// duplicate with the supplier's article terms.

#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/Vorlagen.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/StringList.h"

namespace {

using data::testing::fixture_now;

constexpr int kSupplier = 30;
constexpr int kYesterday = 40;   // dated yesterday, two positions
constexpr int kReturn = 41;      // a customer's return
constexpr int kUndated = 42;     // without date, one position
constexpr int kFuture = 43;      // dated in five days
constexpr int kReturned = 44;    // goods of it went back as sales operation 3
constexpr int kFirstForm = 50;   // 50 to 54: one position each, for the form buttons
constexpr int kGrid = 60;        // positions in groups "A" and "B"
constexpr int kReturnLine = 45;  // a customer's return with one position

// A purchase form of a later folder with its three text lists.
class purchase_form : public TForm, public mainwindow::formular {
 public:
  // The name has to equal the one the test passes to script.form, so the test hands the same class
  // constant to both.
  explicit purchase_form(const std::string& name) { SetName(name); }
  TForm& fenster() override { return *this; }
  // The pointers lead into this form's own lists, so they are valid only while the form exists.
  std::vector<TStrings*> textlisten() override { return {&lists[0], &lists[1], &lists[2]}; }
  TStringList lists[3];
};

// The serial-number form of a later folder: records what the caller set.
class recorded_snr_form : public TForm, public mainwindow::seriennummern_formular {
 public:
  // The form belongs to the code that opens it, so it writes into variables of the test, which can
  // still be read after the form has closed.
  recorded_snr_form(std::string& artikel, mainwindow::seriennummern_belege& belege)
      : artikel_(artikel), belege_(belege) {
    SetName("TA41");
  }
  TForm& fenster() override { return *this; }
  void setze(const std::string& artikel, const mainwindow::seriennummern_belege& belege) override {
    artikel_ = artikel;
    belege_ = belege;
  }

 private:
  std::string& artikel_;
  mainwindow::seriennummern_belege& belege_;
};

// Opens the main window on the purchase page over the seeded company. Tests read through two sets
// of tables: module_ holds those the window shows, company_->c1() those that reveal what was
// stored.
class A1Einkauf : public mainwindow::testing::main_window_test<A1Einkauf> {
 public:
  // Gives each situation its own operation number, so that a test can pick one by its constant.
  // The tests that change positions for good mostly work on operations that others do not count
  // on.
  static void seed(TC1& c1) {
    using namespace rules::testing;
    add_stock(c1, "4711", 10);
    add_stock(c1, "4712", 10);
    add_purchase(c1, kYesterday, kSupplier, fixture_now() - 1);
    // The inner call adds the position and returns its index, which the outer call needs to set
    // the list price of that very position.
    set_purchase_quantity(c1, kYesterday, add_purchase_position(c1, kYesterday, 1, "A", "4711", 2, 10), "LPreis", 11.9);
    set_purchase_quantity(c1, kYesterday, add_purchase_position(c1, kYesterday, 2, "B", "4712", 1, 5), "LPreis", 5.95);
    // Here 12 is the customer, and the trailing 1 marks the operation as a customer's return;
    // kReturnLine is made the same way.
    add_purchase(c1, kReturn, 12, fixture_now(), 1);
    add_purchase(c1, kUndated, kSupplier, fixture_now());
    // Works on the operation just added, which add_purchase leaves as the current record. The date
    // has to be cleared afterwards because add_purchase takes one.
    c1.EK.Edit();
    c1.EK.FieldByName("Datum").Clear();
    c1.EK.Post();
    add_purchase_position(c1, kUndated, 1, "", "4711", 1, 10);
    add_purchase(c1, kFuture, kSupplier, fixture_now() + 5);
    add_purchase(c1, kReturned, kSupplier, fixture_now());
    // Links purchase 44 to sales operation 3, which is what makes the delete button refuse it.
    c1.EKRET.Append();
    c1.EKRET.FieldByName("Nr").SetAsInteger(1);
    c1.EKRET.FieldByName("Vorgang").SetAsInteger(kReturned);
    c1.EKRET.FieldByName("VgNeu").SetAsInteger(3);
    c1.EKRET.Post();
    // One operation for each form button, because some of the buttons record an order and would
    // otherwise change the starting point of the next case.
    for (int nr = kFirstForm; nr < kFirstForm + 5; ++nr) {
      add_purchase(c1, nr, kSupplier, fixture_now());
      add_purchase_position(c1, nr, 1, "", "4711", 1, 10);
    }
    add_purchase(c1, kReturnLine, 12, fixture_now(), 1);
    add_purchase_position(c1, kReturnLine, 1, "", "4712", 1, 5);
    add_purchase(c1, kGrid, kSupplier, fixture_now());
    add_purchase_position(c1, kGrid, 1, "A", "4711", 1, 10);
    add_purchase_position(c1, kGrid, 2, "B", "4712", 2, 10);
    // Only article 4711 gets supplier terms. 4712 has none, so the duplicate test can tell
    // positions with terms from those without.
    add_supplier_article(c1, kSupplier, "4711", 0, 0);
    c1.EKLIEFER.Edit();
    c1.EKLIEFER.FieldByName("Bestell").SetAsString("L-4711");
    c1.EKLIEFER.FieldByName("Rabatt").SetAsFloat(0.05);
    c1.EKLIEFER.Post();
    // The names reappear in the form button test as the first text of the order form and of the
    // credit note form.
    for (auto [name, usage] : {std::pair{"Bestelltext", "*21*"}, {"Gutschrifttext", "*24*"}}) {
      c1.ITXT.Append();
      c1.ITXT.FieldByName("Name").SetAsString(name);
      c1.ITXT.FieldByName("Verwendung").SetAsString(usage);
      c1.ITXT.Post();
    }
    // A user's own template under the name the copy uses for its own.
    mainwindow::vorlagen store(c1);
    const int t = store.anlegen(mainwindow::kKopievorlage, 1, 2);
    // Article and quantity occur nowhere else in the seed, so this row would stand out if a copy
    // picked up the user's template by its name.
    store.zeile_anhaengen(t, 1, {"", "FREMD", "", "", 9, 1, 1, 1});
  }

 protected:
  void SetUp() override {
    main_window_test::SetUp();
    window_->PageControl1.setCurrentWidget(&window_->TabSheet2);
    ui::test::settle();
  }
  // Moves the window's own table, and the page follows it. A failed assertion here ends only this
  // helper, not the test that called it.
  void show_purchase(int nr) {
    ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(nr), {}));
    ui::test::settle();
  }
};

// The return comes first and again last, so the labels and buttons are checked when changing in
// both directions, not only in their initial state.
TEST_F(A1Einkauf, ACustomersReturnIsRelabelledAndLosesTheOrderButtons) {
  TA1& w = *window_;
  const struct {
    int nr;
    const char *lieferant, *datum, *besteller, *angebot;
    bool purchase;
  } cases[] = {{kReturn, "Kundennr.", "Annahmedatum", "fremde Ret.Nr.", "Retoure Nr.", false},
               {kYesterday, "Lieferantennummer", "Bestelldatum", "Besteller", "Angebot vom", true},
               {kReturn, "Kundennr.", "Annahmedatum", "fremde Ret.Nr.", "Retoure Nr.", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    show_purchase(c.nr);
    EXPECT_EQ(w.LabelLieferant.text().toStdString(), c.lieferant);
    EXPECT_EQ(w.LabelEKDatum.text().toStdString(), c.datum);
    EXPECT_EQ(w.LabelEKBesteller.text().toStdString(), c.besteller);
    EXPECT_EQ(w.LabelEKAngebot.text().toStdString(), c.angebot);
    // The offer date field and the return number field take turns: one is visible exactly when the
    // other is not.
    EXPECT_EQ(w.DBEdit109.isVisible(), c.purchase);
    EXPECT_EQ(w.DBEditEKRetoure.isVisible(), !c.purchase);
    for (QPushButton* button : {&w.Duplizieren, &w.Bestellung, &w.Bestaetigungseingang, &w.EKVorlageHin,
                                &w.EKVorlageZurueck})
      EXPECT_EQ(button->isEnabled(), c.purchase) << button->text().toStdString();
    EXPECT_TRUE(w.Lieferungseingang.isEnabled());
  }
}

TEST_F(A1Einkauf, ThePaymentWishIsChosenFromThePaymentMethodsIntoTheOperation) {
  TA1& w = *window_;
  show_purchase(kYesterday);
  ASSERT_GE(w.Zahlungswunsch.count(), 2) << "the payment methods are listed";
  TVDRTable& iza = module_->IZA;
  iza.First();
  iza.Next();
  // The index is read from the table because the operation stores this value, not the row number
  // in the list.
  const int second = iza.FieldByName("Index").AsInteger();
  EXPECT_EQ(w.Zahlungswunsch.itemText(1).toStdString(), iza.FieldByName("Name").AsString());
  // Qt sends this signal only for a choice by the user, not for a change of the index from code,
  // so the test sends it itself.
  emit w.Zahlungswunsch.activated(1);
  ui::test::settle();
  module_->EK.Post();
  EXPECT_EQ(module_->EK.FieldByName("ZA").AsInteger(), second);
  // Leaves the operation and returns to it, so that the box has to be filled from the stored value
  // and cannot just keep the earlier choice.
  show_purchase(kFuture);
  show_purchase(kYesterday);
  EXPECT_EQ(w.Zahlungswunsch.currentIndex(), 1) << "shown again from the operation";
}

TEST_F(A1Einkauf, TheSerialNumberPanelOpensTheFormForThePurchasePositionsArticle) {
  std::string artikel;
  mainwindow::seriennummern_belege belege;
  session::registriere_modul(mainwindow::kTA41, [&]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<recorded_snr_form>(artikel, belege);
  });
  struct Case {
    int vg;
    const char* artikel;
    int ek, vr;
  };
  // A purchase passes its number as ek, a customer's return as vr, and the other of the two stays
  // 0: 40 and 0 in the first case, 0 and 45 in the second.
  for (const Case& c : {Case{kYesterday, "4711", kYesterday, 0}, Case{kReturnLine, "4712", 0, kReturnLine}}) {
    SCOPED_TRACE(c.vg);
    show_purchase(c.vg);
    module_->EKPOS.First();
    ui::test::settle();
    // Resets the recorded values, so that the second case cannot pass with what the first one left
    // behind.
    artikel.clear();
    belege = {};
    ui::DialogScript script;
    script.form("TA41", mrOk);
    ui::test::click(window_->EKSNR);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(artikel, c.artikel);
    EXPECT_EQ(belege.ek, c.ek);
    EXPECT_EQ(belege.vr, c.vr);
    // The seven other voucher numbers must be empty; the sum checks them in one go.
    EXPECT_EQ(belege.vk + belege.pl + belege.um + belege.lv + belege.ls + belege.lp + belege.er, 0);
  }
}

// The operation starts without a date. Confirming it has to fill the order date and also write a
// confirmation record and the tracking of the position.
TEST_F(A1Einkauf, AConfirmationWithoutDateDatesTheOperationAndRecordsToday) {
  show_purchase(kUndated);
  company_->c1().EKaddBestellung(kUndated);
  window_->Bestaetigungseingang.click();
  ui::test::settle();
  TC1& c1 = company_->c1();
  ASSERT_TRUE(c1.EK.FindKey({TVariant(kUndated)}));
  // Date() has no time of day, so this holds only if a plain date was stored.
  EXPECT_EQ(c1.EK.FieldByName("Datum").AsDateTime(), Date());
  c1.EKBESTAE.Refresh();
  ASSERT_TRUE(c1.EKBESTAE.FindKey({TVariant(kUndated)}));
  EXPECT_EQ(c1.EKBESTAE.FieldByName("Datum").AsDateTime(), Date());
  // The tracking helper gives "-" where nothing is recorded.
  EXPECT_NE(rules::testing::purchase_tracking(c1, kUndated, 1, "4711", "Bestaetigung"), "-");
}

// The offer date is proposed from the order date only if that lies before today: yesterday is
// taken over, while an order dated five days ahead gives today.
TEST_F(A1Einkauf, TheEmptyOfferDateTakesAnEarlierOrderDateAndTodayOtherwise) {
  const struct {
    int nr;
    TDateTime expected;
  } cases[] = {{kYesterday, Date() - 1}, {kFuture, Date()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nr);
    show_purchase(c.nr);
    // The proposal is made on entering the offer field, so the focus is first put elsewhere to
    // make the second call a real change.
    ui::test::focus(window_->DBEdit101);
    ui::test::focus(window_->DBEdit109);
    // The seeded order date carries a time of day; the casts drop it and compare whole days.
    EXPECT_EQ(static_cast<int>(module_->EK.FieldByName("Angebot").AsDateTime()), static_cast<int>(c.expected));
    module_->EK.Cancel();
  }
}

TEST_F(A1Einkauf, TheEmptyOrderDateTakesNow) {
  show_purchase(kUndated + 0);
  module_->EK.Edit();
  // Clears the date itself, so the test does not depend on whether this operation still has the
  // empty date of the seed.
  module_->EK.FieldByName("Datum").Clear();
  ui::test::settle();
  ui::test::focus(window_->DBEdit101);
  ui::test::focus(window_->DBEdit107);
  EXPECT_EQ(module_->EK.FieldByName("Datum").AsDateTime(), Date());
  module_->EK.Cancel();
}

// Goes through the five document buttons. Each case says which text the form gets, what the lifted
// lock looks like while the form is open and after it has closed, and whether the positions count
// as ordered afterwards.
TEST_F(A1Einkauf, TheFormButtonsOpenTheirFormsWithTheirTextsAndLock) {
  TA1& w = *window_;
  const struct {
    QPushButton* button;
    const char* klasse;
    const char* first_text;  // of the first text list, "" when none is filled
    bool lock_open, lock_after, ordered;
  } cases[] = {{&w.Bestellung, mainwindow::kTQ1, "Bestelltext", false, false, false},
               {&w.Lieferungseingang, mainwindow::kTT1, "", true, false, true},
               {&w.Rechnungseingang, mainwindow::kTU1, "", true, false, true},
               {&w.GutschriftErteilen, mainwindow::kTV1, "Gutschrifttext", true, true, true},
               {&w.Zahlung, mainwindow::kTW1, "", true, true, false}};
  int nr = kFirstForm;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.klasse);
    session::registriere_modul(c.klasse, [&c]() -> std::unique_ptr<session::sitzungsmodul> {
      return std::make_unique<purchase_form>(c.klasse);
    });
    show_purchase(nr);
    // Set anew for each case, because some buttons take the lifted lock back. The order button
    // does so before its form opens, delivery and invoice only after it has closed, credit note
    // and payment not at all.
    w.EKsperreaufgehoben = true;
    bool lock_open = false;
    std::string first_text;
    ui::DialogScript script;
    script.form(c.klasse, [&](TForm& form) {
      // Lock and text list are copied inside the callback, because this state exists only while
      // the form is open.
      lock_open = w.EKsperreaufgehoben;
      const TStringList& list = dynamic_cast<purchase_form&>(form).lists[0];
      first_text = list.Count() > 0 ? list.Get(0) : "";
      // The order button stands for the document buttons here: disabled while a form is open and
      // enabled again once it has closed.
      EXPECT_FALSE(w.Bestellung.isEnabled());
      form.SetModalResult(mrOk);
    });
    c.button->click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(first_text, c.first_text);
    EXPECT_EQ(lock_open, c.lock_open);
    EXPECT_EQ(w.EKsperreaufgehoben, c.lock_after);
    // Opening the order form alone does not yet record an order, and neither does payment;
    // delivery, invoice and credit note do.
    EXPECT_EQ(rules::testing::purchase_tracking(company_->c1(), nr, 1, "4711", "Order") != "-", c.ordered);
    EXPECT_TRUE(w.Bestellung.isEnabled());
    ++nr;
  }
}

// The operation dated in the future was seeded without positions. The script is left empty because
// none of the four buttons may open a form or ask anything.
TEST_F(A1Einkauf, DocumentButtonsOfAnOperationWithoutPositionDoNothing) {
  show_purchase(kFuture);
  ui::DialogScript script;
  for (QPushButton* button : {&window_->Bestellung, &window_->Lieferungseingang, &window_->Rechnungseingang,
                              &window_->GutschriftErteilen})
    button->click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

TEST_F(A1Einkauf, SuppliersOpensThePickerForSuppliersWritingIntoTheSupplierNumber) {
  ui::DialogScript script;
  // Shows that the callback ran to its end, so the checks inside it cannot be skipped unnoticed.
  bool checked = false;
  script.form("F1", [&](TForm& form) {
    auto& picker = dynamic_cast<TF1&>(form);
    EXPECT_EQ(picker.EnthaltenIndex(), 2);
    EXPECT_EQ(picker.Caption(), "Lieferanten");
    // The picker hands its choice back through its caller, so the caller must be this very window
    // and its target the supplier number of the purchase.
    mainwindow::picker_caller* caller = mainwindow::caller_of(picker);
    EXPECT_EQ(caller, static_cast<mainwindow::picker_caller*>(window_.get()));
    if (caller != nullptr) {
      EXPECT_EQ(caller->active_target(), mainwindow::picker_caller::target::purchase_supplier);
    }
    checked = true;
    // Cancelled, because only the way the picker is opened matters here.
    form.SetModalResult(mrCancel);
  });
  window_->Lieferanten.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(checked);
}

// Covers both outcomes of the delete button: a refusal when a return refers to the operation, and
// otherwise a question that is answered with no. The operation must still exist after either.
TEST_F(A1Einkauf, DeleteRefusesAnOperationWithReturnsNamingTheSalesOperationAndAsksOtherwise) {
  TC1& c1 = company_->c1();
  show_purchase(kReturned);
  {
    ui::DialogScript script;
    script.answer("Der Vorgang darf nicht gelöscht werden, weil sich Retouren darauf beziehen. Sie müssen "
                  "zunächst den Vorgang (Ausgang) Nr." +
                      std::to_string(3 + c1.getOffset(75)) + " löschen.",
                  mrOk);
    window_->EKLoeschen.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_TRUE(c1.EK.FindKey({TVariant(kReturned)}));
  // No return refers to this operation, so the button gets as far as the question.
  show_purchase(kFuture);
  {
    ui::DialogScript script;
    script.answer("Wollen Sie diesen Vorgang und alle darauf bezogenen Lieferungen, Rechnungen und "
                  "Bestandsänderungen wirklich löschen?",
                  mrNo);
    window_->EKLoeschen.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_TRUE(c1.EK.FindKey({TVariant(kFuture)}));
}

// Duplicates the purchase with two positions and checks the copy as well as the template store,
// since the copy passes its positions through a temporary template that shares its name with the
// seeded one.
TEST_F(A1Einkauf, ADuplicateTakesTheSuppliersTermsAndLeavesAUsersTemplateOfTheSameName) {
  TC1& c1 = company_->c1();
  show_purchase(kYesterday);
  window_->Duplizieren.click();
  ui::test::settle();
  // After duplicating, the page shows the copy, so its new number is read from there.
  const int copy = module_->EK.FieldByName("Nr").AsInteger();
  EXPECT_GT(copy, kFirstForm);
  ASSERT_TRUE(c1.EK.FindKey({TVariant(copy)}));
  EXPECT_EQ(c1.EK.FieldByName("Datum").AsDateTime(), Date());
  // The defaulted comparison lets the whole list be compared at once, which also checks the number
  // and order of the positions.
  struct position {
    std::string upos, artikel, bestell;
    double anzahl, lpreis, rabatt;
    bool operator==(const position&) const = default;
  };
  std::vector<position> seen;
  // The copy was written through the window's tables, so the company's table is refreshed before
  // it is read.
  c1.EKPOS.Refresh();
  for (c1.EKPOS.First(); !c1.EKPOS.Eof(); c1.EKPOS.Next())
    if (c1.EKPOS.FieldByName("Nr").AsInteger() == copy)
      seen.push_back({c1.EKPOS.FieldByName("UPos").AsString(), c1.EKPOS.FieldByName("Artikel").AsString(),
                      c1.EKPOS.FieldByName("Bestell").AsString(), c1.EKPOS.FieldByName("Anzahl").AsFloat(),
                      c1.EKPOS.FieldByName("LPreis").AsFloat(), c1.EKPOS.FieldByName("Rabatt").AsFloat()});
  // Group, quantity and list price come from the original. Order number and the discount of 0.05
  // come from the supplier's terms and therefore appear only for 4711; 4712 keeps an empty order
  // number and no discount.
  EXPECT_EQ(seen, (std::vector<position>{{"A", "4711", "L-4711", 2, 11.9, 0.05}, {"B", "4712", "", 1, 5.95, 0}}));
  // The user's template of that name is still there, with its position.
  mainwindow::vorlagen store(c1);
  const std::optional<mainwindow::vorlagenkopf> own = store.finde(mainwindow::kKopievorlage);
  ASSERT_TRUE(own.has_value());
  ASSERT_EQ(store.zeilen(own->index).size(), 1u);
  EXPECT_EQ(store.zeilen(own->index)[0].artikel, "FREMD");
  // A single name left in the store means that the temporary template is gone and only the user's
  // own remains.
  EXPECT_EQ(store.namen(), (std::vector<std::string>{mainwindow::kKopievorlage}));
}

TEST_F(A1Einkauf, PlusRemembersTheGroupAndFocusesTheArticleWithoutSelectingIt) {
  TA1& w = *window_;
  show_purchase(kGrid);
  // The last position belongs to group "B" with position number 2, and these are the values the
  // plus button has to remember.
  module_->EKPOS.Last();
  ui::test::settle();
  w.EKPlus.click();
  ui::test::settle();
  EXPECT_EQ(w.EKlastupos, "B");
  EXPECT_EQ(w.EKlastuposnr, 2);
  EXPECT_EQ(module_->EKPOS.State(), dsInsert);
  EXPECT_TRUE(w.EKArtikel.hasFocus());
  // With the text selected, the next key typed would replace it.
  EXPECT_FALSE(w.EKArtikel.hasSelectedText());
  // Navy marks the field in use; the test for leaving the grid expects black again.
  EXPECT_EQ(w.EKArtikel.palette().color(QPalette::Text), ui::to_qcolor(clNavy));
  // Drops the new position, so that the operation keeps its two seeded ones.
  module_->EKPOS.Cancel();
}

// The same key has two effects on the last position: it starts a new one when the article is
// known, and removes the position and leaves the grid when the description is "unbekannt".
TEST_F(A1Einkauf, DownOnTheLastPositionDropsAnUnknownArticleAndAppendsOtherwise) {
  TA1& w = *window_;
  show_purchase(kGrid);
  TVDRTable& positions = module_->EKPOS;
  positions.Last();
  ui::test::press_key(w.EKArtikel, Qt::Key_Down);
  EXPECT_EQ(positions.State(), dsInsert);
  positions.Cancel();
  // Counted only after the pending new position has been cancelled, so that it holds stored
  // positions alone.
  const int64_t before = positions.RecordCount();
  positions.Last();
  positions.Edit();
  positions.FieldByName("Bezeichnung").SetAsString("unbekannt");
  positions.Post();
  ui::test::press_key(w.EKArtikel, Qt::Key_Down);
  EXPECT_EQ(positions.RecordCount(), before - 1);
  EXPECT_TRUE(w.EKVersandart.hasFocus());
}

TEST_F(A1Einkauf, LeavingTheGridStoresThePendingPositionAndRefreshesTheOperation) {
  TA1& w = *window_;
  show_purchase(kGrid);
  // The grid must have the focus first, otherwise moving to DBEdit108 would not count as leaving
  // it.
  ui::test::focus(w.EKAnzahl);
  module_->EKPOS.Edit();
  module_->EKPOS.FieldByName("Anzahl").SetAsFloat(7);
  ui::test::focus(w.DBEdit108);
  // Back in browse state without a Post by the test: leaving the grid has stored the position.
  EXPECT_EQ(module_->EKPOS.State(), dsBrowse);
  EXPECT_EQ(w.EKAnzahl.palette().color(QPalette::Text), ui::to_qcolor(clBlack));
  TC1& c1 = company_->c1();
  // Reads the quantity through the company's table, where a value still pending in the window
  // would not appear.
  c1.EKPOS.Refresh();
  double stored = 0;
  for (c1.EKPOS.First(); !c1.EKPOS.Eof(); c1.EKPOS.Next())
    if (c1.EKPOS.FieldByName("Nr").AsInteger() == kGrid && c1.EKPOS.FieldByName("UPos").AsString() == "A")
      stored = c1.EKPOS.FieldByName("Anzahl").AsFloat();
  EXPECT_EQ(stored, 7);
}

// A refresh of the operation while a new position is pending (as after its
// article was taken: the article field's rule asks for it) stores it and
// stays on it, so that what is typed next goes into that position.
TEST_F(A1Einkauf, ARefreshKeepsANewPositionShown) {
  TA1& w = *window_;
  show_purchase(kGrid);
  TVDRTable& positions = module_->EKPOS;
  positions.Last();
  ui::test::settle();
  const int64_t before = positions.RecordCount();
  const std::string group = positions.FieldByName("UPos").AsString();
  ui::test::click(w.EKPlus);
  ASSERT_EQ(positions.State(), dsInsert);
  positions.FieldByName("Bezeichnung").SetAsString("Mutter M8");
  positions.FieldByName("Anzahl").SetAsFloat(9);
  ui::test::focus(w.EKAnzahl);
  // The request is only queued here; the following settle lets the window carry it out.
  w.post(data::main_window_port::ZR_RefreshEK);
  ui::test::settle();
  EXPECT_EQ(positions.State(), dsBrowse);
  EXPECT_EQ(positions.RecordCount(), before + 1);
  // The values typed before the refresh must be those of the current record, which shows that the
  // table did not jump to another position.
  EXPECT_EQ(positions.FieldByName("Anzahl").AsFloat(), 9);
  EXPECT_EQ(positions.FieldByName("Bezeichnung").AsString(), "Mutter M8");
  EXPECT_EQ(positions.FieldByName("UPos").AsString(), group);
  // Removes the added position again, so that the operation has as many as before the test.
  positions.Delete();
}

TEST_F(A1Einkauf, TheGroupDeleteOfThePurchaseGridTakesTheGroupOfThePosition) {
  TA1& w = *window_;
  // Uses an operation of its own, because the test deletes positions for good.
  const int vg = company_->c1().getNextEKNr();
  rules::testing::add_purchase(company_->c1(), vg, kSupplier, fixture_now());
  // Two positions of group "A" enclose one of group "B", so deleting by group and deleting only
  // the current row give different counts.
  for (auto [nr, upos, artikel] : {std::tuple{1, "A", "4711"}, {2, "B", "4712"}, {1, "A", "4712"}})
    rules::testing::add_purchase_position(company_->c1(), vg, nr, upos, artikel, 1, 10);
  // The operation was added through the company's tables, and the window's table has to be
  // refreshed before it can find it.
  module_->EK.Refresh();
  show_purchase(vg);
  module_->EKPOS.First();
  ui::test::focus(w.EKUPos);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), w.EKUPos.mapToGlobal(QPoint(4, 4)));
  // Sent directly to the field, so that the menu learns which grid and which position it was
  // opened for.
  QApplication::sendEvent(&w.EKUPos, &event);
  ui::test::settle();
  w.Datensatzloeschen1->trigger();
  // Triggering the action from code does not close the menu, so the test does.
  w.PopupMenu1.close();
  ui::test::settle();
  EXPECT_EQ(w.EKlastuposnr, 1);
  module_->EKPOS.Refresh();
  // Of three positions both of group "A" are gone. Deleting only the current one would have left
  // two.
  ASSERT_EQ(module_->EKPOS.RecordCount(), 1);
  EXPECT_EQ(module_->EKPOS.FieldByName("UPos").AsString(), "B");
}

}  // namespace
