// The subscriber form on a company that holds the optional table
// "abonnenten": the addresses of one program, the searches, the addresses
// copied into the customers, and the opening from the customer form.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/Abonnements_.h"
#include "app/masterdata/Formulare.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "engine/access/VDRQuery.h"
#include "engine/access/VDRTable.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

// One row to insert. The counter has no member here because the table assigns it itself (AUTOINC).
struct abonnent {
  int nr;
  const char* name;
  const char* email;
  const char* programm;
};

// Rows in the order of the table's index (number, then counter).
const abonnent abonnenten[] = {
    {1, "Amann", "a@x.de", "Lohn"},          {1, "Amann Büro", "d@x.de", "Lohn"},
    {2, "Brandt", "b@x.de", "Fibu"},         {3, "Conrad", "c@x.de", "Lohn"},
    {7, "O'Brien", "o'brien@x.de", "O'Reilly Kurs"}, {9, "Niemand", "n@x.de", "Fibu"},
};

// Each test gets a fresh company with the six subscriber rows and three customers; the form is
// made only when a test calls open().
class Subscribers : public ui::test::FormTest {
 protected:
  Subscribers() {
    data::testing::run_sql(
        "CREATE TABLE abonnenten (Kundennummer INTEGER, Zaehler AUTOINC, Name VARCHAR(40), EMail VARCHAR(60), "
        "Programm VARCHAR(40), PRIMARY KEY idxPrimaryKey (Kundennummer, Zaehler))");
    for (const abonnent& a : abonnenten)
      data::testing::run_sql("INSERT INTO abonnenten (Kundennummer, Name, EMail, Programm) VALUES (" +
                             std::to_string(a.nr) + ", " + quoted(a.name) + ", " + quoted(a.email) + ", " +
                             quoted(a.programm) + ")");
    // The customers cover the cases of the mail comparison: 1 holds another address than its
    // subscriber rows, 2 the same one, 3 none. Subscribers 7 and 9 deliberately have no customer.
    for (auto [nr, email] : {std::pair{1, "alt@x.de"}, std::pair{2, "b@x.de"}, std::pair{3, ""}}) {
      TC1& c1 = company_.c1();
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(nr);
      c1.KK.FieldByName("Art").SetAsInteger(1);
      c1.KK.FieldByName("Name1").SetAsString("Kunde " + std::to_string(nr));
      c1.KK.FieldByName("Email").SetAsString(email);
      c1.KK.Post();
    }
  }
  // The form is hidden and the pending events run before it is destroyed, while the company is
  // still there. A test that made its own form leaves form_ null.
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
    }
    form_.reset();
  }

  // Makes an SQL literal, doubling each quote inside: O'Brien becomes 'O''Brien'. Without it the
  // rows of number 7 would break the INSERT.
  static std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  static std::string stored(const std::string& sql) {
    const auto query = data::company_query(sql);
    query->Open();
    return query->Eof() ? "<none>" : query->Fields()[0].AsString();
  }
  TAbonnements& open() {
    form_ = CreateForm<TAbonnements>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Chooses the program in the program grid, as a click on its row does.
  void choose(const std::string& programm) {
    // Moves the grid's own data set, so the form learns of the choice through its data events. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    TDataSet& programme = *form_->DBGrid2.DataSource()->DataSet();
    ASSERT_TRUE(programme.Locate("Programm", TVariant(programm), {})) << programm;
    ui::test::settle();
    EXPECT_EQ(form_->Edit1.text().toStdString(), programm);
  }
  // Counts by walking the table, so a filter in force is respected. The cursor is left at the end,
  // not where it stood.
  int shown_rows() {
    TVDRTable& table = form_->Table1();
    int n = 0;
    for (table.First(); !table.Eof(); table.Next()) ++n;
    return n;
  }

  data::testing::company_fixture company_;
  // Declared after company_, so it is destroyed before the company it reads.
  std::unique_ptr<TAbonnements> form_;
};

// The box starts checked, which shows all six rows and joins no addresses even with a program
// chosen. Unchecked, "Lohn" leaves three rows: two of number 1 and one of number 3.
TEST_F(Subscribers, AProgramsAddressesAreJoinedOnlyWhenNotShowingAll) {
  TAbonnements& form = open();
  EXPECT_TRUE(form.CheckBox1.isChecked());
  choose("Lohn");
  EXPECT_EQ(form.Memo1.toPlainText().toStdString(), "");
  EXPECT_EQ(shown_rows(), 6);

  form.CheckBox1.click();
  ui::test::settle();
  EXPECT_EQ(form.Memo1.toPlainText().toStdString(), "a@x.de; d@x.de; c@x.de");
  EXPECT_EQ(shown_rows(), 3);
  // A program whose name holds a quote filters as any other.
  choose("O'Reilly Kurs");
  EXPECT_EQ(form.Memo1.toPlainText().toStdString(), "o'brien@x.de");
  EXPECT_EQ(shown_rows(), 1);

  // Checking the box again must undo both effects, the filter and the joined addresses.
  form.CheckBox1.click();
  ui::test::settle();
  EXPECT_EQ(form.Memo1.toPlainText().toStdString(), "");
  EXPECT_EQ(shown_rows(), 6);
}

// "Kasse" is in none of the prepared rows, so finding it in the program list proves that the list
// was read anew after the post.
TEST_F(Subscribers, ANewProgramAppearsOnceItsRowIsPosted) {
  TAbonnements& form = open();
  TVDRTable& table = form.Table1();
  table.Append();
  table.FieldByName("Kundennummer").SetAsInteger(4);
  table.FieldByName("EMail").SetAsString("e@x.de");
  table.FieldByName("Programm").SetAsString("Kasse");
  table.Post();
  ui::test::settle();
  TDataSet& programme = *form.DBGrid2.DataSource()->DataSet();
  EXPECT_TRUE(programme.Locate("Programm", TVariant(std::string("Kasse")), {}));
}

// The rows build on each other: the unknown address expects number 3 because a failed search
// leaves the table on the record found before it.
TEST_F(Subscribers, TheAddressSearchFindsTheCustomerOfAnAddress) {
  struct row {
    const char* typed;
    const char* label;
    int nr;
  };
  const row rows[] = {
      {"O'Brien@X.de", "7", 7},
      {"c@x.de", "3", 3},
      {"keiner@x.de", "nicht gefunden", 3},
  };
  TAbonnements& form = open();
  for (const row& r : rows) {
    SCOPED_TRACE(r.typed);
    // The click on "Los" took the focus; the field is entered anew.
    ui::test::focus(form.Button1);
    ui::test::focus(form.Edit2);
    form.Edit2.selectAll();
    ui::test::type_text(form.Edit2, r.typed);
    EXPECT_EQ(form.Edit2.text(), QString::fromUtf8(r.typed).toLower());
    // The default button changes with the step: the search button while the address field is being
    // used, BitBtn1 once the search has run.
    EXPECT_TRUE(form.Button1.isDefault());
    form.Button1.click();
    ui::test::settle();
    EXPECT_EQ(form.Label2.text().toStdString(), r.label);
    EXPECT_EQ(form.Table1().FieldByName("Kundennummer").AsInteger(), r.nr);
    EXPECT_TRUE(form.BitBtn1.isDefault());
  }
}

TEST_F(Subscribers, TheNumberSearchGoesToTheFirstRowAtOrAbove) {
  TAbonnements& form = open();
  for (auto [typed, nr] : {std::pair{"2", 2}, std::pair{"4", 7}, std::pair{"1", 1}}) {
    form.Edit3.setText(typed);
    form.Button2.click();
    ui::test::settle();
    EXPECT_EQ(form.Table1().FieldByName("Kundennummer").AsInteger(), nr) << typed;
    EXPECT_EQ(form.Table1().FieldByName("EMail").AsString(), nr == 1 ? "a@x.de" : nr == 2 ? "b@x.de" : "o'brien@x.de");
  }
  // Text that is no number is refused with the conversion error.
  const size_t messages = company_.messages().size();
  // The last search above ended on number 1; the refused text must add exactly one message and
  // leave the table there.
  form.Edit3.setText("zwei");
  form.Button2.click();
  ui::test::settle();
  EXPECT_EQ(company_.messages().size(), messages + 1);
  EXPECT_EQ(form.Table1().FieldByName("Kundennummer").AsInteger(), 1);
}

TEST_F(Subscribers, TheMailComparisonCopiesAddressesOnlyIntoExistingCustomers) {
  TAbonnements& form = open();
  form.Button6.click();
  ui::test::settle();
  // Customer 1 has two addresses: the last one delivered is kept.
  const std::string eins = stored("SELECT email FROM kk WHERE nr=1");
  // Either address passes, as the test does not fix the order in which the two rows are delivered.
  EXPECT_TRUE(eins == "a@x.de" || eins == "d@x.de") << eins;
  EXPECT_EQ(stored("SELECT email FROM kk WHERE nr=2"), "b@x.de");
  EXPECT_EQ(stored("SELECT email FROM kk WHERE nr=3"), "c@x.de");
  // Numbers that are no customer are left out.
  EXPECT_EQ(stored("SELECT nr FROM kk WHERE nr=7"), "<none>");
  EXPECT_EQ(stored("SELECT nr FROM kk WHERE nr=9"), "<none>");
  // The count guards against customers being added under some other number than the two asked for
  // above.
  EXPECT_EQ(stored("SELECT COUNT(*) FROM kk"), "3");
}

TEST_F(Subscribers, TheCustomerFormOpensTheListOnThePartysFirstRow) {
  data::testing::fake_main_window main;
  auto b1 = std::make_unique<TB1>();
  b1->B1Create();
  // Party 3 is chosen before the customer form is made; the subscriber list is then expected to
  // open on that number.
  ASSERT_TRUE(b1->KK.Locate("Nr", TVariant(3), {}));
  auto kunden = CreateForm<TKundenLieferanten>();
  kunden->Show();
  ui::test::settle();
  ASSERT_TRUE(kunden->BitBtn8.isVisible());
  // Starts at a number no subscriber has, so a list that did not open cannot pass for one that
  // did.
  int shown = 0;
  ui::DialogScript script;
  // Runs while the click below is still inside the modal form. Setting the result closes it;
  // without that the click would not return. The cast is unchecked and relies on the scripted name
  // matching only this form class.
  script.form("Abonnements", [&](TForm& form) {
    shown = static_cast<TAbonnements&>(form).Table1().FieldByName("Kundennummer").AsInteger();
    form.SetModalResult(mrOk);
  });
  kunden->BitBtn8.click();
  ui::test::settle();
  script.verify();
  EXPECT_EQ(shown, 3);
  kunden->Hide();
  ui::test::settle();
  kunden.reset();

  // The form must also be obtainable through the registry, not just from the customer form's
  // button.
  masterdata::formulare_registrieren();
  std::unique_ptr<mainwindow::formular> registered = mainwindow::erzeuge_formular(mainwindow::kTAbonnements);
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->fenster().Caption(), "Abonnements");
}

}  // namespace
