// The customer and supplier picker over a company with a handful of
// parties: the conditions its searches build, what they find (typed quotes
// included), and where "Übernehmen" writes by the caller's active control.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/mainwindow/F1_.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::shared_company;

// One row of the KK table as seed stores it; art 1 is a customer and 2 a supplier.
struct party {
  int nr;
  int art;
  const char* name1;
  const char* name2;
  const char* matchcode;
  const char* email;
};

// Chosen so that each search has a near miss: Obermeier stands only in the second name, ANTONB and
// ACB fit A*B while BA does not, and two parties carry a quote character in name and matchcode.
const party parties[] = {
    {5, 2, "Lieferwerk", "", "LIEFERWERK", "info@lieferwerk.de"},
    {7, 1, "Meier", "", "MEIER", "meier@web.de"},
    {8, 1, "Hans", "Obermeier GmbH", "HANS", ""},
    {9, 1, "O'Neil", "", "O'NEIL", ""},
    {10, 1, "Kurz \"Eck\" Bau", "", "KURZ\"ECK", ""},
    {11, 1, "Anton Berg", "", "ANTONB", ""},
    {12, 1, "Acker", "", "ACB", ""},
    {13, 1, "Bauer", "", "BA", ""},
    {123, 1, "Müller", "Söhne", "MUELLER", ""},
    {124, 1, "Mütze", "", "MUETZE", ""},
};

// A form that opens the picker, with the control it reports active.
class caller_form : public TForm, public mainwindow::picker_caller {
 public:
  target active = target::other;
  // Numbers handed back to the caller, in the order of the calls, with the control each was meant
  // for.
  std::vector<std::pair<target, std::string>> taken;
  target active_target() const override { return active; }
  void take_number(target where, const std::string& number) override { taken.emplace_back(where, number); }
};

class PartyPicker : public shared_company<PartyPicker, ui::test::FormTest> {
 public:
  static void seed(TC1& c1) {
    for (const party& p : parties) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(p.nr);
      c1.KK.FieldByName("Art").SetAsInteger(p.art);
      c1.KK.FieldByName("Name1").SetAsString(p.name1);
      c1.KK.FieldByName("Name2").SetAsString(p.name2);
      c1.KK.FieldByName("Matchcode").SetAsString(p.matchcode);
      c1.KK.FieldByName("Email").SetAsString(p.email);
      c1.KK.Post();
    }
    // Two of the three addresses are in Hamburg, so a search by city has to yield a list of
    // parties and not just one.
    add_address(c1, 7, "Hauptstr. 1", "10115", "Berlin");
    add_address(c1, 8, "Elbweg 2", "20095", "Hamburg");
    add_address(c1, 13, "Alsterufer 3", "20099", "Hamburg");
    c1.KTEL.Append();
    c1.KTEL.FieldByName("Ktonr").SetAsInteger(123);
    c1.KTEL.FieldByName("Telefon").SetAsString("0711 4711");
    c1.KTEL.Post();
    c1.KNOT.Append();
    c1.KNOT.FieldByName("Ktonr").SetAsInteger(13);
    // Subject and note belong to the same party but differ in what they test: the subject is to be
    // found by a lower-case pattern, the note by one in its own spelling.
    c1.KNOT.FieldByName("Gegenstand").SetAsString("Angebot Fenster");
    c1.KNOT.FieldByName("Notiz").SetAsString("Bitte Frau O'Brien anrufen");
    c1.KNOT.Post();
  }

 protected:
  // The form is created but not shown. Showing it empties the extended fields and runs a search of
  // its own, so a test that wants this calls Show itself.
  void SetUp() override {
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    form_ = CreateForm<TF1>();
  }
  void TearDown() override {
    form_.reset();
    module_.reset();
  }

  static void add_address(TC1& c1, int nr, const char* strasse, const char* plz, const char* ort) {
    c1.KADR.Append();
    c1.KADR.FieldByName("Nr").SetAsInteger(nr);
    c1.KADR.FieldByName("Art").SetAsInteger(0);
    c1.KADR.FieldByName("Strasse").SetAsString(strasse);
    c1.KADR.FieldByName("IntPlz").SetAsString(plz);
    c1.KADR.FieldByName("Ort").SetAsString(ort);
    c1.KADR.Post();
  }

  // The numbers the grid's query found, in result order.
  std::vector<int> found() const {
    std::vector<int> numbers;
    for (int i = 0; i < form_->ListBox1.Count(); ++i) numbers.push_back(std::stoi(form_->ListBox1[i]));
    return numbers;
  }
  std::string condition() const { return form_->Query1.SQL()[2]; }
  std::string count_label() const { return form_->Label1.text().toStdString(); }

  void quick(const std::string& text) {
    form_->Edit1.setText(QString::fromStdString(text));
    ui::test::click(form_->Button1);
  }
  // Empties the extended fields first, so only the given criteria count. The and/or buttons stay
  // as the test has set them.
  void extended(const std::vector<std::pair<TF1::feld, std::string>>& fields) {
    for (QLineEdit& feld : form_->Felder) feld.clear();
    for (const auto& [feld, text] : fields) form_->Felder[feld].setText(QString::fromStdString(text));
    ui::test::click(form_->Button2);
  }

  std::unique_ptr<TB1> module_;
  std::unique_ptr<TF1> form_;
};

// Digits that form a number above 0 search by nr; anything else, "0" and "-5" included, is taken
// as the start of a matchcode. There the text is upper-cased, umlauts are folded, an asterisk
// becomes a percent sign and a single quote is doubled, while a double quote stays as it is.
TEST_F(PartyPicker, QuickSearchConditions) {
  struct row {
    int enthalten;
    const char* typed;
    const char* condition;
    std::vector<int> found;
  };
  // The closing percent sign is added even after a typed wildcard, so "A*B" becomes 'A%B%' and
  // finds ANTONB and ACB. Party 5 is a supplier, so the same "5" finds it with contents 2 and
  // nothing with contents 1.
  const row rows[] = {
      {0, "123", "WHERE (nr=123)", {123}},
      {0, "MÜ", "WHERE (UPPER(matchcode) LIKE 'MUE%')", {123, 124}},
      {0, "mü", "WHERE (UPPER(matchcode) LIKE 'MUE%')", {123, 124}},
      {0, "A*B", "WHERE (UPPER(matchcode) LIKE 'A%B%')", {11, 12}},
      {0, "0", "WHERE (UPPER(matchcode) LIKE '0%')", {}},
      {0, "-5", "WHERE (UPPER(matchcode) LIKE '-5%')", {}},
      {2, "5", "WHERE (nr=5)AND(art=2)", {5}},
      {1, "5", "WHERE (nr=5)AND(art=1)", {}},
      {0, "O'N", "WHERE (UPPER(matchcode) LIKE 'O''N%')", {9}},
      {0, "KURZ\"", "WHERE (UPPER(matchcode) LIKE 'KURZ\"%')", {10}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.typed);
    // Has to come before the search, since the chosen contents add the art condition to it.
    form_->SetEnthaltenIndex(r.enthalten);
    quick(r.typed);
    EXPECT_EQ(condition(), r.condition);
    EXPECT_EQ(found(), r.found);
    EXPECT_EQ(count_label(), std::to_string(r.found.size()) + " Datensätze gefunden");
    EXPECT_EQ(form_->Query1.RecordCount(), static_cast<int64_t>(r.found.size()));
  }
}

TEST_F(PartyPicker, ShowListsEveryPartyOfTheChosenContentsAndEnthaltenSetsTheCaption) {
  form_->SetEnthaltenIndex(1);
  // A leftover from an earlier use; it must be emptied on showing and must not narrow the list.
  form_->Felder[TF1::Ort].setText("x");
  form_->Show();
  ui::test::settle();
  EXPECT_TRUE(form_->Felder[TF1::Ort].text().isEmpty());
  EXPECT_EQ(condition(), "WHERE (art=1)");
  EXPECT_EQ(found(), (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 123, 124}));
  EXPECT_EQ(count_label(), "9 Datensätze gefunden");
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  form_->resize(900, 600);
  ui::test::settle();
  EXPECT_TRUE(ui::test::save_png(*form_, (folder / "TF1_Kunden.png").string()));

  // Choosing other contents or another order runs the query at once, without a press of "Suche".
  ui::test::click(form_->Enthalten[2]);
  EXPECT_EQ(form_->Caption(), "Lieferanten");
  EXPECT_EQ(found(), std::vector<int>{5});
  ui::test::click(form_->Reihenfolge[1]);
  EXPECT_EQ(form_->Caption(), "Lieferanten");
  EXPECT_EQ(form_->Query1.SQL()[3], "ORDER BY matchcode");
  ui::test::click(form_->Enthalten[0]);
  EXPECT_EQ(form_->Caption(), "Kunden und Lieferanten");
  // Ordered by matchcode, not by name: ACB, ANTONB, BA, HANS and so on to O'NEIL, which is why 12
  // comes before 11.
  EXPECT_EQ(found(), (std::vector<int>{12, 11, 13, 8, 10, 5, 7, 123, 124, 9}));
  // A caption the caller set gives way to the contents' one on a new order too.
  form_->SetCaption("Kunden");
  ui::test::click(form_->Reihenfolge[0]);
  EXPECT_EQ(form_->Caption(), "Kunden und Lieferanten");
  EXPECT_EQ(form_->Query1.SQL()[3], "ORDER BY nr");
  form_->Hide();
}

TEST_F(PartyPicker, ExtendedSearchConditions) {
  struct row {
    const char* what;
    std::vector<std::pair<TF1::feld, std::string>> fields;
    bool und;
    const char* condition;
    std::vector<int> found;
  };
  // A name pattern with a leading asterisk searches both name columns, one without it only the
  // first. City, phone, street and correspondence are first resolved to party numbers, so
  // "Hamburg" turns into (nr=8)OR(nr=13). A criterion without any hit adds no condition at all
  // instead of an empty result. A question mark stands for one character and becomes an
  // underscore.
  const row rows[] = {
      {"both names",
       {{TF1::Bezeichnung, "*meier*"}},
       false,
       "WHERE ((upper(name1) LIKE '%MEIER%')or(upper(name2) LIKE '%MEIER%'))",
       {7, 8}},
      {"first name only", {{TF1::Bezeichnung, "MEIER*"}}, false, "WHERE ((upper(name1) LIKE 'MEIER%'))", {7}},
      {"postcode without hit", {{TF1::PLZ, "88*"}}, false, "", {}},
      {"postcode without hit after a name",
       {{TF1::Bezeichnung, "MEIER*"}, {TF1::PLZ, "88*"}},
       false,
       "WHERE ((upper(name1) LIKE 'MEIER%'))",
       {7}},
      {"or",
       {{TF1::Bezeichnung, "*MEIER*"}, {TF1::Ort, "Hamburg"}},
       false,
       "WHERE ((upper(name1) LIKE '%MEIER%')or(upper(name2) LIKE '%MEIER%'))OR((nr=8)OR(nr=13))",
       {7, 8, 13}},
      {"and",
       {{TF1::Bezeichnung, "*MEIER*"}, {TF1::Ort, "Hamburg"}},
       true,
       "WHERE ((upper(name1) LIKE '%MEIER%')or(upper(name2) LIKE '%MEIER%'))AND((nr=8)OR(nr=13))",
       {8}},
      {"first criterion takes no connector", {{TF1::Telefon, "0711*"}}, true, "WHERE ((nr=123))", {123}},
      {"quote as data", {{TF1::Bezeichnung, "O'N?IL"}}, false, "WHERE ((upper(name1) LIKE 'O''N_IL'))", {9}},
      {"double quote as data",
       {{TF1::Bezeichnung, "*\"ECK\"*"}},
       false,
       "WHERE ((upper(name1) LIKE '%\"ECK\"%')or(upper(name2) LIKE '%\"ECK\"%'))",
       {10}},
      {"correspondence subject upper-cased",
       {{TF1::Schriftverkehr, "*fenster*"}},
       false,
       "WHERE ((nr=13))",
       {13}},
      {"correspondence note as typed", {{TF1::Schriftverkehr, "*O'Brien*"}}, false, "WHERE ((nr=13))", {13}},
      {"street with a quote", {{TF1::Strasse, "O'*"}}, false, "", {}},
  };
  form_->SetEnthaltenIndex(0);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The connectors start at index 1, as the first field has nothing before it to be joined to.
    for (int i = 1; i < TF1::feld_count; ++i) (r.und ? form_->UButtons[i] : form_->OButtons[i]).setChecked(true);
    // Puts a known condition in place before each row, so that one left over from the row before
    // cannot pass for the new result.
    quick("123");
    extended(r.fields);
    EXPECT_EQ(form_->abfragebedingung, r.condition);
    if (std::string(r.condition).empty()) {
      // Criteria that restrict nothing list every party, and say so.
      EXPECT_GT(found().size(), 5u);
      EXPECT_EQ(count_label(), std::to_string(found().size()) + " Datensätze gefunden");
    } else {
      EXPECT_EQ(found(), r.found);
    }
  }
}

// Enter presses the "Suche" of the part being typed in, and after a search
// "Übernehmen".
TEST_F(PartyPicker, EnterSearchesThenTakes) {
  form_->Show();
  ui::test::settle();
  ui::test::type_text(form_->Felder[TF1::Bezeichnung], "MEIER*");
  ui::test::press_key(form_->Felder[TF1::Bezeichnung], Qt::Key_Return);
  EXPECT_EQ(form_->abfragebedingung, "WHERE ((upper(name1) LIKE 'MEIER%'))");
  ui::test::type_text(form_->Edit1, "123");
  // Typing moves the default button to the "Suche" of that part, and a finished search moves it on
  // to "Übernehmen". This is what lets the same key first search and then take.
  EXPECT_TRUE(form_->Button1.isDefault());
  ui::test::press_key(form_->Edit1, Qt::Key_Return);
  EXPECT_EQ(form_->abfragebedingung, "WHERE (nr=123)");
  EXPECT_TRUE(form_->BitBtn1.isDefault());
  // The first Enter has only searched; the picker is still open.
  EXPECT_EQ(form_->ModalResult(), mrNone);
  ui::test::press_key(form_->Edit1, Qt::Key_Return);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  form_->Hide();
}

TEST_F(PartyPicker, FelderLeerenEmptiesOnlyTheExtendedFields) {
  form_->Edit1.setText("MEIER");
  for (QLineEdit& feld : form_->Felder) feld.setText("x");
  quick("MEIER");
  ui::test::click(form_->Button3);
  for (const QLineEdit& feld : form_->Felder) EXPECT_TRUE(feld.text().isEmpty());
  EXPECT_EQ(form_->Edit1.text(), "MEIER");
  // Emptying the fields starts no new search, so the last condition stays in force.
  EXPECT_EQ(form_->abfragebedingung, "WHERE (UPPER(matchcode) LIKE 'MEIER%')");
}

TEST_F(PartyPicker, GridShowsNamesAddressesAndPhones) {
  quick("MUE");
  ASSERT_EQ(found(), (std::vector<int>{123, 124}));
  // The two names are joined by a comma only if there is a second one; Mütze below stands without
  // it.
  EXPECT_EQ(form_->Query1.FieldByName("bezeichnung").DisplayText(), "Müller, Söhne");
  EXPECT_EQ(form_->Query1.FieldByName("Telefon").AsString(), "0711 4711");
  form_->Query1.Next();
  EXPECT_EQ(form_->Query1.FieldByName("bezeichnung").DisplayText(), "Mütze");
  quick("7");
  EXPECT_EQ(form_->Query1.FieldByName("Adresse").AsString(), company_->c1().getPlzOrt(7, 0) + "; Hauptstr. 1");
  // The line above compares with the same routine that supplies the postcode and city, so it would
  // also hold if that returned nothing. This check makes sure the address was really found.
  EXPECT_NE(company_->c1().getPlzOrt(7, 0).find("Berlin"), std::string::npos);
  // KK follows the selection.
  EXPECT_EQ(B1->KK.FieldByName("Nr").AsInteger(), 7);
}

// Resizing gives the columns their shares of the grid's client width.
TEST_F(PartyPicker, ColumnsTakeTheirSharesOf34) {
  form_->Show();
  form_->resize(900, 600);
  ui::test::settle();
  const int client = form_->DBGrid1.View().viewport()->width();
  // The shares add up to 34. With a client width of 850 one share is 25 pixels, so the columns
  // become 99, 249, 249, 124 and 124, each one pixel less than its share.
  const std::vector<int> shares = {4, 10, 10, 5, 5};
  ASSERT_EQ(form_->DBGrid1.Columns().size(), shares.size());
  for (std::size_t i = 0; i < shares.size(); ++i)
    EXPECT_EQ(form_->DBGrid1.Columns()[i].Width, static_cast<int>(client / 34.0 * shares[i]) - 1);
  EXPECT_EQ(form_->BitBtn1.x() + form_->BitBtn1.width(), form_->ClientWidth() - 16);
  // With buttons of equal width this leaves 32 pixels between the two, besides the margin of 16 at
  // the right edge.
  EXPECT_EQ(form_->BitBtn2.x(), form_->ClientWidth() - 2 * form_->BitBtn2.width() - 48);
  form_->Hide();
}

class PartyPickerTakes : public PartyPicker {
 protected:
  // The tests of this class store operations in the shared company, so both operation tables are
  // emptied first. Deleting by SQL goes past the open tables, hence the Refresh, and it happens
  // before the base class opens the window's data module on them.
  void SetUp() override {
    for (TVDRTable* table : {&company_->c1().VK, &company_->c1().EK}) {
      data::testing::run_sql("DELETE FROM " + table->TableName());
      table->Refresh();
    }
    PartyPicker::SetUp();
    form_->SetTag(reinterpret_cast<std::intptr_t>(&caller_));
  }
  void TearDown() override {
    // One test points this global at a form that lives only in its own body, so it must not stay
    // set for the next test.
    A34 = nullptr;
    PartyPicker::TearDown();
  }
  caller_form caller_;
  // Takes the place of the main window and holds posted messages until run_posted delivers them.
  data::testing::fake_main_window main_window_;
};

TEST_F(PartyPickerTakes, AnsweredNoAppendsAnOperationForThePickedCustomer) {
  rules::testing::add_operation(company_->c1(), 1);
  // The operation was added through the company's module. The window's module has tables of its
  // own and sees the row only after a Refresh.
  B1->VK.Refresh();
  B1->VK.Last();
  B1->VK.Edit();
  B1->VK.FieldByName("Kunde").SetAsInteger(7);
  B1->VK.Post();
  const std::string auftrag = B1->VK.FieldByName("Auftrag").AsString();
  caller_.active = caller_form::target::sales_customer;
  quick("123");
  ui::DialogScript script;
  // The answer has to be scripted before the click, because the click returns only when the dialog
  // has been closed. The question names the old customer, 7, and the picked one, 123.
  script.answer("Soll im Auftrag Nr. " + auftrag + " der Kunde Nr. 7 durch den Kunden Nr. 123 ersetzt werden?", mrNo);
  ui::test::click(form_->BitBtn1);
  script.verify();
  EXPECT_EQ(form_->ModalResult(), mrOk);
  // A new operation is numbered and stored as it is appended; the picked
  // customer waits in its edit.
  EXPECT_EQ(B1->VK.State(), dsEdit);
  EXPECT_EQ(B1->VK.FieldByName("Kunde").AsInteger(), 123);
  B1->VK.Post();
  // The set sorts by operation number, so the first entry is the old operation, still with
  // customer 7, and the last the appended one with 123.
  std::set<std::pair<int, int>> operations;
  for (B1->VK.First(); !B1->VK.Eof(); B1->VK.Next())
    operations.insert({B1->VK.FieldByName("Nr").AsInteger(), B1->VK.FieldByName("Kunde").AsInteger()});
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(*operations.begin(), std::make_pair(1, 7));
  EXPECT_EQ(*operations.rbegin(), std::make_pair(2, 123));
}

TEST_F(PartyPickerTakes, AnsweredYesReplacesTheCustomer) {
  rules::testing::add_operation(company_->c1(), 1);
  B1->VK.Refresh();
  B1->VK.Last();
  B1->VK.Edit();
  B1->VK.FieldByName("Kunde").SetAsInteger(7);
  B1->VK.Post();
  caller_.active = caller_form::target::sales_customer;
  quick("8");
  ui::DialogScript script;
  script.answer("Soll im Auftrag Nr. " + B1->VK.FieldByName("Auftrag").AsString() +
                    " der Kunde Nr. 7 durch den Kunden Nr. 8 ersetzt werden?",
                mrYes);
  ui::test::click(form_->BitBtn1);
  script.verify();
  B1->VK.Post();
  // Replacing changes the operation in place; a second record would mean one had been appended as
  // after "No".
  EXPECT_EQ(B1->VK.RecordCount(), 1);
  EXPECT_EQ(B1->VK.FieldByName("Kunde").AsInteger(), 8);
}

TEST_F(PartyPickerTakes, SupplierWithoutOperationAppendsOneAndAsksNothing) {
  caller_.active = caller_form::target::purchase_supplier;
  form_->SetEnthaltenIndex(2);
  quick("5");
  // No answer is scripted: without an operation there is no supplier to replace and so nothing to
  // ask.
  ui::DialogScript script;
  ui::test::click(form_->BitBtn1);
  EXPECT_EQ(B1->EK.State(), dsEdit);
  EXPECT_EQ(B1->EK.FieldByName("Lieferant").AsInteger(), 5);
  // Cancel undoes only the edit that holds the supplier. The appended operation is already stored
  // and has to be deleted separately.
  B1->EK.Cancel();
  B1->EK.Delete();
}

TEST_F(PartyPickerTakes, SupplierQuestionNamesTheShownOperationNumber) {
  company_->c1().EK.Append();
  company_->c1().EK.FieldByName("Nr").SetAsInteger(4);
  company_->c1().EK.FieldByName("Lieferant").SetAsInteger(5);
  company_->c1().EK.Post();
  B1->EK.Refresh();
  B1->EK.Last();
  caller_.active = caller_form::target::purchase_supplier;
  quick("5");
  ui::DialogScript script;
  // Users see the stored number plus an offset, so the question must show 4 plus getOffset(80) and
  // not the bare 4. It is asked even though the old and the picked supplier are both 5.
  script.answer("Soll im Auftrag Nr. " + std::to_string(4 + company_->c1().getOffset(80)) +
                    " der Lieferant Nr. 5 durch den Lieranten Nr. 5 ersetzt werden?",
                mrYes);
  ui::test::click(form_->BitBtn1);
  script.verify();
  B1->EK.Cancel();
}

TEST_F(PartyPickerTakes, CountGoesToTheMainWindowAndTheMailMergeForm) {
  TForm mail_merge;
  std::vector<std::intptr_t> sent;
  mail_merge.OnMessage(TF1::ZR_Serienliste, [&](TMessage& m) { sent.push_back(m.LParam); });
  A34 = &mail_merge;
  caller_.active = caller_form::target::payment_number;
  // The matchcodes MEIER, MUELLER and MUETZE fit, which gives the count of 3 expected in both
  // messages below.
  quick("M*");
  ASSERT_EQ(found(), (std::vector<int>{7, 123, 124}));
  ui::test::click(form_->BitBtn1);
  // Sent while the picker still holds its list; posted to the main window.
  EXPECT_EQ(sent, std::vector<std::intptr_t>{3});
  // For this control the number goes back to the caller as text and no table is written. It is the
  // selected row's number, here the first of the three found.
  EXPECT_EQ(caller_.taken,
            (std::vector<std::pair<caller_form::target, std::string>>{{caller_form::target::payment_number, "7"}}));
  // The main window's message is only queued by the click, so it has to be delivered before it can
  // be checked.
  main_window_.run_posted();
  EXPECT_EQ(main_window_.received(),
            (std::vector<data::testing::fake_main_window::message>{{TF1::ZR_Serienliste, 3}}));
}

TEST_F(PartyPickerTakes, NothingFoundTakesNothing) {
  caller_.active = caller_form::target::sales_customer;
  quick("ZZZ");
  ui::test::click(form_->BitBtn1);
  // With an empty list there is no party to take: the picker stays open and no operation is begun,
  // although a sales customer was asked for.
  EXPECT_EQ(form_->ModalResult(), mrNone);
  EXPECT_TRUE(B1->VK.IsEmpty());
  EXPECT_EQ(B1->VK.State(), dsBrowse);
}

}  // namespace
