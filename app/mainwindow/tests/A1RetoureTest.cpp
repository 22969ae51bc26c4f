// The returns page and the stock page over one company: what is left to
// return of a delivered operation, the return lines the booking gets, the
// return and the cancellation of a sale with the operation they make, and
// the stock buttons with the voucher kind each opens.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/A1DataModule_.h"
#include "app/data/CompanyData.h"
#include "app/data/D1_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/Tracking.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::fixture_now;
using rules::testing::add_operation;
using rules::testing::add_position;

// Sales operations of the suite, each used by one test only, since returns
// change what is left to return.
constexpr int kPartlyReturned = 1;  // 4711 delivered 5, 2 returned; 4712 never delivered; 4713 returned whole
constexpr int kToReturn = 2;        // 4711 delivered 5
constexpr int kToCancel = 3;        // 4711 delivered 4, 4712 delivered 1, shipping 4,90
constexpr int kFailing = 4;         // 4711 delivered 3
constexpr int kTiny = 5;            // 4711 delivered 1
// Its position 4711 is ordered but gets no tracking row, so a lookup finds the operation and its
// customer but nothing to return.
constexpr int kNothingDelivered = 6;
// The purchase operation an earlier return of kPartlyReturned made.
constexpr int kEarlierReturn = 50;
// A purchase operation with goods received.
constexpr int kReceived = 60;

// The dialog script is given this wording and kZuViel as the messages to answer, so both constants
// have to follow the text the page shows.
constexpr const char* kKeineAnzahl =
    "Eine Retoure kann erst veranlaßt werden, wenn Sie die jeweilige Anzahl zu retournierender Positionen "
    "angegeben haben!";
constexpr const char* kZuViel = "Angabe darf nicht größer sein als die bereits gelieferte Anzahl";

// A tracking row saying that anzahl of the position went out (or came in)
// with document 1.
void deliver(TVDRTable& tracking, const char* operation_field, int vg, int uposnr, const std::string& artikel,
             double anzahl) {
  // The caller names the column that takes the operation number, which lets one helper fill both
  // tracking tables: "VK" for VKART and "EK" for EKART. The row counts only once it is posted.
  // With anzahl 5 the delivery field holds tracking_entry(1, 5).
  tracking.Append();
  tracking.FieldByName("Artikel").SetAsString(artikel);
  tracking.FieldByName("UPosNr").SetAsInteger(uposnr);
  tracking.FieldByName(operation_field).SetAsInteger(vg);
  tracking.FieldByName(rules::delivery_field).SetAsString(rules::tracking_entry(1, anzahl));
  tracking.Post();
}

// Every row of a table as text, for before-and-after comparisons.
std::vector<std::string> rows_of(const std::string& table) {
  // The query reads stored rows, so an edit still pending in some table object does not appear
  // here. Each value is followed by "|", so the values 1 and A give "1|A|". The query names no
  // order: two results are equal only if the rows also come back in the same sequence.
  const auto query = data::company_query("SELECT * FROM " + table);
  query->Open();
  std::vector<std::string> rows;
  for (; !query->Eof(); query->Next()) {
    std::string row;
    for (int i = 0; i < query->FieldCount(); ++i) row += query->Fields()[i].AsString() + "|";
    rows.push_back(row);
  }
  return rows;
}

// The voucher window the stock buttons open in this suite. It keeps the kind it is given in two
// places: in its Tag, which the dialog script reads while the form is open, and in the test's
// vector, which is still there after the form is gone and shows the order of the calls.
class stock_form : public TForm, public mainwindow::lagerbeleg_formular {
 public:
  // The name has to be "PL", since the script waits for the form under it. The vector is held by
  // reference and must outlive the form.
  explicit stock_form(std::vector<int>& kinds) : kinds_(kinds) { SetName("PL"); }
  TForm& fenster() override { return *this; }
  void setze_art(int art) override {
    SetTag(art);
    kinds_.push_back(art);
  }

 private:
  std::vector<int>& kinds_;
};

class A1Retoure : public mainwindow::testing::main_window_test<A1Retoure> {
 public:
  static void seed(TC1& c1) {
    // Every sale goes to customer 12, the number the tests later expect as partner and as supplier
    // of the purchase operation made. Only kToCancel has shipping costs, so that the cancellation
    // can show they go back as well.
    for (int nr : {kPartlyReturned, kToReturn, kToCancel, kFailing, kTiny, kNothingDelivered}) {
      add_operation(c1, nr);
      ASSERT_TRUE(c1.VK.FindKey({TVariant(nr)}));
      c1.VK.Edit();
      c1.VK.FieldByName("Kunde").SetAsInteger(12);
      c1.VK.FieldByName("KName1").SetAsString("Meier");
      c1.VK.FieldByName("Versandkosten").SetAsFloat(nr == kToCancel ? 4.9 : 0);
      c1.VK.Post();
    }
    add_position(c1, kPartlyReturned, 1, "", "4711", 5, 10);
    // 4712 is ordered but gets no tracking row below, so it must be missing from the lookup
    // although nothing of it was returned.
    add_position(c1, kPartlyReturned, 2, "", "4712", 2, 20);
    add_position(c1, kPartlyReturned, 3, "A", "4713", 1, 30);
    deliver(c1.VKART, "VK", kPartlyReturned, 1, "4711", 5);
    deliver(c1.VKART, "VK", kPartlyReturned, 3, "4713", 1);
    // The earlier return is a purchase operation holding the returned quantities. The VKRET row
    // ties it to the sale: Vorgang is the sale, VgNeu the operation made from it. What is left is
    // then 5 - 2 = 3 of 4711 and 1 - 1 = 0 of 4713.
    rules::testing::add_purchase(c1, kEarlierReturn, 12, fixture_now());
    rules::testing::add_purchase_position(c1, kEarlierReturn, 1, "", "4711", 2, 10);
    rules::testing::add_purchase_position(c1, kEarlierReturn, 2, "A", "4713", 1, 30);
    c1.VKRET.Append();
    c1.VKRET.FieldByName("Nr").SetAsInteger(1);
    c1.VKRET.FieldByName("Vorgang").SetAsInteger(kPartlyReturned);
    c1.VKRET.FieldByName("VgNeu").SetAsInteger(kEarlierReturn);
    c1.VKRET.Post();

    // Ordered and delivered quantities are the same here, so the whole position can be returned:
    // 5, 4, 3 and 1 pieces.
    for (auto [nr, anzahl] : {std::pair{kToReturn, 5.0}, {kToCancel, 4.0}, {kFailing, 3.0}, {kTiny, 1.0}}) {
      add_position(c1, nr, 1, "", "4711", anzahl, 10);
      deliver(c1.VKART, "VK", nr, 1, "4711", anzahl);
    }
    add_position(c1, kToCancel, 2, "", "4712", 1, 20);
    deliver(c1.VKART, "VK", kToCancel, 2, "4712", 1);
    add_position(c1, kNothingDelivered, 1, "", "4711", 2, 10);

    c1.setStandard(75, 0, 0, 0, 0, 3, 1, 1000);
    rules::testing::add_purchase(c1, kReceived, 30, fixture_now());
    rules::testing::add_purchase_position(c1, kReceived, 1, "", "4711", 6, 8);
    // The goods-in row makes all 6 pieces returnable to the supplier. kEarlierReturn gets no such
    // row, which is why a purchase lookup of it finds the operation but no lines.
    deliver(c1.EKART, "EK", kReceived, 1, "4711", 6);
  }

 protected:
  // The returns module, which owns TMP_RET, is created before the base fixture sets up the window,
  // and TearDown releases it after the base fixture is done. Keep that order: the page under test
  // works on this module's table for as long as the window is there.
  void SetUp() override {
    returns_ = std::make_unique<TA1DataModule>();
    returns_->DataModuleCreate();
    main_window_test::SetUp();
    window_->PageControl1.setCurrentWidget(&window_->TabSheet3);
    ui::test::settle();
  }
  void TearDown() override {
    main_window_test::TearDown();
    returns_.reset();
  }

  int offset() const { return company_->c1().getOffset(75); }
  // Takes the stored number and types the shown one. Sales are shown with the offset added, so
  // kToReturn is entered as 2 + offset(); purchase operations are entered as stored. The Verkauf
  // button must therefore be set before this call.
  void look_up(int stored) { enter_number(std::to_string(stored + (window_->Verkauf.isChecked() ? offset() : 0))); }
  // Setting the text starts the lookup, and settle() lets it finish before the test reads the page
  // or TMP_RET.
  void enter_number(const std::string& text) {
    window_->RetNr.setText(QString::fromStdString(text));
    ui::test::settle();
  }
  TVDRTable& entries() { return returns_->TMP_RET; }
  // Types a quantity to return into the current row and confirms it.
  void type_quantity(const std::string& text) {
    // The old value is selected first so that the typed text replaces it rather than being added
    // to it. Return hands the value to the field, where the quantity check takes place; a caller
    // that expects a refusal needs its dialog script ready before this call.
    ui::test::focus(window_->RetAnzahl);
    window_->RetAnzahl.selectAll();
    ui::test::type_text(window_->RetAnzahl, text);
    ui::test::press_key(window_->RetAnzahl, Qt::Key_Return);
  }
  // Moves TMP_RET to the row of the article, and that row stays current for whatever is typed or
  // read next. Uranzahl is the quantity still open for return, not the delivered one: 3 of the 5
  // delivered in kPartlyReturned. A missing article is reported, but the test goes on.
  double returnable(const std::string& artikel) {
    EXPECT_TRUE(entries().Locate("Artikel", TVariant(artikel), {})) << artikel;
    return entries().FieldByName("Uranzahl").AsFloat();
  }
  int operations_count(const char* table) { return static_cast<int>(rows_of(table).size()); }

  std::unique_ptr<TA1DataModule> returns_;
};

// Of three positions only 4711 remains, with 3 pieces. One more than that is refused with a
// message and the quantity stays 0; 2 is taken and appears in the line prepared for booking.
TEST_F(A1Retoure, LookupListsWhatIsLeftToReturnAndRefusesMore) {
  TA1& w = *window_;
  look_up(kPartlyReturned);
  EXPECT_FALSE(w.DBCtrlGrid4.isHidden());
  EXPECT_FALSE(w.Panel34.isHidden());
  EXPECT_FALSE(w.RetPartner.isHidden());
  EXPECT_EQ(w.RetPartner.text().toStdString(), "12");
  // Never delivered and wholly returned positions are not listed.
  ASSERT_EQ(entries().RecordCount(), 1);
  EXPECT_EQ(returnable("4711"), 3);
  EXPECT_EQ(w.RetDatum.text().toStdString(), datetostring(Date()));

  entries().First();
  {
    ui::DialogScript script;
    script.answer(kZuViel, mrOk);
    type_quantity("4");
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(entries().FieldByName("Anzahl").AsFloat(), 0) << "the grid keeps the old value";
  type_quantity("2");
  EXPECT_EQ(entries().FieldByName("Anzahl").AsFloat(), 2);

  TStringList lines;
  w.getTMP_RETsl(lines);
  ASSERT_EQ(lines.Count(), 1);
  const std::string sep = "\xC3\xBF";
  // The separator closes every field, the last one included. Several in a row stand for empty
  // fields: the three after 4711 enclose two of them. The first 2 is the quantity just typed, 10
  // the price of the position, and the operation is given by its stored number, without the
  // offset.
  EXPECT_EQ(lines.Get(0), "1" + sep + "4711" + sep + sep + sep + "2" + sep + sep + "Artikel 4711" + sep + "0" + sep +
                              "10" + sep + "0" + sep + std::to_string(kPartlyReturned) + sep + "3" + sep);
  EXPECT_TRUE(w.checktmp_ret());
}

TEST_F(A1Retoure, LookupsThatFindNothingToReturn) {
  TA1& w = *window_;
  TVDRTable& vk = module_->VK;
  // An index other than the primary key is chosen on purpose: the lookup has to search VK by
  // number, and only with a different index beforehand can the check after the loop tell that it
  // was put back.
  vk.SetIndexName("idxKundeNr");
  struct Case {
    std::string text;
    bool sales;
    bool found;
  } cases[] = {{"0", true, false},
               {"abc", true, false},
               {std::to_string(kNothingDelivered), true, false},  // a stored number is no shown one
               {std::to_string(kNothingDelivered + offset()), true, true},
               {std::to_string(kEarlierReturn), false, true}};  // received nothing
  // Found and returnable are separate results. The partner fields appear whenever the operation
  // exists, while the grid and its panel stay hidden in all five cases because there is no line to
  // return.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w.Verkauf.setChecked(c.sales);
    w.Einkauf.setChecked(!c.sales);
    enter_number(c.text);
    EXPECT_EQ(w.RetPartner.isHidden(), !c.found);
    EXPECT_EQ(w.LabelPartner.isHidden(), !c.found);
    EXPECT_TRUE(w.DBCtrlGrid4.isHidden());
    EXPECT_TRUE(w.Panel34.isHidden());
  }
  EXPECT_EQ(vk.IndexName(), "idxKundeNr") << "the index is given back as it was";
  vk.SetIndexName("idxPrimaryKey");

  w.Verkauf.setChecked(true);
  // No line is left on the page from the lookups above, so the button must answer with a message
  // and must not start a booking.
  ui::DialogScript script;
  script.answer("Sie müssen zunächst einen Vorgang mit ausgelieferten Positionen angeben!", mrOk);
  w.RetoureAktion.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
}

TEST_F(A1Retoure, AcceptingAReturnMakesAPurchaseOperationAndLeavesLessToReturn) {
  TA1& w = *window_;
  look_up(kToReturn);
  ASSERT_EQ(entries().RecordCount(), 1);
  type_quantity("2");
  w.RetGrund.setText("defekt");
  w.RetFremdNr.setText("K-77");
  // Counted just before the click, so that exactly one new purchase operation can be proved
  // whatever number of them the company already holds.
  const int before = operations_count("EK");
  w.RetoureAktion.click();
  ui::test::settle();

  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet2);
  EXPECT_EQ(w.RetNr.text().toStdString(), "0");
  EXPECT_EQ(operations_count("EK"), before + 1);
  TVDRTable& ek = module_->EK;
  // The purchase page stands on the operation just made. Its number is the key for the remaining
  // checks: VKRET must name it in VgNeu, and its positions must hold the returned quantity.
  const int made = ek.FieldByName("Nr").AsInteger();
  EXPECT_EQ(ek.FieldByName("Lieferant").AsInteger(), 12) << "the purchase page shows the new operation";
  EXPECT_EQ(ek.FieldByName("Besteller").AsString(), "K-77");
  TVDRTable& vkret = company_->c1().VKRET;
  // Refreshed before the search so that this table object also sees a row written through another
  // one.
  vkret.Refresh();
  ASSERT_TRUE(vkret.Locate("Vorgang", TVariant(kToReturn), {}));
  EXPECT_EQ(vkret.FieldByName("VgNeu").AsInteger(), made);
  EXPECT_EQ(vkret.FieldByName("Grund").AsString(), "defekt");
  EXPECT_EQ(vkret.FieldByName("Kunde").AsInteger(), 12);
  const auto positions = data::company_query("SELECT artikel, anzahl FROM ekpos WHERE nr=" + std::to_string(made));
  positions->Open();
  ASSERT_FALSE(positions->Eof());
  EXPECT_EQ(positions->Fields()[0].AsString(), "4711");
  EXPECT_EQ(positions->Fields()[1].AsFloat(), 2);

  // The second lookup starts from the stored data again: 5 delivered less the 2 just booked leaves
  // 3.
  w.PageControl1.setCurrentWidget(&w.TabSheet3);
  look_up(kToReturn);
  EXPECT_EQ(returnable("4711"), 3) << "the return just made is subtracted";
}

// The mirror image of a customer's return: goods received from supplier 30 go back through a new
// sales operation, in which the supplier stands as the customer. Purchase numbers carry no offset,
// so the lookup enters 60 as it is.
TEST_F(A1Retoure, ReturningToASupplierMakesASalesOperation) {
  TA1& w = *window_;
  w.Einkauf.click();
  ui::test::settle();
  EXPECT_FALSE(w.Verkauf.isChecked());
  EXPECT_EQ(w.RetoureAktion.text().toStdString(), "Retoure veranlassen");
  look_up(kReceived);
  ASSERT_EQ(entries().RecordCount(), 1);
  EXPECT_EQ(returnable("4711"), 6);
  // The button fills in the whole open quantity, here 6 of 6, without anything being typed.
  w.RetMaximal.click();
  ui::test::settle();
  EXPECT_EQ(entries().FieldByName("Anzahl").AsFloat(), 6);
  const int before = operations_count("VK");
  w.RetoureAktion.click();
  ui::test::settle();
  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet1);
  EXPECT_EQ(operations_count("VK"), before + 1);
  EXPECT_EQ(module_->VK.FieldByName("Kunde").AsInteger(), 30);
  w.Verkauf.click();
  ui::test::settle();
}

TEST_F(A1Retoure, ATinyQuantityIsNoReturn) {
  TA1& w = *window_;
  look_up(kTiny);
  // Written with a decimal comma. 0,001 is above zero and within the 1 piece delivered, so the
  // quantity check lets it through; the booking must still treat it like no quantity at all and
  // write no VKRET row.
  type_quantity("0,001");
  const std::vector<std::string> before = rows_of("VKRET");
  ui::DialogScript script;
  script.answer(kKeineAnzahl, mrOk);
  w.RetoureAktion.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(rows_of("VKRET"), before);
  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet3);
}

TEST_F(A1Retoure, CancellingASaleAnsweredNoChangesNothingAndYesReturnsEverything) {
  TA1& w = *window_;
  look_up(kToCancel);
  ASSERT_EQ(entries().RecordCount(), 2);
  const std::string question = "Wollen Sie den Ausgang Nr. " + std::to_string(kToCancel + offset()) +
                               " und damit verbundene Lieferungen und/oder Rechnungen stornieren?";
  // Taken before the question is asked. After No both tables must be the same row by row, and the
  // quantity in the grid must still be 0, so that a later click on the return button does not find
  // a prepared cancellation.
  const std::vector<std::string> ek = rows_of("EK"), vkret = rows_of("VKRET");
  {
    ui::DialogScript script;
    script.answer(question, mrNo);
    w.VerkaufStornieren.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(rows_of("EK"), ek);
  EXPECT_EQ(rows_of("VKRET"), vkret);
  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet3);
  entries().First();
  EXPECT_EQ(entries().FieldByName("Anzahl").AsFloat(), 0);

  ui::DialogScript script;
  script.answer(question, mrYes);
  w.VerkaufStornieren.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet2);
  EXPECT_EQ(module_->VKRET.Tag(), 0);
  const int made = module_->EK.FieldByName("Nr").AsInteger();
  EXPECT_EQ(module_->EK.FieldByName("VK").AsFloat(), 4.9) << "the shipping costs go back too";
  // Sorted by article so that the comparison below does not depend on the order in which the
  // positions were stored.
  const auto positions = data::company_query("SELECT artikel, anzahl FROM ekpos WHERE nr=" + std::to_string(made) +
                                             " ORDER BY artikel");
  positions->Open();
  std::vector<std::string> returned;
  for (; !positions->Eof(); positions->Next())
    returned.push_back(positions->Fields()[0].AsString() + "=" + positions->Fields()[1].AsString());
  EXPECT_EQ(returned, (std::vector<std::string>{"4711=4", "4712=1"}));
}

TEST_F(A1Retoure, AFailingBookingLeavesEveryTableAsBefore) {
  TA1& w = *window_;
  const std::vector<std::string> tables{"EK", "EKPOS", "VKRET", "TMP_RET"};
  // Both ways into the booking run on the same sale. The second round can only work because the
  // first one was undone: all 3 pieces must still be open when the sale is looked up again.
  for (bool whole_sale : {false, true}) {
    SCOPED_TRACE(whole_sale ? "cancelling the sale" : "a return");
    look_up(kFailing);
    if (!whole_sale) {
      type_quantity("2");
      // rows_of reads with a query of its own, so the typed quantity has to be posted to be part
      // of the snapshot of TMP_RET. Cancelling needs no quantity, since it takes every open piece
      // itself.
      entries().Post();
    }
    std::vector<std::vector<std::string>> before;
    for (const std::string& table : tables) before.push_back(rows_of(table));
    TVDRTable& stored = company_->c1().EKPOS;
    const auto post = stored.BeforePost;
    // The error strikes when a purchase position is about to be stored, inside the booking.
    // Whatever was written up to then has to be taken back, and the old handler is kept so that
    // the table can be given it again.
    stored.BeforePost = [](TDataSet&) { throw EDatabaseError("Datenträger voll"); };
    {
      ui::DialogScript script;
      // The order of the answers matters: the cancellation asks its question first and fails
      // afterwards, while a plain return shows only the error.
      if (whole_sale)
        script.answer("Wollen Sie den Ausgang Nr. " + std::to_string(kFailing + offset()) +
                          " und damit verbundene Lieferungen und/oder Rechnungen stornieren?",
                      mrYes);
      script.answer("Datenträger voll", mrOk);
      (whole_sale ? w.VerkaufStornieren : w.RetoureAktion).click();
      ui::test::settle();
      EXPECT_TRUE(script.done());
    }
    // The handler goes back first, or every later post to EKPOS in this company would fail too. A
    // refused post can leave the table in edit or insert state, so that is cancelled before the
    // rows are compared.
    stored.BeforePost = post;
    if (stored.State() != dsBrowse) stored.Cancel();
    for (size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(rows_of(tables[i]), before[i]) << tables[i];
    // An open transaction would hold the rolled-back state only for this connection and would
    // disturb the next booking, so it must be closed, and VKRET must be browsing again.
    EXPECT_FALSE(company_->c1().transaction_database()->InTransaction());
    EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet3);
    EXPECT_EQ(module_->VKRET.State(), dsBrowse);
    EXPECT_EQ(module_->VKRET.Tag(), 0);
  }
}

// What is typed for the return before its operation is chosen stays; a
// reason longer than the return row holds is refused with a word, and a
// booked return clears the fields for the next one.
TEST_F(A1Retoure, AReasonTypedFirstIsKeptAndOneTooLongIsRefused) {
  TA1& w = *window_;
  // 28 characters, against the 15 that the message further down allows. The lookup must leave it
  // alone; only the booking checks its length.
  const std::string lang = "Transportschaden beim Kunden";
  w.RetGrund.setText(QString::fromStdString(lang));
  w.RetFremdNr.setText("K-78");
  look_up(kToReturn);
  EXPECT_EQ(w.RetGrund.text().toStdString(), lang);
  EXPECT_EQ(w.RetFremdNr.text().toStdString(), "K-78");
  type_quantity("1");
  const std::vector<std::string> before = rows_of("VKRET");
  const int operations = operations_count("EK");
  {
    ui::DialogScript script;
    script.answer("Die Angabe „Grund“ ist zu lang: Sie darf höchstens 15 Zeichen haben.", mrOk);
    w.RetoureAktion.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }
  EXPECT_EQ(rows_of("VKRET"), before);
  EXPECT_EQ(operations_count("EK"), operations);
  EXPECT_EQ(w.PageControl1.currentWidget(), &w.TabSheet3);
  EXPECT_EQ(w.RetGrund.text().toStdString(), lang);
  // Exactly 15 characters, the longest reason that is still accepted, so the limit itself counts
  // as allowed.
  w.RetGrund.setText("Transportschade");
  w.RetoureAktion.click();
  ui::test::settle();
  EXPECT_EQ(operations_count("EK"), operations + 1);
  TVDRTable& vkret = company_->c1().VKRET;
  vkret.Refresh();
  vkret.Last();
  EXPECT_EQ(vkret.FieldByName("Grund").AsString(), "Transportschade");
  EXPECT_EQ(vkret.FieldByName("Fremdnr").AsString(), "K-78");
  EXPECT_TRUE(w.RetGrund.text().isEmpty());
  EXPECT_TRUE(w.RetFremdNr.text().isEmpty());
  EXPECT_EQ(w.RetDatum.text().toStdString(), datetostring(Date()));
}

TEST_F(A1Retoure, StockButtonsOpenTheVoucherFormInTheirKind) {
  TA1& w = *window_;
  TVDRTable& articles = company_->c1().AST;
  // The article is added through the company's own table, so the data module's AST has to be
  // refreshed before the stock page can show it.
  articles.Append();
  articles.FieldByName("Artikelnummer").SetAsString("4711");
  articles.Post();
  module_->AST.Refresh();
  std::vector<int> kinds;
  session::registriere_modul(mainwindow::kTPL, [&]() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<stock_form>(kinds);
  });
  w.PageControl1.setCurrentWidget(&w.TabSheet4);
  ui::test::settle();
  // "Produktion" stands on two buttons with different kinds, 1 and 2. The caption alone therefore
  // does not give the kind; the position of the button in Lagerbuttons does, and the cases must
  // keep that order.
  struct Case {
    const char* caption;
    int kind;
  } cases[] = {{"Produktion", 1}, {"Umwandlung", 5}, {"Verbrauch", 4},
               {"Produktion", 2}, {"Schwund", 3},    {"Ersatz / Garantie", 8}};
  ASSERT_EQ(std::size(cases), w.Lagerbuttons.size());
  for (size_t i = 0; i < w.Lagerbuttons.size(); ++i) {
    SCOPED_TRACE(i);
    QPushButton& button = *w.Lagerbuttons[i];
    EXPECT_EQ(button.text().toStdString(), cases[i].caption);
    EXPECT_TRUE(button.isEnabled());
    // Starts at a value that is no kind, so a form that never opened cannot pass the comparison
    // below.
    int tag = -1;
    ui::DialogScript script;
    script.form("PL", [&tag](TForm& form) {
      tag = static_cast<int>(form.Tag());
      form.SetModalResult(mrOk);
    });
    button.click();
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(tag, cases[i].kind);
  }
  // Shows more than the tags do: setze_art was called exactly once for each button, in the order
  // of the clicks.
  EXPECT_EQ(kinds, (std::vector<int>{1, 5, 4, 2, 3, 8}));
  articles.Delete();
}

TEST_F(A1Retoure, ReturnsPageGrab) {
  TA1& w = *window_;
  look_up(kPartlyReturned);
  const std::vector<QWidget*> buttons{&w.RetMaximal, &w.RetoureAktion, &w.VerkaufStornieren};
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_TRUE(buttons[i]->isVisible()) << i;
    // Each button is compared with the one before it, so the first and the third are not checked
    // against each other.
    if (i > 0) {
      EXPECT_FALSE(buttons[i]->geometry().intersects(buttons[i - 1]->geometry())) << i;
    }
  }
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(w, (folder / "A1_Retouren.png").string()));
  EXPECT_TRUE(std::filesystem::file_size(folder / "A1_Retouren.png") > 0);
}

}  // namespace
