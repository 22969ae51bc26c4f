// The article form driven as a person drives it, on a fresh company: a new
// master with its single article, variants added and removed in the grids,
// the number "0" or nothing dropping the master again, the search term
// following the name until it is typed by hand, barcodes completed on
// leaving the field, the price calculator's rate under the tax status, and
// the opening through the registry.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/data/testing/MessageRecorder.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/Editor_.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/PK_.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/TR_.h"
#include "app/masterdata/Artikelverwaltung_.h"
#include "app/masterdata/Formulare.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

class ArticleForm : public ui::test::FormTest {
 protected:
  // Tests that open the form several times call this themselves between rounds. That works because
  // both pointers are empty afterwards, so the call the framework makes at the end finds nothing
  // left to close.
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // Creates the data module before the form. A second call needs TearDown() first, or the old
  // module would be replaced under a form that is still open. The returned reference ends with
  // form_.
  TArtikelverwaltung& open() {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    form_ = CreateForm<TArtikelverwaltung>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }

  static std::string stored(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Eof() ? "<none>" : query->Fields()[0].AsString();
  }
  static int count(const std::string& sql) { return std::stoi(stored(sql)); }
  // Puts a space after each number, the last one included, so expected lists end in a space:
  // "4711*0000*0000 ". A master without articles gives an empty string.
  static std::string single_articles(const std::string& master) {
    const auto query =
        data::company_query("SELECT Artikelnummer FROM aei WHERE Artikelstamm='" + master + "' ORDER BY Artikelnummer");
    query->Open();
    std::string list;
    for (; !query->Eof(); query->Next()) list += query->Fields()[0].AsString() + " ";
    return list;
  }

  // "Neu", the number typed, the field left as a person leaves it.
  void new_master(const std::string& number) {
    form_->BitBtn5.click();
    ui::test::settle();
    // With an empty number nothing is typed, but the field is still left below; that is the case
    // of a person who changes their mind.
    if (!number.empty()) ui::test::type_text(form_->DBEdit88, number);
    ui::test::focus(form_->DBEdit1);
    ui::test::settle();
  }

  // The grid's pop-up menu, opened with a right click, and one of its entries.
  void popup(TDBGrid& grid, QAction* action) {
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), grid.View().viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(grid.View().viewport(), &menu);
    ui::test::settle();
    ASSERT_TRUE(form_->PopupMenu1.isVisible());
    // Triggering the action directly does not close the menu as a click on the entry would, so it
    // is hidden by hand.
    action->trigger();
    form_->PopupMenu1.hide();
    ui::test::settle();
  }
  // Types into the cell of the current row and column, as F2 opens it.
  static void cell(TDBGrid& grid, int column, const std::string& text) {
    QTableView& view = grid.View();
    // A grid without a current cell reports row -1; the maximum turns that into row 0.
    view.setCurrentIndex(view.model()->index(std::max(view.currentIndex().row(), 0), column));
    ui::test::press_key(view, Qt::Key_F2);
    // F2 puts the focus into the cell's editor. If the view still has it, no editor opened and the
    // typed keys would go to the grid itself.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, &view);
    QTest::keyClicks(editor, QString::fromStdString(text));
    ui::test::press_key(*editor, Qt::Key_Return);
  }
  // A first-level variant added through the grid's menu and stored by
  // moving to the row above.
  void add_variant(int number, const std::string& name) {
    popup(form_->DBGrid1, form_->Datensatzhinzufgen1);
    cell(form_->DBGrid1, 0, std::to_string(number));
    cell(form_->DBGrid1, 1, name);
    // Return ends the cell; leaving the row is what stores the record. The row above is then
    // current, so a test that needs the new variant has to move down again.
    ui::test::press_key(form_->DBGrid1.View(), Qt::Key_Up);
  }

  // Declared first and so destroyed last: the form and the data module are gone before the main
  // window and the company they work on.
  data::testing::company_fixture company_;
  data::testing::fake_main_window main_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TArtikelverwaltung> form_;
};

TEST_F(ArticleForm, ANewMasterGetsItsUnnamedVariantsAndItsSingleArticle) {
  TArtikelverwaltung& form = open();
  EXPECT_FALSE(form.PageControl1.isVisible()) << "no master yet";
  new_master("4711");
  // Once the number is accepted the field is locked, since variants and single articles carry it
  // as their key.
  EXPECT_TRUE(form.DBEdit88.ReadOnly());
  EXPECT_TRUE(form.PageControl1.isVisible());
  EXPECT_EQ(stored("SELECT ARTIKELNUMMER FROM ast"), "4711");
  EXPECT_EQ(stored("SELECT NAME FROM av1 WHERE ARTIKELNUMMER='4711' AND NUMMER=0"), "ohne Namen");
  EXPECT_EQ(stored("SELECT NAME FROM av2 WHERE ARTIKELNUMMER='4711' AND VAR1NUMMER=0 AND NUMMER=0"), "ohne Namen");
  // A single article's number is the master's number and the two variant numbers with four digits
  // each, joined by "*". Variants 0 and 0 of master 4711 give 4711*0000*0000.
  EXPECT_EQ(single_articles("4711"), "4711*0000*0000 ");
  EXPECT_EQ(stored("SELECT Lieferzeit FROM aei WHERE Artikelnummer='4711*0000*0000'"), "3") << "days to deliver";
  // The grids show what the data module made.
  for (TDBGrid* grid : {&form.DBGrid1, &form.DBGrid2, &form.DBGrid3}) EXPECT_EQ(grid->View().model()->rowCount(), 1);

  ui::test::type_text(form.DBEdit1, "Schraube M4");
  // The search term follows while the name is typed, before anything is saved.
  EXPECT_EQ(form.DBEdit3.text().toStdString(), "SCHRAUBE M4");
  form.BitBtn7.click();
  ui::test::settle();
  EXPECT_EQ(stored("SELECT KURZBEZEICHNUNG FROM ast WHERE ARTIKELNUMMER='4711'"), "Schraube M4");
  EXPECT_EQ(stored("SELECT MATCHCODE FROM ast WHERE ARTIKELNUMMER='4711'"), "SCHRAUBE M4");
  EXPECT_EQ(stored("SELECT STEUERSATZ FROM ast WHERE ARTIKELNUMMER='4711'"), "1");
}

// Text the tables cannot hold, typed into the name, the description and a
// variant's name: each entry says which characters before it goes in as
// "?".
TEST_F(ArticleForm, CharactersTheTablesCannotHoldAreToldBeforeStoring) {
  // One key event with the whole text, as an input method gives it: the
  // test keyboard knows ASCII only.
  const auto tippe = [](QWidget& widget, const std::string& text) {
    // The focus is set first because the event is sent straight to the widget, past the usual
    // keyboard path. It also takes the focus off the field typed into before.
    ui::test::focus(widget);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(text.c_str()));
    QCoreApplication::sendEvent(&widget, &press);
    ui::test::settle();
  };
  TArtikelverwaltung& form = open();
  new_master("4711");
  const std::string verlust = "Zeichen, die nicht gespeichert werden können:";
  const std::string hinweis = "\nSie werden als \"?\" gespeichert.";
  data::testing::message_recorder messages;
  tippe(form.DBEdit1, "\u0427\u0430\u0439 \U0001F600 gr\u00fcn");
  tippe(form.DBMemo1, "\u0427\u0430\u0439 Beschreibung");
  // Going back to the name leaves the description, so both fields have been left when the messages
  // are compared.
  ui::test::focus(form.DBEdit1);
  // Each message names the characters in the order typed. The "ü" can be stored and is not listed,
  // and the emoji counts as one character although UTF-16 needs two units for it.
  EXPECT_EQ(messages.messages(),
            (std::vector<std::string>{verlust + " \u0427 \u0430 \u0439 \U0001F600" + hinweis,
                                      verlust + " \u0427 \u0430 \u0439" + hinweis}));
  popup(form.DBGrid1, form.Datensatzhinzufgen1);
  cell(form.DBGrid1, 0, "1");
  QTableView& view = form.DBGrid1.View();
  // The number was entered in column 0; the same row's name is in column 1. cell() cannot be used
  // here because it types with the ASCII keyboard.
  view.setCurrentIndex(view.model()->index(view.currentIndex().row(), 1));
  ui::test::press_key(view, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, &view);
  tippe(*editor, "\u043a\u0440\u0430\u0441\u043d\u044b\u0439");
  ui::test::press_key(*editor, Qt::Key_Return);
  ui::test::press_key(view, Qt::Key_Up);
  form.BitBtn7.click();
  ui::test::settle();
  // One "?" stands for one character: three letters, a space, the emoji, a space, then "grün"
  // unchanged.
  EXPECT_EQ(stored("SELECT KURZBEZEICHNUNG FROM ast WHERE ARTIKELNUMMER='4711'"), "??? ? gr\u00fcn");
  EXPECT_EQ(stored("SELECT BESCHREIBUNG FROM ast WHERE ARTIKELNUMMER='4711'"), "??? Beschreibung");
  // Seven Cyrillic letters, seven question marks.
  EXPECT_EQ(stored("SELECT NAME FROM av1 WHERE ARTIKELNUMMER='4711' AND NUMMER=1"), "???????");
  // The size is asserted before the third message is read, as indexing past the end would be
  // undefined.
  ASSERT_EQ(messages.messages().size(), 3u);
  EXPECT_EQ(messages.messages()[2], verlust + " \u043a \u0440 \u0430 \u0441 \u043d \u044b \u0439" + hinweis);
}

// Each round opens a new form on the same company and checks that no row with the typed number
// stays behind and that the pages are hidden again.
TEST_F(ArticleForm, NewLeftWithZeroOrNothingRemovesTheMaster) {
  for (const std::string number : {"0", ""}) {
    SCOPED_TRACE("number \"" + number + "\"");
    TArtikelverwaltung& form = open();
    new_master(number);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ast WHERE ARTIKELNUMMER='" + number + "'"), 0);
    EXPECT_FALSE(form.PageControl1.isVisible());
    // Closes the form so that the next round may call open() again.
    TearDown();
  }
}

// As a person does it: "Neu" clicked with the mouse (the number field loses
// the focus to the button), the number typed and Enter, then the next.
TEST_F(ArticleForm, NeuMakesOneArticleAfterAnotherAndATakenNumberIsToldInGerman) {
  TArtikelverwaltung& form = open();
  // A real mouse click moves the focus to the button, which new_master() does not do with its
  // plain click(). The number field therefore loses the focus while it is still empty.
  auto neu = [&] {
    ui::test::click(form.BitBtn5);
    ui::test::settle();
  };
  neu();
  neu();  // a second "Neu" with nothing typed stores nothing and fails not
  for (const std::string number : {"1000", "1001", "1002"}) {
    SCOPED_TRACE(number);
    // The first number goes into the record the two clicks above have already opened.
    if (number != "1000") neu();
    EXPECT_FALSE(form.DBEdit88.ReadOnly()) << "the number field takes input";
    EXPECT_TRUE(form.DBEdit88.hasFocus());
    ui::test::type_text(form.DBEdit88, number);
    ui::test::press_key(form.DBEdit88, Qt::Key_Return);
    ui::test::type_text(form.DBEdit1, "Artikel " + number);
  }
  neu();
  {
    ui::DialogScript script;
    // The message appears while the number field is being left, so its answer is prepared before
    // the focus moves.
    script.answer("Die Stammnummer „1001“ ist schon vergeben. Bitte geben Sie eine andere Nummer ein.", mrOk);
    ui::test::type_text(form.DBEdit88, "1001");
    ui::test::focus(form.DBEdit1);
    ui::test::settle();
    script.verify();
  }
  EXPECT_FALSE(form.DBEdit88.ReadOnly()) << "the taken number can be mended";
  // Selects the refused number so that typing replaces it; without this the new digits would be
  // added to "1001".
  ui::test::press_key(form.DBEdit88, Qt::Key_A, Qt::ControlModifier);
  ui::test::type_text(form.DBEdit88, "1003");
  ui::test::focus(form.DBEdit1);
  ui::test::settle();
  form.BitBtn7.click();
  ui::test::settle();
  // 1000, 1001, 1002 and 1003. Neither the "Neu" left empty nor the refused number has left a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ast"), 4);
  // The refused entry has not touched the article that already had the number.
  EXPECT_EQ(stored("SELECT KURZBEZEICHNUNG FROM ast WHERE ARTIKELNUMMER='1001'"), "Artikel 1001");
  EXPECT_EQ(single_articles("1003"), "1003*0000*0000 ");
}

TEST_F(ArticleForm, FirstLevelVariantsAddAndRemoveTheirSingleArticles) {
  TArtikelverwaltung& form = open();
  new_master("4711");
  add_variant(1, "rot");
  add_variant(2, "blau");
  EXPECT_EQ(single_articles("4711"), "4711*0000*0000 4711*0001*0000 4711*0002*0000 ");
  EXPECT_EQ(stored("SELECT NAME FROM av1 WHERE ARTIKELNUMMER='4711' AND NUMMER=2"), "blau");

  // add_variant() ends on the row above the new one, so one step down leads to variant 2. The
  // assertion makes sure of it, because the menu deletes the current record.
  ui::test::press_key(form.DBGrid1.View(), Qt::Key_Down);
  ASSERT_EQ(b1_->AV1.FieldByName("NUMMER").AsInteger(), 2);
  popup(form.DBGrid1, form.Datensatzlschen1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM av1 WHERE ARTIKELNUMMER='4711' AND NUMMER=2"), 0);
  // The single article of the deleted variant goes with it; those of variants 0 and 1 stay.
  EXPECT_EQ(single_articles("4711"), "4711*0000*0000 4711*0001*0000 ");
}

TEST_F(ArticleForm, AHandTypedSearchTermSurvivesANameChange) {
  struct step {
    const char* typed_term;  // nullptr: left alone
    const char* expected;
  };
  // The name grows from "Mutter" to "Mutter M8" in both rounds. Left alone, the term follows to
  // "MUTTER M8"; typed by hand as "MUTTERN", it stays as it is.
  for (const step s : {step{nullptr, "MUTTER M8"}, step{"MUTTERN", "MUTTERN"}}) {
    SCOPED_TRACE(s.expected);
    TArtikelverwaltung& form = open();
    // Both rounds share one company, so each needs a number of its own.
    new_master(s.typed_term == nullptr ? "815" : "816");
    ui::test::type_text(form.DBEdit1, "Mutter");
    if (s.typed_term != nullptr) {
      ui::test::focus(form.DBEdit3);
      // The field already holds the term made from the name; selecting it lets the typed one
      // replace it.
      form.DBEdit3.selectAll();
      ui::test::type_text(form.DBEdit3, s.typed_term);
    }
    ui::test::focus(form.DBEdit1);
    ui::test::type_text(form.DBEdit1, " M8");
    form.BitBtn7.click();
    ui::test::settle();
    EXPECT_EQ(stored(std::string("SELECT MATCHCODE FROM ast WHERE ARTIKELNUMMER='") + (s.typed_term == nullptr ? "815" : "816") + "'"), s.expected);
    // The form's flag for a differing term is set just in the round where the term was typed.
    EXPECT_EQ(form.Suchbegr_abw, s.typed_term != nullptr);
    TearDown();
    company_.c1().AST.Refresh();
  }
}

TEST_F(ArticleForm, LeavingTheBarcodeCompletesItsCheckDigit) {
  struct code {
    const char* kind;
    const char* typed;
    const char* stored;
  };
  // From the right the digits count 3, 1, 3 and so on, and the check digit fills the sum up to the
  // next ten. 400638133393 sums to 89, so 1 is added; 9638507 sums to 86, so 4 is added. The third
  // code is already complete and has to stay unchanged.
  const code codes[] = {{"EAN-13", "400638133393", "4006381333931"},
                        {"EAN-8", "9638507", "96385074"},
                        {"EAN-13", "4006381333931", "4006381333931"}};
  TArtikelverwaltung& form = open();
  new_master("4711");
  form.PageControl1.setCurrentWidget(&form.TabSheet3);
  ui::test::settle();
  for (const code& c : codes) {
    SCOPED_TRACE(c.typed);
    form.DBComboBox1.setCurrentText(c.kind);
    ui::test::settle();
    ui::test::focus(form.DBEdit20);
    // From the second round on the field holds the previous code, which has to be replaced and not
    // extended.
    form.DBEdit20.selectAll();
    ui::test::type_text(form.DBEdit20, c.typed);
    // The check digit is added when the focus leaves the field; the field and the record are then
    // both compared.
    ui::test::focus(form.DBCheckBox3);
    ui::test::settle();
    EXPECT_EQ(b1_->AEI.FieldByName("Barcode").AsString(), c.stored);
    EXPECT_EQ(form.DBEdit20.text().toStdString(), c.stored);
  }
  form.BitBtn7.click();
  ui::test::settle();
  EXPECT_EQ(stored("SELECT Barcode FROM aei WHERE Artikelnummer='4711*0000*0000'"), "4006381333931");
}

TEST_F(ArticleForm, UnderTheFlatRateStatusTheCalculatorShowsTheSpecialRate) {
  TC1& c1 = company_.c1();
  const double normal = c1.getUstSatz(Date(), 1) * 100;
  // The flat rate of code 5 differs from the normal rate.
  c1.seteinstellung(56, Date() - 1, FloatToStr(0.107), "");
  const double flat = c1.getUstSatz(Date(), 5) * 100;
  // With equal rates the two rounds below could not be told apart.
  ASSERT_NE(normal, flat);
  for (auto [status, rate] : {std::pair{"1", normal}, std::pair{"2", flat}}) {
    SCOPED_TRACE(std::string("status ") + status);
    // The tax status is set before the form is opened, in each round anew.
    c1.seteinstellung(29, 0, status, "");
    TArtikelverwaltung& form = open();
    // Gives the masters 121 and 122, as both rounds use the same company.
    new_master(std::string("12") + status);
    ui::test::type_text(form.DBEdit4, "10");
    std::string shown;
    ui::DialogScript script;
    script.form("PK", [&](TForm& dialog) {
      shown = static_cast<TPK&>(dialog).Steuer.text().toStdString();
      dialog.SetModalResult(mrCancel);
    });
    // The double click on the price field opens the calculator, and the script reads its rate and
    // cancels. The event is sent directly, so it needs no real pointer.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(4, 4), form.DBEdit4.mapToGlobal(QPointF(4, 4)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form.DBEdit4, &twice);
    ui::test::settle();
    script.verify();
    EXPECT_EQ(shown, FloatToStr(rate));
    TearDown();
  }
}

TEST_F(ArticleForm, ThePriceCalculatorOpensBesideItsFieldInsideTheScreen) {
  company_.c1().seteinstellung(29, 0, "1", "");
  TArtikelverwaltung& form = open();
  new_master("131");
  ui::test::type_text(form.DBEdit4, "4,50");
  // The field's rectangle is taken in screen coordinates, the same as the dialog's frame, so that
  // the two can be compared.
  const QRect field(form.DBEdit4.mapToGlobal(QPoint(0, 0)), form.DBEdit4.size());
  QRect placed, area;
  std::string brutto, steuer;
  ui::DialogScript script;
  script.form("PK", [&](TForm& dialog) {
    // Position and texts are copied while the dialog is open, and checked after it has closed.
    placed = dialog.frameGeometry();
    // The usable area is taken from the screen that holds the middle of the dialog, which also
    // fits a desktop with several screens.
    area = ui::available_area(placed.center());
    brutto = static_cast<TPK&>(dialog).Brutto.text().toStdString();
    steuer = static_cast<TPK&>(dialog).Steuer.text().toStdString();
    dialog.SetModalResult(mrCancel);
  });
  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(4, 4), form.DBEdit4.mapToGlobal(QPointF(4, 4)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form.DBEdit4, &twice);
  ui::test::settle();
  script.verify();
  EXPECT_TRUE(area.contains(placed)) << "inside the screen";
  EXPECT_FALSE(placed.intersects(field)) << "the field stays visible";
  EXPECT_TRUE(placed.left() > field.right() || placed.right() < field.left()) << "beside the field";
  // The upper edges may differ by one field height at most.
  EXPECT_LE(std::abs(placed.top() - field.top()), field.height()) << "level with the field";
  const double satz = company_.c1().getUstSatz(Date(), 1) * 100;
  EXPECT_EQ(steuer, FloatToStr(satz));
  // The gross price is the net price plus the rate: at a rate of 20, 4.5 would become 4.5 * 1.2 =
  // 5.4.
  EXPECT_EQ(brutto, FloatToStr(4.5 * (satz / 100 + 1)));
}

TEST_F(ArticleForm, OnlyThePriceColumnOfAVariantGridShowsItsHintAndHelpTopic) {
  TArtikelverwaltung& form = open();
  new_master("132");
  for (TDBGrid* grid : {&form.DBGrid1, &form.DBGrid2}) {
    QTableView& view = grid->View();
    // The help topic is a property of the grid, while the hint is the tool tip of the view inside
    // it.
    auto shows = [&](int help, const char* hint) {
      EXPECT_EQ(grid->property(TArtikelverwaltung::kHelpContext).toInt(), help);
      EXPECT_EQ(view.toolTip().toStdString(), hint);
    };
    ui::test::focus(view);
    // Column 2 holds the price; column 1, used further down, holds the name.
    view.setCurrentIndex(view.model()->index(0, 2));
    ui::test::settle();
    shows(250, "Doppelclick für Brutto -> Netto - Berechnung");
    view.setCurrentIndex(view.model()->index(0, 1));
    ui::test::settle();
    shows(252, "");
    // The price cell is still the current one here, but the grid loses the focus. That alone has
    // to take back hint and topic.
    view.setCurrentIndex(view.model()->index(0, 2));
    ui::test::focus(form.DBEdit1);
    shows(252, "");
  }
}

TEST_F(ArticleForm, ASupplierChosenFromTheSupplierGridGetsItsRow) {
  TC1& c1 = company_.c1();
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(70001);
  c1.KK.FieldByName("Art").SetAsInteger(2);
  c1.KK.FieldByName("Name1").SetAsString("Schraubenwerk");
  c1.KK.FieldByName("Matchcode").SetAsString("SCHRAUBENWERK");
  c1.KK.Post();
  TArtikelverwaltung& form = open();
  new_master("4711");
  form.PageControl1.setCurrentWidget(&form.TabSheet3);
  ui::test::settle();
  ASSERT_TRUE(form.PanelLager.isVisible());
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), form.DBGrid4.View().viewport()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(form.DBGrid4.View().viewport(), &menu);
  ui::test::settle();
  ASSERT_TRUE(form.PopupMenu1.isVisible()) << "the add/delete menu, not the calculators";
  form.Datensatzhinzufgen1->trigger();
  form.PopupMenu1.hide();
  ui::test::settle();
  // The menu has opened a new, still unsaved row. The supplier picked below is written into it.
  ASSERT_EQ(b1_->EKLIEFER.State(), dsInsert);

  ui::DialogScript script;
  script.form("F1", [&](TForm& dialog) {
    auto& picker = dynamic_cast<TF1&>(dialog);
    EXPECT_EQ(picker.EnthaltenIndex(), 2);
    EXPECT_EQ(picker.Caption(), "Lieferanten");
    // The cast is needed to compare with the form's picker_caller part, whose address may differ
    // from that of the form itself.
    EXPECT_EQ(mainwindow::caller_of(picker), static_cast<mainwindow::picker_caller*>(&form));
    // The target tells the picker's answer where to go; here it has to be the supplier grid.
    EXPECT_EQ(form.active_target(), mainwindow::picker_caller::target::article_supplier_grid);
    picker.suchen();
    if (!picker.Query1.Locate("nr", TVariant(70001), {})) {
      ADD_FAILURE() << "supplier not found";
      dialog.SetModalResult(mrCancel);
      // Ends the handler after cancelling, so that OK is not clicked on a wrong row.
      return;
    }
    picker.BitBtn1.click();
  });
  QTableView& view = form.DBGrid4.View();
  const QModelIndex nr = view.model()->index(0, 0);
  view.setCurrentIndex(nr);
  ASSERT_TRUE(nr.isValid());
  ui::test::focus(view);
  // The view's signal is emitted directly with the number cell, in place of two mouse clicks at
  // its position.
  emit view.doubleClicked(nr);
  ui::test::settle();
  script.verify();
  form.BitBtn7.click();
  ui::test::settle();
  // The row belongs to the single article, not to the master 4711.
  EXPECT_EQ(stored("SELECT Artikel FROM ekliefer WHERE Nr=70001"), "4711*0000*0000");
}

TEST_F(ArticleForm, ThePriceColumnOfAVariantGridOffersTheCalculators) {
  TArtikelverwaltung& form = open();
  new_master("4711");
  QTableView& view = form.DBGrid1.View();
  struct column {
    int index;
    QMenu* menu;
  };
  // The name column brings the add and delete menu, the price column the one with the calculators.
  for (const column c : {column{1, &form.PopupMenu1}, column{2, &form.PopupMenu2}}) {
    SCOPED_TRACE(c.index);
    view.setCurrentIndex(view.model()->index(0, c.index));
    ui::test::focus(view);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view.viewport(), &menu);
    ui::test::settle();
    EXPECT_TRUE(c.menu->isVisible());
    // The first round ends with the menu check; the calculator is tried on the price column.
    if (c.menu != &form.PopupMenu2) {
      c.menu->hide();
      continue;
    }
    std::string rate;
    ui::DialogScript script;
    script.form("PK", [&](TForm& dialog) {
      auto& rechner = static_cast<TPK&>(dialog);
      rate = rechner.Steuer.text().toStdString();
      // The tag has to say that the result goes back to the caller, here the grid's price cell.
      EXPECT_EQ(rechner.Tag(), TPK::ziel_aufrufer);
      rechner.Netto.setText(QString::fromStdString(FloatToStr(12.5)));
      rechner.OK.click();
    });
    form.BruttoNettoRechner1->trigger();
    c.menu->hide();
    ui::test::settle();
    script.verify();
    EXPECT_EQ(rate, FloatToStr(company_.c1().getUstSatz(Date(), 1) * 100));
  }
  form.BitBtn7.click();
  ui::test::settle();
  // The net value entered in the calculator has reached the unnamed variant's surcharge.
  EXPECT_EQ(stored("SELECT VK_ZUSCHLAG FROM av1 WHERE ARTIKELNUMMER='4711' AND NUMMER=0"), FloatToStr(12.5));
}

TEST_F(ArticleForm, TheListButtonOpensTheArticlePickerWithTheFormAsCaller) {
  TArtikelverwaltung& form = open();
  new_master("4711");
  ui::DialogScript script;
  // Set inside the handler, so the test also proves that the checks in there were run.
  bool checked = false;
  script.form("E1", [&](TForm& picker) {
    EXPECT_EQ(mainwindow::caller_of(picker), static_cast<mainwindow::picker_caller*>(&form));
    EXPECT_EQ(form.active_target(), mainwindow::picker_caller::target::article_list_button);
    checked = true;
    picker.SetModalResult(mrCancel);
  });
  ui::test::click(form.BitBtn4);
  ui::test::settle();
  script.verify();
  EXPECT_TRUE(checked);
}

TEST_F(ArticleForm, TheDeliveryMailTextIsEditedAndCleared) {
  TArtikelverwaltung& form = open();
  new_master("4711");
  form.PageControl1.setCurrentWidget(&form.TabSheet3);
  ui::test::settle();
  // Takes the article out of stock keeping, which brings up the mail's panel with its buttons.
  form.DBCheckBox4.click();
  ui::test::settle();
  ui::DialogScript script;
  script.form("Editor", [&](TForm& dialog) {
    auto& editor = static_cast<TEditor&>(dialog);
    editor.Memo1.setPlainText("Zeile 1\nZeile 2");
    // Closed with cancel on purpose: the text has to be taken all the same.
    dialog.SetModalResult(mrCancel);
  });
  form.BitBtn16.click();
  ui::test::settle();
  script.verify();
  form.BitBtn7.click();
  ui::test::settle();
  // The editor's "\n" is stored as "\r\n".
  EXPECT_EQ(stored("SELECT Liefermail FROM aei WHERE Artikelnummer='4711*0000*0000'"), "Zeile 1\r\nZeile 2")
      << "the editor's lines are taken whatever button closed it";
  form.BitBtn15.click();
  ui::test::settle();
  // The emptied text is in the table without a further click on the save button.
  EXPECT_EQ(stored("SELECT Liefermail FROM aei WHERE Artikelnummer='4711*0000*0000'"), "");
}

TEST_F(ArticleForm, TheDeskCalculatorOnThePriceFieldWritesItsResult) {
  TArtikelverwaltung& form = open();
  new_master("4711");
  ui::test::type_text(form.DBEdit4, "7");
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), form.DBEdit4.mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(&form.DBEdit4, &menu);
  ui::test::settle();
  ASSERT_TRUE(form.PopupMenu2.isVisible());
  // A start value the field cannot have given, so a handler that never ran would be noticed.
  double start = -1;
  ui::DialogScript script;
  script.form("TR", [&](TForm& dialog) {
    auto& rechner = static_cast<TTR&>(dialog);
    start = rechner.aktuellergebnis;
    // Sets the result directly instead of pressing the calculator's keys; mrOk then hands it back
    // to the field.
    rechner.aktuellergebnis = 42;
    dialog.SetModalResult(mrOk);
  });
  form.Taschenrechner1->trigger();
  form.PopupMenu2.hide();
  ui::test::settle();
  script.verify();
  EXPECT_EQ(start, 7);
  form.BitBtn7.click();
  ui::test::settle();
  TC1& c1 = company_.c1();
  std::string waehrung;
  // The table holds the price before conversion, so it is multiplied by the factor wf() gives for
  // today. The tolerance allows for the rounding of that calculation.
  EXPECT_NEAR(StrToFloat(stored("SELECT VKPREIS FROM ast WHERE ARTIKELNUMMER='4711'")) * c1.wf(Date(), waehrung), 42, 1e-6);
}

TEST_F(ArticleForm, APictureIsStoredAsA24BitBitmapWithoutATemporaryFile) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zr_artikelbild";
  std::filesystem::create_directories(folder);
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(QColor(200, 40, 10));
  for (const char* name : {"bild.JPG", "bild.bmp", "bild.png"})
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string())));
  const std::filesystem::path before = std::filesystem::current_path();
  // The pictures' folder becomes the working directory, so a temporary file written under a
  // relative name would be found by the count below.
  std::filesystem::current_path(folder);
  TArtikelverwaltung& form = open();
  new_master("77");
  // A PNG is refused and leaves the field empty. The JPEG, with its extension in capitals, and the
  // bitmap are both stored.
  for (auto [name, stored_picture] : {std::pair{"bild.png", false}, std::pair{"bild.JPG", true}, std::pair{"bild.bmp", true}}) {
    SCOPED_TRACE(name);
    // Empties the field in each round, so that a picture from the round before cannot pass for the
    // new one.
    b1_->AST.Edit();
    b1_->AST.FieldByName("BILD").Clear();
    b1_->AST.Post();
    ui::DialogScript script;
    script.choose(ui::DialogKind::open_file, (folder / name).string());
    form.BitBtn9.click();
    ui::test::settle();
    script.verify();
    const TVariant::Bytes bytes = b1_->AST.FieldByName("BILD").AsBytes();
    if (!stored_picture) {
      EXPECT_TRUE(bytes.empty());
      continue;
    }
    // Makes sure the header bytes read below exist.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The file header of a bitmap has 14 bytes, and the bits per pixel stand 14 bytes into the
    // header after it, so at byte 28.
    EXPECT_EQ(bytes[28], 24) << "bits per pixel";
    const QImage back = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_FALSE(form.Image1.pixmap().isNull());
  }
  // Goes back first, since the working directory should not be the folder that is removed at the
  // end.
  std::filesystem::current_path(before);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  // The three pictures saved above and nothing else.
  EXPECT_EQ(files, 3) << "no file left beside the pictures";
  form.BitBtn10.click();
  ui::test::settle();
  EXPECT_TRUE(b1_->AST.FieldByName("BILD").IsNull());
  std::filesystem::remove_all(folder);
}

TEST_F(ArticleForm, APictureShowsThroughWhereItHasTheColourOfItsBottomLeftPixel) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "zr_artikelbild_transparent.bmp";
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(Qt::white);
  // A block of 10 by 10 pixels around the centre, columns 15 to 24 and rows 10 to 19. The bottom
  // left pixel stays white and so names the transparent colour.
  for (int y = 10; y < 20; ++y)
    for (int x = 15; x < 25; ++x) picture.setPixelColor(x, y, QColor(200, 40, 10));
  ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
  TArtikelverwaltung& form = open();
  new_master("78");
  ui::DialogScript script;
  script.choose(ui::DialogKind::open_file, file.string());
  form.BitBtn9.click();
  ui::test::settle();
  script.verify();
  // Removed before the display is checked, which shows that the form keeps the picture and not
  // just its path.
  std::filesystem::remove(file);
  const QImage shown = form.Image1.pixmap().toImage();
  ASSERT_FALSE(shown.isNull());
  // The pixel that gives the colour and the corner opposite are both see-through. Positions are
  // taken from the shown size, so they hold even if the form scales the picture.
  EXPECT_EQ(shown.pixelColor(0, shown.height() - 1).alpha(), 0);
  EXPECT_EQ(shown.pixelColor(shown.width() - 1, 0).alpha(), 0);
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
  EXPECT_EQ(middle.alpha(), 255);
  EXPECT_EQ(middle.red(), 200);
}

TEST_F(ArticleForm, OpensThroughTheRegistryAndLooksRightOnEveryPage) {
  // The registry has to know the form before it can create one by name.
  masterdata::formulare_registrieren();
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  // The form belongs to made and not to form_, so TearDown() will not close it; the test does that
  // itself at its end, while b1_ is still there.
  std::unique_ptr<mainwindow::formular> made = mainwindow::erzeuge_formular(mainwindow::kTArtikelverwaltung);
  ASSERT_NE(made, nullptr);
  auto* form = dynamic_cast<TArtikelverwaltung*>(&made->fenster());
  ASSERT_NE(form, nullptr);
  // The global pointer is set by creating the form and, as the last line checks, cleared by
  // destroying it.
  EXPECT_EQ(Artikelverwaltung, form);
  form->Show();
  ui::test::settle();
  form->BitBtn5.click();
  ui::test::type_text(form->DBEdit88, "4711");
  ui::test::focus(form->DBEdit1);
  ui::test::type_text(form->DBEdit1, "Schraube");
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  const char* names[] = {"Artikelverwaltung_Stammartikel.png", "Artikelverwaltung_Fibu.png",
                         "Artikelverwaltung_Einzelartikel.png"};
  // The order of the names follows the order of the pages. Afterwards the single article's page is
  // still showing, the one with the stock check box.
  for (int page = 0; page < 3; ++page) {
    form->PageControl1.setCurrentIndex(page);
    ui::test::settle();
    EXPECT_TRUE(ui::test::save_png(*form, (folder / names[page]).string()));
  }
  // Not kept in stock: the delivery mail takes the place of the stock figures.
  form->DBCheckBox4.click();
  ui::test::settle();
  EXPECT_FALSE(form->PanelLager.isVisible());
  EXPECT_TRUE(form->PanelMail.isVisible());
  EXPECT_TRUE(form->Panel1.isVisible());
  EXPECT_FALSE(form->DBEdit21.isVisible());
  EXPECT_TRUE(ui::test::save_png(*form, (folder / "Artikelverwaltung_Onlinelieferung.png").string()));
  form->BitBtn7.click();
  form->Hide();
  ui::test::settle();
  // Destroys the form after it is hidden and its events are handled, before TearDown() releases
  // the data module.
  made.reset();
  EXPECT_EQ(Artikelverwaltung, nullptr);
}

}  // namespace
