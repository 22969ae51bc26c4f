// Position templates over one company: saving from the sales page with and
// without the one group, loading into the current group with the merge of
// a stock article, the purchase load with the supplier's price, templates
// of one name, the delete down to the last template, the variant mode of
// the article manager, and grabs of both dialogs.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QPushButton>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/mainwindow/G1_.h"
#include "app/mainwindow/H1_.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/mainwindow/Vorlagen.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"

namespace {

using data::testing::fixture_now;

// quantities run with the position number here, so 4711 has 1 and 4714 has 4; a row copied
// elsewhere still shows which position it came from.
constexpr int kSource = 60;     // positions in groups "A", "A", "B", "A"
constexpr int kTarget = 61;     // one position of the stock article in group "Z"
constexpr int kPurchase = 62;   // supplier 30, no position
constexpr int kSupplier = 30;

// One position as the tests compare it. The defaulted comparison takes all four fields and
// compares anzahl exactly, without a tolerance. positions_of fills pos with 0, so the rows
// expected from it must carry 0 there too.
struct row {
  int pos;
  std::string upos, artikel;
  double anzahl;
  bool operator==(const row&) const = default;
};

// Looks the header up by name in MU_STA, then collects the MU_POS rows whose Nr equals the
// header's Index. The result is empty both for an unknown name and for a template without
// positions, so a test that needs to tell these apart must look at the tables itself.
std::vector<row> template_rows(TC1& c1, const std::string& name) {
  mainwindow::vorlagen store(c1);
  std::vector<row> result;
  c1.MU_STA.Refresh();
  for (c1.MU_STA.First(); !c1.MU_STA.Eof(); c1.MU_STA.Next()) {
    if (c1.MU_STA.FieldByName("Name").AsString() != name) continue;
    const int index = c1.MU_STA.FieldByName("Index").AsInteger();
    c1.MU_POS.Refresh();
    for (c1.MU_POS.First(); !c1.MU_POS.Eof(); c1.MU_POS.Next())
      if (c1.MU_POS.FieldByName("Nr").AsInteger() == index)
        result.push_back({c1.MU_POS.FieldByName("Pos").AsInteger(), c1.MU_POS.FieldByName("UPos").AsString(),
                          c1.MU_POS.FieldByName("Artikel").AsString(), c1.MU_POS.FieldByName("Anzahl").AsFloat()});
    // Ends at the first header of that name. With two headers called "Doppelt" only the first
    // one's positions come back; once that one is deleted, the same call reads the other.
    return result;
  }
  return result;
}

// Stores a template through the same class the window uses and numbers its lines from 1 in the
// order given. The two costs are fixed at 4.5 and 1.5; the sales load test expects exactly these
// values in the operation as Versandkosten and Verpackung.
void add_template(TC1& c1, const std::string& name, const std::vector<mainwindow::vorlagenzeile>& rows) {
  mainwindow::vorlagen store(c1);
  const int t = store.anlegen(name, 4.5, 1.5);
  int pos = 1;
  for (const mainwindow::vorlagenzeile& zeile : rows) store.zeile_anhaengen(t, pos++, zeile);
}

// Builds a template line from the few values the tests vary. The description is derived from the
// number, so "4711" becomes "Artikel 4711"; a price left out is 0.
mainwindow::vorlagenzeile zeile(const std::string& upos, const std::string& artikel, double anzahl,
                                double lpreis = 0) {
  return {upos, artikel, "Stk", "Artikel " + artikel, anzahl, lpreis, 0, 1};
}

// Creates the folder before handing out the path, since a grab cannot be written into a missing
// directory. Repeated calls do no harm: create_directories accepts a folder that already exists.
std::filesystem::path artefact(const std::string& name) {
  std::filesystem::create_directories(ZR_ARTEFACTS);
  return std::filesystem::path(ZR_ARTEFACTS) / name;
}

class A1Vorlagen : public mainwindow::testing::main_window_test<A1Vorlagen> {
 public:
  static void seed(TC1& c1) {
    using namespace rules::testing;
    add_operation(c1, kSource);
    int pos = 0;
    // The incremented pos is passed as the quantity, and the first letter of the group selects
    // group number 1 or 2. The third position is the only one in "B", which leaves a gap in the
    // numbers of group "A".
    for (auto [upos, artikel] : {std::pair{"A", "4711"}, {"A", "4712"}, {"B", "4713"}, {"A", "4714"}})
      add_position(c1, kSource, upos[0] == 'A' ? 1 : 2, upos, artikel, ++pos, 10);
    add_operation(c1, kTarget);
    add_position(c1, kTarget, 1, "Z", "4711", 1, 10);
    for (const char* artikel : {"4711", "4712", "4713", "4714", "D1", "D2"}) add_stock(c1, artikel, 50);
    add_purchase(c1, kPurchase, kSupplier, fixture_now());
    // Supplier 30 gets a record for 4711 only. The purchase test needs 4712 without one, to see
    // what a line looks like when the supplier has no data for the article.
    add_supplier_article(c1, kSupplier, "4711", 0, 0);
    // Edits the record the helper has just added, without a search. This holds only while EKLIEFER
    // still stands on it, so no other access to the table belongs in between.
    c1.EKLIEFER.Edit();
    c1.EKLIEFER.FieldByName("Preis").SetAsFloat(10.01);
    c1.EKLIEFER.FieldByName("Rabatt").SetAsFloat(0.1);
    c1.EKLIEFER.FieldByName("Bestell").SetAsString("L-1");
    c1.EKLIEFER.Post();
    // The rate is written with a decimal comma and dated today. The purchase test multiplies by
    // 1.19 on the strength of it.
    c1.seteinstellung(51, Date(), "0,19", "");
    // Two templates with the same name that differ only in their article, so D1 or D2 in a result
    // tells which of them was loaded or deleted.
    add_template(c1, "Doppelt", {zeile("", "D1", 1, 2)});
    add_template(c1, "Doppelt", {zeile("", "D2", 1, 2)});
  }

 protected:
  // The sales operation nr shown with its position of the given index
  // current.
  void stand_on(int nr, int position) {
    show_operation(nr);
    // Counting starts at 1: First is already position 1, and 3 takes two more steps. In kSource
    // that lands on 4713, the position of group "B".
    module_->VKPOS.First();
    for (int i = 1; i < position; ++i) module_->VKPOS.Next();
  }
  // Walks the table from the first row to the last and keeps the rows whose Nr is vg, in table
  // order. Tests that look at the last element rely on that order.
  std::vector<row> positions_of(TVDRTable& rows, int vg) {
    std::vector<row> result;
    rows.Refresh();
    for (rows.First(); !rows.Eof(); rows.Next())
      if (rows.FieldByName("Nr").AsInteger() == vg)
        result.push_back({0, rows.FieldByName("UPos").AsString(), rows.FieldByName("Artikel").AsString(),
                          rows.FieldByName("Anzahl").AsFloat()});
    return result;
  }
  // Loads the entry at row of the load dialog, with or without its check box.
  void load(QPushButton& button, int entry, bool checked, const std::string& label) {
    // The script has to be registered before the click, because the click opens the dialog and the
    // handler works on it while it is open. The check of done() afterwards catches a dialog that
    // never appeared.
    ui::DialogScript script;
    script.form("H1", [&](TForm& form) {
      auto& dialog = dynamic_cast<TH1&>(form);
      EXPECT_EQ(dialog.Label2.text().toStdString(), label);
      dialog.ListBox1.setCurrentRow(entry);
      dialog.CheckBox1.setChecked(checked);
      dialog.OKButton.click();
    });
    button.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
};

// The filter must not close up the numbers: "Nur A" stores 1, 2 and 4, since 3 belongs to group
// "B". Without the check box the current group plays no part and all four positions are stored.
TEST_F(A1Vorlagen, SavingKeepsTheRunningNumbersAndWithTheCheckBoxOnlyTheCurrentGroup) {
  const struct {
    const char* name;
    bool checked;
    std::vector<row> stored;
  } cases[] = {{"Nur A", true, {{1, "A", "4711", 1}, {2, "A", "4712", 2}, {4, "A", "4714", 4}}},
               {"Alle", false, {{1, "A", "4711", 1}, {2, "A", "4712", 2}, {3, "B", "4713", 3}, {4, "A", "4714", 4}}},
               {"", true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stand_on(kSource, 2);
    // The comma expression refreshes the table before counting, so the count includes the headers
    // saved by the earlier cases of this loop.
    const int64_t headers = (company_->c1().MU_STA.Refresh(), company_->c1().MU_STA.RecordCount());
    ui::DialogScript script;
    script.form("G1", [&](TForm& form) {
      auto& dialog = dynamic_cast<TG1&>(form);
      EXPECT_EQ(dialog.Caption(), "Vorgang als Schablone speichern");
      EXPECT_EQ(dialog.Label2.text().toStdString(), "Nur Artikel der Position \"A\" speichern");
      EXPECT_TRUE(dialog.Edit1.text().isEmpty());
      EXPECT_FALSE(window_->VKVorlageZurueck.isEnabled());
      dialog.Edit1.setText(c.name);
      dialog.CheckBox1.setChecked(c.checked);
      dialog.OKButton.click();
      // The empty name ends with mrOk as well. That nothing was stored for it shows only in the
      // header count below, which must stay the same.
      EXPECT_EQ(dialog.ModalResult(), mrOk);
    });
    window_->VKVorlageHin.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(window_->VKVorlageZurueck.isEnabled());
    company_->c1().MU_STA.Refresh();
    EXPECT_EQ(company_->c1().MU_STA.RecordCount(), headers + (c.stored.empty() ? 0 : 1));
    // The empty name has no header to look up, so only the two stored cases are compared row by
    // row.
    if (!c.stored.empty()) {
      EXPECT_EQ(template_rows(company_->c1(), c.name), c.stored);
    }
  }
}

// The target already holds 4711 with quantity 1, so the template's 2 are added to that row and
// give 3 instead of a second row. 4712 is new there: it becomes a row of its own and lands in "Z",
// although the template has it in "B".
TEST_F(A1Vorlagen, LoadingWithTheCheckBoxPutsEveryPositionIntoTheCurrentGroupAndMergesTheStockArticle) {
  add_template(company_->c1(), "Laden", {zeile("A", "4711", 2, 11.9), zeile("B", "4712", 3, 5)});
  stand_on(kTarget, 1);
  const std::vector<std::string> names = mainwindow::vorlagen(company_->c1()).namen();
  // Searches the row of the list by name, so the test does not depend on how many templates there
  // are or where this one is sorted in.
  const int entry = static_cast<int>(std::find(names.begin(), names.end(), "Laden") - names.begin());
  load(window_->VKVorlageZurueck, entry, true, "In die Position \"Z\" einfügen");
  EXPECT_EQ(positions_of(company_->c1().VKPOS, kTarget),
            (std::vector<row>{{0, "Z", "4711", 3}, {0, "Z", "4712", 3}}));
  ASSERT_TRUE(company_->c1().VK.FindKey({TVariant(kTarget)}));
  EXPECT_EQ(company_->c1().VK.FieldByName("Versandkosten").AsFloat(), 4.5);
  EXPECT_EQ(company_->c1().VK.FieldByName("Verpackung").AsFloat(), 1.5);
}

// The template carries 99 as the price of 4711, far from the expected 11.91, so a price taken over
// from the template instead of the supplier would be noticed.
TEST_F(A1Vorlagen, APurchaseLoadPricesTheSuppliersArticleFromItsNetPriceAndTodaysRate) {
  TA1& w = *window_;
  add_template(company_->c1(), "Einkauf", {zeile("", "4711", 2, 99), zeile("", "4712", 1, 7)});
  w.PageControl1.setCurrentWidget(&w.TabSheet2);
  ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kPurchase), {}));
  // Lets the window react to the new page and record before the click, as the load works on the
  // purchase that is current then.
  ui::test::settle();
  const std::vector<std::string> names = mainwindow::vorlagen(company_->c1()).namen();
  const int entry = static_cast<int>(std::find(names.begin(), names.end(), "Einkauf") - names.begin());
  // The purchase has no position yet and therefore no current group, which is why the label shows
  // an empty name between the quotes.
  load(w.EKVorlageZurueck, entry, false, "In die Position \"\" einfügen");
  TVDRTable& rows = company_->c1().EKPOS;
  rows.Refresh();
  std::vector<std::tuple<std::string, double, double, std::string>> seen;
  for (rows.First(); !rows.Eof(); rows.Next())
    if (rows.FieldByName("Nr").AsInteger() == kPurchase)
      seen.emplace_back(rows.FieldByName("Artikel").AsString(), rows.FieldByName("LPreis").AsFloat(),
                        rows.FieldByName("Rabatt").AsFloat(), rows.FieldByName("Bestell").AsString());
  // Fatal on purpose: the checks below index both rows, which would be out of range if a line were
  // missing.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::get<0>(seen[0]), "4711");
  // 10.01 * 1.19 is 11.9119, which dezreal rounds to 11.91. The next line pins the figure itself,
  // so a change in dezreal cannot move both sides of the comparison unnoticed.
  EXPECT_DOUBLE_EQ(std::get<1>(seen[0]), dezreal(10.01 * 1.19));
  EXPECT_DOUBLE_EQ(std::get<1>(seen[0]), 11.91);
  EXPECT_DOUBLE_EQ(std::get<2>(seen[0]), 0.1);
  EXPECT_EQ(std::get<3>(seen[0]), "L-1");
  EXPECT_EQ(std::get<0>(seen[1]), "4712");
  // 4712 has no record with this supplier, so it gets neither discount nor order number. Its price
  // is left unchecked.
  EXPECT_DOUBLE_EQ(std::get<2>(seen[1]), 0);
  EXPECT_EQ(std::get<3>(seen[1]), "");
}

TEST_F(A1Vorlagen, OfTwoTemplatesOfOneNameTheFirstIsLoadedAndDeleted) {
  stand_on(kSource, 1);
  const std::vector<std::string> names = mainwindow::vorlagen(company_->c1()).namen();
  // One past the first hit; the assertion below makes sure that the two equal names really stand
  // next to each other in the list.
  const int second = static_cast<int>(std::find(names.begin(), names.end(), "Doppelt") - names.begin()) + 1;
  ASSERT_EQ(names[static_cast<size_t>(second)], "Doppelt");
  load(window_->VKVorlageZurueck, second, false, "In die Position \"A\" einfügen");
  const std::vector<row> loaded = positions_of(company_->c1().VKPOS, kSource);
  // The second entry was chosen, yet D1 from the first template arrives. The loaded line is
  // appended, so it is the last row of the operation.
  EXPECT_EQ(loaded.back().artikel, "D1");
  ui::DialogScript script;
  // Deletes with the same second entry selected. The list loses one row and the selection returns
  // to the top; Abbrechen then closes the dialog without loading anything.
  script.form("H1", [&](TForm& form) {
    auto& dialog = dynamic_cast<TH1&>(form);
    dialog.ListBox1.setCurrentRow(second);
    dialog.Loeschen.click();
    EXPECT_EQ(dialog.ListBox1.count(), static_cast<int>(names.size()) - 1);
    EXPECT_EQ(dialog.ListBox1.currentRow(), 0);
    dialog.Abbrechen.click();
  });
  window_->VKVorlageZurueck.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // D2 is left, which shows that the delete went to the first template of the name and not to the
  // selected row.
  EXPECT_EQ(template_rows(company_->c1(), "Doppelt"), (std::vector<row>{{1, "", "D2", 1}}));
}

// Both scripts are set up in advance, and each button opens the dialog that its script waits for.
// Cancelling keeps the templates and positions as they are.
TEST_F(A1Vorlagen, BothDialogsAreGrabbedAtTheirDesignSize) {
  stand_on(kSource, 3);
  ui::DialogScript script;
  script.form("G1", [&](TForm& form) {
    EXPECT_EQ(form.ClientWidth(), TG1::design_width);
    EXPECT_EQ(form.ClientHeight(), TG1::design_height);
    EXPECT_TRUE(ui::test::save_png(form, artefact("G1.png").string()));
    form.SetModalResult(mrCancel);
  });
  script.form("H1", [&](TForm& form) {
    EXPECT_EQ(form.ClientWidth(), TH1::design_width);
    EXPECT_EQ(form.ClientHeight(), TH1::design_height);
    EXPECT_TRUE(ui::test::save_png(form, artefact("H1.png").string()));
    form.SetModalResult(mrCancel);
  });
  window_->VKVorlageHin.click();
  ui::test::settle();
  window_->VKVorlageZurueck.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  // A size above 1000 bytes rules out an empty or broken image; it says nothing about what the
  // picture shows.
  for (const char* name : {"G1.png", "H1.png"}) EXPECT_GT(std::filesystem::file_size(artefact(name)), 1000u);
}

// The article manager as the template dialogs see it.
class article_manager : public TForm, public mainwindow::picker_caller {
 public:
  // Keeps a reference to the data set, so the table passed in must outlive this form.
  explicit article_manager(TDataSet& variants) : variants_(variants) { SetName("Artikelverwaltung"); }
  target active_target() const override { return target::article_manager; }
  // "ART" and 1 are the values seed writes into Artikelnummer and Var1Nummer, so the scope covers
  // both variants. If one side changes, the other has to follow.
  variant_scope variants() override { return {&variants_, "ART", 1}; }
  // The save dialog proposes this as the name of the new template.
  std::string V2_NAME() const override { return "Rot"; }
  // Never clicked; the tests hand their addresses to the dialogs as sender, as if the button had
  // opened them.
  QPushButton Hin{this}, Zurueck{this};

 private:
  TDataSet& variants_;
};

class A1Varianten : public mainwindow::testing::main_window_test<A1Varianten> {
 public:
  static void seed(TC1& c1) {
    for (auto [nummer, name, zuschlag] : {std::tuple{1, "Rot", 2.5}, {2, "Blau", 3.0}}) {
      c1.AV2.Append();
      c1.AV2.FieldByName("Artikelnummer").SetAsString("ART");
      c1.AV2.FieldByName("Var1Nummer").SetAsInteger(1);
      c1.AV2.FieldByName("Nummer").SetAsInteger(nummer);
      c1.AV2.FieldByName("Name").SetAsString(name);
      c1.AV2.FieldByName("VK_Zuschlag").SetAsFloat(zuschlag);
      c1.AV2.Post();
    }
    rules::testing::add_stock(c1, "X", 1);
    // The only position template of this company, so that a single delete empties the list.
    add_template(c1, "Einzige", {zeile("", "X", 1)});
  }
};

TEST_F(A1Varianten, PriceDeviationsAreSavedOnceByNameAndLoadedIntoTheVariants) {
  TC1& c1 = company_->c1();
  article_manager manager(c1.AV2);
  // Opens the save dialog as the article manager would. proposal_left is the text expected in the
  // field when it opens, and again after "Rot" is typed: "Rot" while the name is free, empty once
  // it is taken.
  const auto save = [&](bool checked, const std::string& proposal_left) {
    auto dialog = CreateForm<TG1>();
    dialog->sender = &manager.Hin;
    // The cast to TForm* comes first because article_manager has two bases and the tag holds a
    // bare address. Whoever reads the tag can only turn it back into the pointer type it was made
    // from.
    dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(&manager)));
    ui::DialogScript script;
    script.form("G1", [&](TForm&) {
      EXPECT_EQ(dialog->Label2.text(), "Preisabweichungen speichern");
      EXPECT_EQ(dialog->Edit1.text().toStdString(), proposal_left);
      dialog->Edit1.setText("Rot");
      EXPECT_EQ(dialog->Edit1.text().toStdString(), proposal_left);
      // In the second run "Rot" has been cleared, so another name is needed for anything to be
      // saved.
      if (proposal_left.empty()) dialog->Edit1.setText("Zweite");
      dialog->CheckBox1.setChecked(checked);
      dialog->OKButton.click();
    });
    dialog->ShowModal();
    EXPECT_TRUE(script.done());
  };
  // Without the check box the variants are stored with price 0, with it with their surcharges. The
  // two runs therefore leave "Rot" with 0 and 0 and "Zweite" with 2.5 and 3.0.
  save(false, "Rot");
  // The name is taken now: proposed or typed, it is cleared.
  save(true, "");
  std::vector<std::tuple<std::string, int, std::string, double>> stored;
  c1.MU_VAR.Refresh();
  for (c1.MU_VAR.First(); !c1.MU_VAR.Eof(); c1.MU_VAR.Next())
    stored.emplace_back(c1.MU_VAR.FieldByName("MuName").AsString(), c1.MU_VAR.FieldByName("Nummer").AsInteger(),
                        c1.MU_VAR.FieldByName("Name").AsString(), c1.MU_VAR.FieldByName("Preis").AsFloat());
  using entry = std::tuple<std::string, int, std::string, double>;
  EXPECT_EQ(stored, (std::vector<entry>{{"Rot", 1, "Rot", 0}, {"Rot", 2, "Blau", 0}, {"Zweite", 1, "Rot", 2.5},
                                        {"Zweite", 2, "Blau", 3.0}}));
  // Loading "Zweite" with its prices after the surcharges changed.
  ASSERT_TRUE(c1.AV2.Locate("Nummer", TVariant(1), {}));
  c1.AV2.Edit();
  // 9 occurs in neither template, so 2.5 at the end can only come from loading "Zweite"; "Rot"
  // would bring 0.
  c1.AV2.FieldByName("VK_Zuschlag").SetAsFloat(9);
  c1.AV2.Post();
  auto dialog = CreateForm<TH1>();
  dialog->sender = &manager.Zurueck;
  dialog->SetTag(reinterpret_cast<std::intptr_t>(static_cast<TForm*>(&manager)));
  ui::DialogScript script;
  script.form("H1", [&](TForm&) {
    EXPECT_EQ(dialog->Label2.text(), "Preisabweichungen laden");
    ASSERT_EQ(dialog->ListBox1.count(), 2);
    EXPECT_EQ(dialog->ListBox1.item(0)->text(), "Rot");
    EXPECT_EQ(dialog->ListBox1.item(1)->text(), "Zweite");
    dialog->ListBox1.setCurrentRow(1);
    dialog->CheckBox1.setChecked(true);
    dialog->OKButton.click();
  });
  dialog->ShowModal();
  EXPECT_TRUE(script.done());
  // Searches variant 1 again, since the dialog works on the same data set and may leave another
  // record current.
  ASSERT_TRUE(c1.AV2.Locate("Nummer", TVariant(1), {}));
  EXPECT_EQ(c1.AV2.FieldByName("VK_Zuschlag").AsFloat(), 2.5);
}

TEST_F(A1Varianten, DeletingTheLastTemplateClosesTheDialogAndThenNothingIsShown) {
  ui::DialogScript script;
  script.form("H1", [&](TForm& form) {
    auto& dialog = dynamic_cast<TH1&>(form);
    ASSERT_EQ(dialog.ListBox1.count(), 1);
    // Deletes with the key in the list instead of the Loeschen button. With no entry left the
    // dialog ends itself with mrCancel.
    ui::test::press_key(dialog.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(dialog.ListBox1.count(), 0);
    EXPECT_EQ(dialog.ModalResult(), mrCancel);
  });
  window_->VKVorlageZurueck.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(mainwindow::vorlagen(company_->c1()).leer());
  EXPECT_TRUE(template_rows(company_->c1(), "Einzige").empty());
  // template_rows returns nothing as soon as the header is gone, even if positions were left
  // behind. Only the look into MU_POS proves that they were deleted too.
  company_->c1().MU_POS.Refresh();
  EXPECT_TRUE(company_->c1().MU_POS.IsEmpty());
  // No template: "<-" shows nothing (an unscripted dialog would fail).
  ui::DialogScript none;
  window_->VKVorlageZurueck.click();
  ui::test::settle();
  EXPECT_TRUE(none.done());
}

}  // namespace
