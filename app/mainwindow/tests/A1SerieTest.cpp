// Duplicate and series orders of the sales page over one company: the key
// pattern, the states of series mode with their controls, the copy of the
// positions into the operations of a series with each customer's discount,
// the document runs with one continue flag per kind of form, and a copy
// that fails part-way.

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/mainwindow/PickerSql.h"
#include "app/mainwindow/Serie.h"
#include "app/mainwindow/Vorlagen.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::fixture_now;

constexpr const char* kArtikel = "4711*0000*0000";  // a stock article of product group 1
constexpr const char* kFrei = "999*0000*0000";     // another stock article
constexpr int kPurchase = 40;              // a purchase operation with one position

// Posts one customer row. frei1 is the text a series key is matched against, so it decides which
// searches find the customer, and preisstufe decides the discount on copied positions. Art is 1
// for each customer added here.
void add_customer(TC1& c1, int nr, const std::string& name, const std::string& frei1, int preisstufe) {
  c1.KK.Append();
  c1.KK.FieldByName("Nr").SetAsInteger(nr);
  c1.KK.FieldByName("Art").SetAsInteger(1);
  c1.KK.FieldByName("Name1").SetAsString(name);
  c1.KK.FieldByName("Frei1").SetAsString(frei1);
  c1.KK.FieldByName("Preisstufe").SetAsInteger(preisstufe);
  c1.KK.Post();
}

// The refresh comes first so that the count reflects the rows stored now and not the table's
// earlier view. A count taken before a run and one taken after it can then be compared.
int count_rows(TVDRTable& table) {
  table.Refresh();
  return static_cast<int>(table.RecordCount());
}

// A document form of a later folder, scripted by its name.
class document_form : public TForm, public mainwindow::formular {
 public:
  explicit document_form(const std::string& name) { SetName(name); }
  TForm& fenster() override { return *this; }
};

// The list of open sales operations as the main window keeps it: a window
// with its action button "Aufsuchen".
class list_form : public TForm, public mainwindow::formular {
 public:
  // The button is a member and also a child of the form. Members are destroyed before the base
  // class, so the button leaves its parent's child list before the parent would delete its
  // children, and it is not freed twice.
  list_form() : aufsuchen(this) { SetName("A37"); }
  TForm& fenster() override { return *this; }
  // The window reaches the button through this method, so a change of series state can switch it
  // without knowing the concrete list class.
  QAbstractButton* aktionsknopf() override { return &aufsuchen; }
  QPushButton aufsuchen;
};

// The controls of series mode that tell its states apart.
struct state {
  // The struct is filled by position, both in the expected states and in the lambda that reads the
  // window. A field inserted or moved here shifts the values after it in those lists, and since
  // the neighbours are bools the compiler would not notice.
  std::string dupl, start, hint;
  bool serie_enabled, key, anwenden_panel, anwenden, liste, panel, grid, angebot, rechnung, auftraege, plus,
      address, bottom;
  bool operator==(const state&) const = default;
  // Prints the flags as 0 and 1 in declaration order, so that a failed comparison can be read off
  // field by field. The state of a running series prints as "Einzel|Start||0101111010100": the
  // empty part is the hint, and the second digit says that the key field is visible.
  friend std::ostream& operator<<(std::ostream& out, const state& s) {
    out << s.dupl << "|" << s.start << "|" << s.hint << "|";
    for (bool b : {s.serie_enabled, s.key, s.anwenden_panel, s.anwenden, s.liste, s.panel, s.grid, s.angebot,
                   s.rechnung, s.auftraege, s.plus, s.address, s.bottom})
      out << b;
    return out;
  }
};

class A1Serie : public mainwindow::testing::main_window_test<A1Serie> {
 public:
  // The texts in Frei1 differ in case on purpose: "serie" has to find customers 3, 7 and 9, while
  // 5 is reachable through its quote and 11 matches neither key. The price levels 1, 2 and 3 of
  // the three series customers make the copied discounts distinguishable.
  static void seed(TC1& c1) {
    add_customer(c1, 3, "Nord", "Serie Nord", 1);
    add_customer(c1, 5, "O'Neil", "O'Neil & Co", 1);
    add_customer(c1, 7, "Mitte", "SERIE mitte", 2);
    add_customer(c1, 9, "Sued", "serie sued", 3);
    add_customer(c1, 11, "Anders", "Einzelkunde", 1);
    // The 10 here and the 20 in the next setting come back in the copy test as discounts of 0.1
    // for customer 7 and 0.2 for customer 9. Customer 3 has price level 1 and owns the operation
    // the others are copied from.
    c1.seteinstellung(67, Date(), "10|ALLE", "");
    c1.seteinstellung(68, Date(), "20|ALLE", "");
    // Gives article 4711 its product group. The seed adds no such row for the article of kFrei,
    // whose copies are expected to keep a discount of 0.
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("4711");
    c1.AST.FieldByName("Warengruppe").SetAsInteger(1);
    c1.AST.Post();
    rules::testing::add_stock(c1, kArtikel, 100);
    rules::testing::add_stock(c1, kFrei, 100);
    rules::testing::add_operation(c1, 1);
    rules::testing::add_position(c1, 1, 1, "", kArtikel, 1, 10);
    // Independent of the sales data. It is duplicated while a sales series is still active, and
    // the quantity of 4 is what the copy is recognised by.
    rules::testing::add_purchase(c1, kPurchase, 30, fixture_now());
    rules::testing::set_purchase_quantity(
        c1, kPurchase, rules::testing::add_purchase_position(c1, kPurchase, 1, "", kArtikel, 4, 10), "LPreis", 11.9);
  }

 protected:
  void SetUp() override {
    main_window_test::SetUp();
    for (const char* name : {mainwindow::kTK1, mainwindow::kTL1, mainwindow::kTN1})
      session::registriere_modul(name, [name]() -> std::unique_ptr<session::sitzungsmodul> {
        return std::make_unique<document_form>(name);
      });
    // The tests start in single mode on an existing operation, with the document buttons enabled.
    show_operation(1);
  }
  void TearDown() override {
    // The caption "Einzel" means that series mode is still on, and the same button then ends it.
    // This happens before the base class tears down, so a test may stop in the middle of a series.
    // The null check covers a set-up that failed before the window existed.
    if (window_ && window_->VKDupl.text() == "Einzel") window_->VKDupl.click();
    main_window_test::TearDown();
  }

  // Series mode with the key typed and "Start" pressed.
  void search(const std::string& key) {
    // The order matters: VKSerie switches the page to key entry, which shows the key field and
    // turns Kundenliste into "Start". Clicked before that, Kundenliste would not be the start
    // button. A blank key or one without hits is handled by the page, so callers check the
    // resulting state themselves.
    window_->VKSerie.click();
    ui::test::settle();
    window_->Schluessel.setText(QString::fromStdString(key));
    window_->Kundenliste.click();
    ui::test::settle();
  }
  // The entries of the label form when button opens it, each selected.
  std::vector<std::string> labels(QPushButton& button) {
    std::vector<std::string> listed;
    ui::DialogScript script;
    // The script has to be in place before the click, because the form opens modally and the click
    // does not return until the form is closed. The texts are copied out inside the handler, while
    // the form and its list still exist.
    script.form("P1", [&](TForm& form) {
      // A cast to a reference throws when another kind of form answers to this name, so a wrong
      // registration shows up here and not as an empty list.
      QListWidget& list = dynamic_cast<mainwindow::testing::label_form&>(form).ListBox1();
      for (int row = 0; row < list.count(); ++row) {
        EXPECT_TRUE(list.item(row)->isSelected()) << row;
        listed.push_back(list.item(row)->text().toStdString());
      }
      // Ends the modal form. Without a result the click below would not come back.
      form.SetModalResult(mrOk);
    });
    button.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    return listed;
  }
  // Whether the kept list of open sales operations offers "Aufsuchen".
  bool aufsuchen() const {
    // False has two meanings here: no list window is open, or its button is off. A test that
    // expects false therefore has to make sure that the list is open.
    mainwindow::formular* list = window_->offenes_fenster(mainwindow::kTA37);
    return list != nullptr && list->aktionsknopf()->isEnabled();
  }
  // An entry starts with the customer number, followed by blanks and the name. The text up to the
  // first blank is the number, so "5  O'Neil" gives "5".
  std::vector<std::string> listed() const {
    std::vector<std::string> result;
    for (int row = 0; row < window_->Serienkunden.count(); ++row)
      result.push_back(window_->Serienkunden.item(row)->text().section(' ', 0, 0).toStdString());
    return result;
  }
  // A series over the customers the key finds, all selected; the first
  // operation gets two positions of the stock article in group "G" and one
  // free position in group "H".
  void start_series(const std::string& key) {
    search(key);
    apply();
  }
  // "Anwenden" on the found customers, and the positions of the first operation.
  void apply() {
    // The positions can be added only after this click, because it creates the operations and sets
    // firstserienauftrag. They go into the first operation alone; the others receive theirs when
    // the first document run copies them.
    window_->Anwenden.click();
    ui::test::settle();
    TC1& c1 = company_->c1();
    const int first = window_->firstserienauftrag;
    // The stock article is entered twice in group "G", with quantities 2 and 3, so that the copy
    // has something to merge: the targets get one position of 5. The list price is set on the
    // first of the two rows.
    const int a = rules::testing::add_position(c1, first, 1, "G", kArtikel, 2);
    rules::testing::set_position_field(c1.VKPOS, first, a, "LPreis", 11.9);
    rules::testing::add_position(c1, first, 1, "G", kArtikel, 3);
    const int b = rules::testing::add_position(c1, first, 2, "H", kFrei, 1);
    rules::testing::set_position_field(c1.VKPOS, first, b, "LPreis", 5);
    // The rows were written through the company's own table. The page works with the table of its
    // module, which has to be refreshed before a document button is clicked.
    module_->VKPOS.Refresh();
  }

  // Quantity and discount are compared exactly, without a tolerance, so a discount of 10 % has to
  // arrive as the double 0.1.
  struct position {
    std::string upos, artikel;
    double anzahl, rabatt;
    bool operator==(const position&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const position& p) {
      return out << p.upos << "/" << p.artikel << " x" << p.anzahl << " -" << p.rabatt;
    }
  };
  // Whether the order of operation vg's positions is recorded.
  bool ordered(int vg) {
    // Counts the tracking rows of vg whose Order entry is filled and expects exactly two: the
    // stock article in group "G" and the free one in group "H". The first operation has three
    // positions but also two tracking rows, since its two rows of the same article and group share
    // one.
    TVDRTable& tracking = company_->c1().VKART;
    tracking.Refresh();
    int rows = 0;
    for (tracking.First(); !tracking.Eof(); tracking.Next())
      if (tracking.FieldByName("VK").AsInteger() == vg && !tracking.FieldByName("Order").AsString().empty()) ++rows;
    return rows == 2;
  }
  // Reads the whole table and keeps the rows of vg in table order, so the expected lists must name
  // group "G" before "H".
  std::vector<position> positions_of(int vg) {
    std::vector<position> result;
    TVDRTable& rows = company_->c1().VKPOS;
    rows.Refresh();
    for (rows.First(); !rows.Eof(); rows.Next())
      if (rows.FieldByName("Nr").AsInteger() == vg)
        result.push_back({rows.FieldByName("UPos").AsString(), rows.FieldByName("Artikel").AsString(),
                          rows.FieldByName("Anzahl").AsFloat(), rows.FieldByName("Rabatt").AsFloat()});
    return result;
  }
};

TEST(SerienSchluessel, TheKeyBecomesAnUpperCaseLikePatternWithItsWildcards) {
  // An open end gets a "%" so that the key is found anywhere in the text: "Nord" gives "%NORD%". A
  // wildcard at an end takes the place of that "%", so "?ab" gives "_AB%", "*x" gets no second "%"
  // in front, and "?" alone stays a single "_". A wildcard in the middle changes nothing at the
  // ends, as "a?b" shows. ASCII letters are raised, while the two bytes of the umlaut pass
  // unchanged.
  const struct {
    const char* key;
    const char* pattern;
  } cases[] = {{"a?b", "%A_B%"}, {"*x", "%X%"}, {"x*", "%X%"}, {"?", "_"},
               {"Nord", "%NORD%"}, {"?ab", "_AB%"}, {"m\xc3\xbcller", "%M\xc3\xbcLLER%"}};
  for (const auto& c : cases)
    EXPECT_EQ(mainwindow::sqlwildcards(mainwindow::serienmuster(c.key)), c.pattern) << c.key;
}

// The quote has to reach the query as part of the value. If it ended the string literal, the
// statement would break or match something else. The found customer is selected from the start, so
// "Anwenden" can follow directly.
TEST_F(A1Serie, AKeyWithAQuoteFindsItsCustomerAndNoOther) {
  search("o'n");
  EXPECT_EQ(listed(), (std::vector<std::string>{"5"}));
  EXPECT_TRUE(window_->Serienkunden.item(0)->isSelected());
  EXPECT_TRUE(window_->Serienkunden.item(0)->text().startsWith("5  O'Neil"));
}

// The lower-case key matches "Serie Nord", "SERIE mitte" and "serie sued", so the comparison
// ignores case on both sides. The order of the result is also the order in which the operations
// are numbered later.
TEST_F(A1Serie, TheKeyFindsEveryCustomerWhoseFreeFieldMatchesInNumberOrder) {
  search("serie");
  EXPECT_EQ(listed(), (std::vector<std::string>{"3", "7", "9"}));
}

TEST_F(A1Serie, TheStatesOfSeriesModeDriveItsControls) {
  TA1& w = *window_;
  // Reads the controls anew at each call, in the field order of state. The hint counts only while
  // its panel is visible, because a hidden panel may still hold the caption of an earlier state.
  const auto now = [&] {
    return state{w.VKDupl.text().toStdString(), w.Kundenliste.text().toStdString(),
                 w.Panel10.isVisible() ? w.Panel10.Caption() : std::string(), w.VKSerie.isEnabled(),
                 w.Schluessel.isVisible(), w.Panel9.isVisible(), w.Anwenden.isEnabled(), w.Serienliste.isVisible(),
                 w.Panel8.isVisible(), w.DBCtrlGrid1.isEnabled(), w.Angebot.isEnabled(), w.Rechnung.isEnabled(),
                 w.Auftraege.isEnabled(), w.VKPlus.isEnabled(), w.DBEdit3.isEnabled(), w.Panel3.isVisible()};
  };
  const std::string key_hint =
      "Geben Sie einen Schlüssel an und betätigen dann \"Start\" oder betätigen Sie \"Einzel\"";
  const std::string mark_hint = "Markieren Sie die Kunden und betätigen dann \"Anwenden\"";
  // The state before and after a series. It is compared at both ends of the test, so a control
  // that series mode switches off and does not restore is noticed.
  const state single{"Dupl.", "Kundenliste", "", true, false, false, true, false, false, true, true, true, true,
                     true, true, true};
  // While the key is entered the document buttons and the position grid are off, and neither
  // "Anwenden" nor the customer list is available yet.
  const state key_entry{"Einzel", "Start", key_hint, false, true, true, false, false, false, false, false, false,
                        false, false, false, false};
  // Differs from key entry in three fields: the hint, "Anwenden" enabled, and the list of found
  // customers visible.
  const state selection{"Einzel", "Start", mark_hint, false, true, true, true, true, false, false, false, false,
                        false, false, false, false};
  // The grid, invoice and plus buttons are on again, while offer, orders, address and bottom panel
  // stay off. The flag for "Anwenden" remains true although its panel is hidden, so the button is
  // out of reach through the panel and not by being disabled.
  const state run{"Einzel", "Start", "", false, true, false, true, true, true, true, false, true, false, true,
                  false, false};
  EXPECT_EQ(now(), single);
  // The menu entry for the open operations changes with each step of this test: on in single mode,
  // off during key entry, on in the selection, off in the run, and on again afterwards.
  EXPECT_TRUE(w.OffeneAusgaenge1->isEnabled());
  w.VKSerie.click();
  ui::test::settle();
  EXPECT_EQ(now(), key_entry);
  EXPECT_FALSE(w.OffeneAusgaenge1->isEnabled()) << "no open-operations list while the key is entered";
  EXPECT_TRUE(w.VKSerie.isChecked());
  EXPECT_TRUE(w.Schluessel.hasFocus());
  w.Schluessel.setText("serie");
  w.Kundenliste.click();
  ui::test::settle();
  EXPECT_EQ(now(), selection);
  EXPECT_TRUE(w.OffeneAusgaenge1->isEnabled());
  EXPECT_TRUE(w.Adressetikett.isEnabled());
  w.Anwenden.click();
  ui::test::settle();
  EXPECT_EQ(now(), run);
  EXPECT_FALSE(w.OffeneAusgaenge1->isEnabled());
  EXPECT_FALSE(w.Serienkunden.isEnabled());
  // The label shows numbers as the user knows them, which are the internal number plus offset 75.
  // The two fields of the window hold the internal numbers.
  EXPECT_EQ(w.Serienvorgaenge.text().toStdString(),
            "Vorgänge " + std::to_string(w.firstserienauftrag + company_->c1().getOffset(75)) + " bis " +
                std::to_string(w.lastserienauftrag + company_->c1().getOffset(75)));
  // In series mode this button reads "Einzel" and leaves the mode instead of duplicating. Leaving
  // also sets the range of operations back to 0, so no later run can refer to the finished series.
  w.VKDupl.click();
  ui::test::settle();
  EXPECT_EQ(now(), single);
  EXPECT_TRUE(w.OffeneAusgaenge1->isEnabled());
  EXPECT_FALSE(w.VKSerie.isChecked());
  EXPECT_FALSE(w.VKDupl.isChecked());
  EXPECT_EQ(w.firstserienauftrag, 0);
  EXPECT_EQ(w.lastserienauftrag, 0);
}

TEST_F(A1Serie, AddressLabelsOfASeriesTakeEverySelectedCustomerTheSearchFound) {
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTP1, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<mainwindow::testing::label_form>();
  });
  search("serie");
  ASSERT_EQ(listed(), (std::vector<std::string>{"3", "7", "9"}));
  // A click on customer 7 takes it out of the selection.
  QListWidget& customers = w.Serienkunden;
  // visualItemRect is given in coordinates of the viewport, so the click has to be sent to the
  // viewport and not to the list itself.
  QTest::mouseClick(customers.viewport(), Qt::LeftButton, {}, customers.visualItemRect(customers.item(1)).center());
  ui::test::settle();
  ASSERT_FALSE(customers.item(1)->isSelected());
  EXPECT_EQ(labels(w.Adressetikett), (std::vector<std::string>{"3", "9"}));
  // Before this click the labels come from the selection in the list, afterwards from the button
  // of the running series. Both have to leave out customer 7.
  w.Anwenden.click();
  ui::test::settle();
  ASSERT_TRUE(w.SerieEtiketten.isVisible());
  EXPECT_EQ(labels(w.SerieEtiketten), (std::vector<std::string>{"3", "9"}));
}

TEST_F(A1Serie, TheSeriesStatesSwitchAufsuchenOfTheOpenOperationsList) {
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTA37, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<list_form>();
  });
  // The list is opened in single mode and stays open through the whole test, so the checks below
  // see one window being switched by the state changes.
  w.OffeneAusgaenge1->trigger();
  ui::test::settle();
  EXPECT_TRUE(aufsuchen()) << "single";
  w.VKSerie.click();
  ui::test::settle();
  EXPECT_FALSE(aufsuchen()) << "key entry";
  w.Schluessel.setText("serie");
  w.Kundenliste.click();
  ui::test::settle();
  EXPECT_FALSE(aufsuchen()) << "found customers";
  apply();
  EXPECT_FALSE(aufsuchen()) << "series run";
  ui::DialogScript invoices;
  // A run over the series opens one invoice form per operation, and three customers mean three
  // forms. With fewer answers the run would meet a form nobody has scripted.
  for (int i = 0; i < 3; ++i) invoices.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(invoices.done());
  EXPECT_FALSE(aufsuchen()) << "after a document run of the series";
  w.VKDupl.click();
  ui::test::settle();
  EXPECT_TRUE(aufsuchen()) << "series mode ended";
}

TEST_F(A1Serie, AListOfOpenOperationsOpenedInSeriesModeStartsWithoutAufsuchen) {
  TA1& w = *window_;
  session::registriere_modul(mainwindow::kTA37, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<list_form>();
  });
  // Here the list window does not exist yet when the state changes, so switching at the change is
  // not enough: a window opened later has to take over the current state. The window is checked
  // for existence and visibility first, because a missing list would also make aufsuchen() false.
  search("serie");
  ASSERT_TRUE(w.OffeneAusgaenge1->isEnabled());
  w.OffeneAusgaenge1->trigger();
  ui::test::settle();
  ASSERT_NE(w.offenes_fenster(mainwindow::kTA37), nullptr);
  EXPECT_TRUE(w.offenes_fenster(mainwindow::kTA37)->fenster().isVisible());
  EXPECT_FALSE(aufsuchen());
  w.VKDupl.click();
  ui::test::settle();
  EXPECT_TRUE(aufsuchen());
}

TEST_F(A1Serie, WhatARunPassedOverIsReadableInTheSeriesListPanel) {
  TA1& w = *window_;
  start_series("serie");
  const QString line = QString::fromUtf8("Vorgang 1002: nichts zu berechnen, keine Rechnung erstellt");
  // The invoice form of the second operation passes it over, as the
  // invoice form does with nothing delivered.
  ui::DialogScript run;
  run.form(mainwindow::kTL1, mrOk);
  // The message is sent while the second of the three forms is open. The run has to go on to the
  // third form and keep the message until it is over. The text is passed through as it is, so its
  // number need not belong to this series.
  run.form(mainwindow::kTL1, [&](TForm& form) {
    w.serienmeldung(line.toStdString());
    form.SetModalResult(mrOk);
  });
  run.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(run.done());
  QListWidget& messages = w.Serienmeldungen;
  ASSERT_EQ(messages.count(), 1);
  EXPECT_EQ(messages.item(0)->text(), line);
  // Shown in the panel over the address area, the line whole, and nothing
  // of the window lying over it.
  ASSERT_TRUE(messages.isVisible());
  const QRect item = messages.visualItemRect(messages.item(0));
  EXPECT_TRUE(messages.viewport()->rect().contains(item));
  // The item has to be at least as wide as its text in the list's font, otherwise the end of the
  // message would be cut off.
  EXPECT_GE(item.width(), messages.fontMetrics().horizontalAdvance(line));
  for (const QPoint corner : {item.topLeft(), item.bottomRight(), item.center()}) {
    const QPoint at = messages.viewport()->mapTo(&w, corner);
    EXPECT_TRUE(w.rect().contains(at));
    // childAt returns the topmost visible child at a point. Any other result than the viewport
    // means that another control covers the message, which isVisible() alone would not reveal.
    EXPECT_EQ(w.childAt(at), messages.viewport());
  }
  // The customers of the run stay readable above it.
  EXPECT_TRUE(w.Serienkunden.isVisible());
  // The third customer has to end within the visible height, so the message list must not take so
  // much room that the customers need scrolling.
  EXPECT_GE(w.Serienkunden.viewport()->height(), w.Serienkunden.visualItemRect(w.Serienkunden.item(2)).bottom());
  // The next run tells what it passed over; leaving the series clears it.
  ui::DialogScript again;
  // In this run no form reports anything. An empty list at the end shows that the messages of the
  // previous run are dropped and not carried along.
  for (int i = 0; i < 3; ++i) again.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(again.done());
  EXPECT_EQ(messages.count(), 0);
  EXPECT_FALSE(messages.isVisible());
  // Sent outside a run, so that the list is filled when the series is left. The empty list below
  // is then the work of leaving and not of a new run.
  w.serienmeldung(line.toStdString());
  w.VKDupl.click();
  ui::test::settle();
  EXPECT_EQ(messages.count(), 0);
}

TEST_F(A1Serie, KeyEntryEndsWithAnEmptyKeyAndSelectionWithoutASelectedCustomer) {
  TA1& w = *window_;
  // A key of blanks counts as empty. "Start" then returns to single mode instead of searching with
  // a pattern that matches everyone.
  search("   ");
  EXPECT_EQ(w.VKDupl.text(), "Dupl.");
  EXPECT_EQ(w.Kundenliste.text(), "Kundenliste");
  EXPECT_FALSE(w.Schluessel.isVisible());
  EXPECT_TRUE(w.VKSerie.isEnabled());
  EXPECT_FALSE(w.VKSerie.isChecked());
  search("serie");
  for (int row = 0; row < w.Serienkunden.count(); ++row) w.Serienkunden.item(row)->setSelected(false);
  // Counted before the click and compared after a refresh, to show that "Anwenden" without a
  // selected customer makes no operation before it leaves series mode.
  const int64_t operations = module_->VK.RecordCount();
  w.Anwenden.click();
  ui::test::settle();
  EXPECT_EQ(w.VKDupl.text(), "Dupl.");
  EXPECT_FALSE(w.Panel9.isVisible());
  module_->VK.Refresh();
  EXPECT_EQ(module_->VK.RecordCount(), operations);
}

TEST_F(A1Serie, AKeyWithoutHitsKeepsKeyEntry) {
  // In contrast to an empty key, a key that finds nobody keeps the mode and its hint, so that the
  // user can correct the key and press "Start" again.
  search("niemand");
  EXPECT_EQ(window_->VKDupl.text(), "Einzel");
  EXPECT_TRUE(window_->Panel10.isVisible());
  EXPECT_FALSE(window_->Serienliste.isVisible());
}

TEST_F(A1Serie, ASeriesCopiesThePositionsOnceWithEachCustomersDiscount) {
  TA1& w = *window_;
  start_series("serie");
  const int first = w.firstserienauftrag;
  // One operation per customer with consecutive numbers, in the order of the list: first belongs
  // to customer 3, first + 1 to 7 and first + 2 to 9. The later checks rely on this.
  ASSERT_EQ(w.lastserienauftrag, first + 2);
  const int customers[] = {3, 7, 9};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(company_->c1().VK.FindKey({TVariant(first + i)}));
    EXPECT_EQ(company_->c1().VK.FieldByName("Kunde").AsInteger(), customers[i]);
  }
  // The copy goes through template rows. They are counted here so that the check after the run can
  // tell whether it has cleaned up after itself.
  const int templates = count_rows(company_->c1().MU_STA);
  // The first delivery note is closed without OK: the later ones are made
  // but not shown, and every order is recorded.
  ui::DialogScript script;
  script.form(mainwindow::kTK1, mrCancel);
  w.Lieferung.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.seen().size(), 1u);
  for (int k = first; k <= first + 2; ++k) EXPECT_TRUE(ordered(k)) << k;
  // After a cancelled form the page stays on the first operation. A run whose forms are confirmed
  // ends on the last one, as the invoice run below shows.
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), first);
  // Customer 7 has price level 2 (10 %), customer 9 level 3 (20 %); the two
  // template rows of the stock article in one group become one position.
  EXPECT_EQ(positions_of(first + 1), (std::vector<position>{{"G", kArtikel, 5, 0.1}, {"H", kFrei, 1, 0}}));
  EXPECT_EQ(positions_of(first + 2), (std::vector<position>{{"G", kArtikel, 5, 0.2}, {"H", kFrei, 1, 0}}));
  EXPECT_EQ(count_rows(company_->c1().MU_STA), templates);
  // A later run copies nothing again, also after the first one changed.
  rules::testing::add_position(company_->c1(), first, 3, "Z", kFrei, 7);
  module_->VKPOS.Refresh();
  ui::DialogScript invoices;
  for (int i = 0; i < 3; ++i) invoices.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(invoices.done());
  EXPECT_EQ(positions_of(first + 1).size(), 2u);
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), first + 2);
  EXPECT_FALSE(w.Angebot.isEnabled());
  EXPECT_TRUE(w.Rechnung.isEnabled());
}

TEST_F(A1Serie, TheSeriesPanelRunsInvoiceAndDeliveryWithItsKindAndAsksForAName) {
  TA1& w = *window_;
  start_series("serie");
  // The name is still empty, so the click starts no run: it puts the cursor into the name field
  // and leaves the kind at 0 and the buttons enabled.
  w.SerieVersenden.click();
  ui::test::settle();
  EXPECT_TRUE(w.SerienName.hasFocus());
  EXPECT_EQ(w.serienauftrag_art, 0);
  EXPECT_TRUE(w.SerieDrucken.isEnabled());
  std::vector<int> kinds;
  ui::DialogScript script;
  for (int i = 0; i < 3; ++i)
    script.form(mainwindow::kTN1, [&](TForm& form) {
      // The kind is read while each form is open, because that is when a document form can ask for
      // it. The value has to be the same for the three forms.
      kinds.push_back(w.serienauftrag_art);
      form.SetModalResult(mrOk);
    });
  w.SerienName.setText("Sommerfest");
  w.SerieVersenden.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(w.serienauftrag_name, "Sommerfest");
  // After a run the two panel buttons stay off for the rest of the series. Leaving series mode
  // enables them again and clears kind and name.
  EXPECT_FALSE(w.SerieDrucken.isEnabled());
  EXPECT_FALSE(w.SerieVersenden.isEnabled());
  w.VKDupl.click();
  ui::test::settle();
  EXPECT_EQ(w.serienauftrag_art, 0);
  EXPECT_EQ(w.serienauftrag_name, "");
  EXPECT_TRUE(w.SerieDrucken.isEnabled());
}

TEST_F(A1Serie, ACopyFailingOnTheSecondTargetLeavesItAndTheTemplatesAsBefore) {
  TA1& w = *window_;
  start_series("serie");
  const int first = w.firstserienauftrag;
  TC1& c1 = company_->c1();
  const int headers = count_rows(c1.MU_STA);
  const int rows = count_rows(c1.MU_POS);
  const auto before = c1.VKPOS.BeforePost;
  // Makes storing fail for the second target alone, so the copy into first + 1 gets through and
  // the failure hits a half-finished job. Other rows still go to the earlier handler. The lambda
  // refers to locals of this test and has to be taken out again before the test ends.
  c1.VKPOS.BeforePost = [&](TDataSet& table) {
    if (table.FieldByName("Nr").AsInteger() == first + 2) throw std::runtime_error("Platte voll");
    if (before) before(table);
  };
  ui::DialogScript script;
  // The exception has to reach the user as a message with its own text. No invoice form is
  // scripted, since the run must stop before the first one opens.
  script.answer("Platte voll", mrOk);
  w.Rechnung.click();
  ui::test::settle();
  c1.VKPOS.BeforePost = before;
  EXPECT_TRUE(script.done());
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), first);
  EXPECT_TRUE(positions_of(first + 2).empty());
  EXPECT_EQ(count_rows(c1.MU_STA), headers);
  EXPECT_EQ(count_rows(c1.MU_POS), rows);
  // The flag says that the positions have been copied. It has to stay false after a failure,
  // otherwise the next run would skip the copy and the second target would remain empty.
  EXPECT_FALSE(w.ismultiplicated);
  // Nothing half-copied stays behind: the next run copies into both.
  ui::DialogScript again;
  for (int i = 0; i < 3; ++i) again.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  EXPECT_TRUE(again.done());
  // Two positions and not four: whatever the failed run did with the first target, the repeated
  // copy must not add to it.
  EXPECT_EQ(positions_of(first + 1).size(), 2u);
  EXPECT_EQ(positions_of(first + 2).size(), 2u);
}

TEST_F(A1Serie, APurchaseDuplicateDuringASalesSeriesCopiesItsPositions) {
  TA1& w = *window_;
  start_series("serie");
  ui::DialogScript script;
  for (int i = 0; i < 3; ++i) script.form(mainwindow::kTL1, mrOk);
  w.Rechnung.click();
  ui::test::settle();
  // This is the precondition of the test: the sales side has marked its copy as done. The purchase
  // duplicate must not take that mark for its own and skip its positions.
  ASSERT_TRUE(w.ismultiplicated);
  w.PageControl1.setCurrentWidget(&w.TabSheet2);
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kPurchase), {}));
  ui::test::settle();
  w.Duplizieren.click();
  ui::test::settle();
  // After the click the purchase table stands on the new operation, so its number and the position
  // records below are those of the copy.
  const int copy = module_->EK.FieldByName("Nr").AsInteger();
  EXPECT_GT(copy, kPurchase);
  EXPECT_EQ(module_->EKPOS.RecordCount(), 1);
  EXPECT_EQ(module_->EKPOS.FieldByName("Anzahl").AsFloat(), 4);
  // The sales series keeps its copy done.
  EXPECT_TRUE(w.ismultiplicated);
}

class A1Duplikat : public mainwindow::testing::main_window_test<A1Duplikat> {
 public:
  // The operations 5 and 11 leave a gap, so the next number is 12 and not 6. A copy that counted
  // on from the source would land in the wrong operation. Operation 11 has a position of its own,
  // which must neither change nor be copied.
  static void seed(TC1& c1) {
    rules::testing::add_operation(c1, 5);
    const int a = rules::testing::add_position(c1, 5, 1, "A", "4711*0000*0000", 2, 10);
    rules::testing::set_position_field(c1.VKPOS, 5, a, "LPreis", 11.9);
    rules::testing::add_position(c1, 5, 2, "B", "4712*0000*0000", 1, 4);
    rules::testing::add_operation(c1, 11);
    rules::testing::add_position(c1, 11, 1, "", "4713*0000*0000", 1, 1);
    for (const char* artikel : {"4711*0000*0000", "4712*0000*0000", "4713*0000*0000"})
      rules::testing::add_stock(c1, artikel, 10);
    // A value in the header of the source, so the test can see that the duplicate takes over more
    // than the positions.
    c1.VK.FindKey({TVariant(5)});
    c1.VK.Edit();
    c1.VK.FieldByName("Versandkosten").SetAsFloat(6.5);
    c1.VK.Post();
  }
};

TEST_F(A1Duplikat, DuplicatingFiveWhenTheNextNumberIsTwelveCopiesIntoTwelveOnly) {
  show_operation(5);
  window_->VKDupl.click();
  ui::test::settle();
  TC1& c1 = company_->c1();
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), 12);
  EXPECT_FALSE(window_->VKDupl.isChecked());
  // A single duplicate ends by itself: the button is released and the copy mark is not left set,
  // so a series started afterwards would still copy.
  EXPECT_FALSE(window_->ismultiplicated);
  std::vector<std::pair<int, std::string>> seen;
  c1.VKPOS.Refresh();
  for (c1.VKPOS.First(); !c1.VKPOS.Eof(); c1.VKPOS.Next())
    seen.emplace_back(c1.VKPOS.FieldByName("Nr").AsInteger(), c1.VKPOS.FieldByName("UPos").AsString() + "/" +
                                                                c1.VKPOS.FieldByName("Artikel").AsString());
  // The whole table is compared, not just the new operation. Rows written to any number other than
  // 12, or added to 5 or 11, would show up here.
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {5, "A/4711*0000*0000"}, {5, "B/4712*0000*0000"}, {11, "/4713*0000*0000"}, {12, "A/4711*0000*0000"},
                      {12, "B/4712*0000*0000"}}));
  ASSERT_TRUE(c1.VK.FindKey({TVariant(12)}));
  EXPECT_EQ(c1.VK.FieldByName("Versandkosten").AsFloat(), 6.5);
  EXPECT_EQ(count_rows(c1.MU_STA), 0);
  EXPECT_EQ(count_rows(c1.MU_POS), 0);
}

}  // namespace
