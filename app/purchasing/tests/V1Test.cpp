// The credit note to the supplier: what an output stores and books, what
// closing leaves alone, a booking that fails, the printed credit note's
// numbers, quantities and totals, and its opening from the purchase page.

#include <algorithm>
#include <filesystem>

#include "app/data/D1_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/V1_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/report/testing/TableDump.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

constexpr int kOffen = 201;       // nothing received or invoiced, two positions
constexpr int kGescheitert = 202;  // its booking fails
constexpr int kDrei = 203;        // three positions, the second received elsewhere
constexpr int kLeer = 204;        // its only position has quantity 0
constexpr int kRegister = 205;    // opened from the purchase page
constexpr int kSchliessen = 206;  // opened and closed without output
constexpr int kMail = 207;        // mailed
constexpr int kAusgabe = 208;     // rendered again after its booking
constexpr int kAnlage = 209;      // with an attachment page
constexpr int kRetoureEingeliefert = 210;  // a customer's return whose goods receipt is booked
constexpr int kEingeliefert = 211;         // an order received in full by a goods receipt
constexpr int kRetoure = 212;              // a customer's return, nothing received yet
constexpr int kVerkauf = 220;              // the sale both returns took goods back from
constexpr const char* kTabellen[] = {"EKRECH", "EKLIEF", "EKUST", "EKART", "AEI", "KK"};

// Fixture of the tests below. open() creates the form in form_, drucken() and pdf() work on that
// form, and close() destroys it; a test that opens a second form closes the first one before that.
class V1 : public purchasing_fixture<V1> {
 public:
  // The order matters: the company comes first, then operations, then their positions, then the
  // orders made from them, and last the receipts, which book against orders that already exist.
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    using p = purchase_company;
    for (const int vg : {kOffen, kGescheitert, kDrei, kLeer, kRegister, kSchliessen, kMail, kAusgabe, kAnlage,
                         kEingeliefert})
      p::add_operation(c1, vg);
    // The sale and the purchase operations its customer's returns made, in
    // which the customer stands as supplier.
    document_company::add_operation(c1, kVerkauf, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, kVerkauf, document_company::kArtikelA, 5, 10);
    document_company::add_position(c1, kVerkauf, document_company::kArtikelB, 5, 5);
    // Links each return to its purchase operation from both sides: VKRET's VgNeu holds the
    // operation, and the operation gets the return's number as its last argument. Return 1 belongs
    // to kRetoureEingeliefert and return 2 to kRetoure, both taken from kVerkauf.
    int ret = 0;
    for (const int vg : {kRetoureEingeliefert, kRetoure}) {
      c1.VKRET.Append();
      c1.VKRET.FieldByName("Nr").SetAsInteger(++ret);
      c1.VKRET.FieldByName("Vorgang").SetAsInteger(kVerkauf);
      c1.VKRET.FieldByName("Kunde").SetAsInteger(document_company::kKundeMitMail);
      c1.VKRET.FieldByName("VgNeu").SetAsInteger(vg);
      c1.VKRET.Post();
      p::add_operation(c1, vg, document_company::kKundeMitMail, ret);
    }
    p::add_position(c1, kRetoureEingeliefert, document_company::kArtikelA, 2, 10);
    p::add_position(c1, kEingeliefert, document_company::kArtikelA, 3, 10);
    p::add_position(c1, kEingeliefert, document_company::kArtikelB, 1, 5);
    p::add_position(c1, kRetoure, document_company::kArtikelA, 2, 10);
    p::add_position(c1, kRetoure, document_company::kArtikelB, 1, 5);
    // The last two arguments are quantity and price. The price is not in Euro: the tests expect
    // 10, 5 and 30 to come out as 5,11, 2,56 and 15,34 Euro, so changing a figure here shifts the
    // expected totals below.
    p::add_position(c1, kOffen, document_company::kArtikelA, 4, 10);
    p::add_position(c1, kOffen, document_company::kArtikelB, 2, 5);
    p::add_position(c1, kGescheitert, document_company::kArtikelA, 3, 10);
    p::add_position(c1, kDrei, document_company::kArtikelA, 1, 10);
    p::add_position(c1, kDrei, document_company::kArtikelB, 2, 20);
    p::add_position(c1, kDrei, document_company::kArtikelKnapp, 3, 30);
    p::add_position(c1, kSchliessen, document_company::kArtikelA, 2, 10);
    p::add_position(c1, kMail, document_company::kArtikelB, 1, 10);
    p::add_position(c1, kAusgabe, document_company::kArtikelA, 4, 10);
    p::add_position(c1, kAusgabe, document_company::kArtikelB, 2, 5);
    p::add_position(c1, kAnlage, document_company::kArtikelA, 1, 10);
    // Text of the mail. The mailing test expects the credit note's number between "Nr." and "vom"
    // in what is sent, which is where GUTSCHRIFTNRDATUM stands here.
    p::text_block(c1, "ZR45V2(13)", 955, 0, "ANREDE\r\nanbei unsere GUTSCHRIFTNRDATUM als ANHANG.");
    p::add_position(c1, kLeer, document_company::kArtikelA, 0, 10);
    p::add_position(c1, kRegister, document_company::kArtikelA, 1, 10);
    // The purchase page records the order before it opens the form.
    for (const int vg : {kOffen, kGescheitert, kDrei, kLeer, kRegister, kSchliessen, kMail, kAusgabe, kAnlage,
                         kRetoureEingeliefert, kEingeliefert, kRetoure})
      c1.EKaddBestellung(vg);
    // Every position of these two came in by a goods receipt of its own.
    for (const int vg : {kRetoureEingeliefert, kEingeliefert}) receive_all(c1, vg);
    // The words of the credit note that the document company lacks.
    const std::pair<int, const char*> words[] = {
        {6, "Lieferung"}, {8, "Gutschrift Nr."}, {46, "Gutschriftsnr."}, {47, "Vorgang"}};
    // The printed title is built from these words; the title test compares whole lines with them,
    // so a changed word must be changed there too.
    for (const auto& [n, text] : words) document_company::word(c1, 4, n, text);
  }
  // Books a goods receipt over the full ordered quantity of every position of vg. An order of 3
  // and 1 gets AktAnzahl 3 and 1, and is then received under the new receipt's number.
  static void receive_all(TC1& c1, int vg) {
    c1.EKLIEF.Append();
    c1.EKLIEF.FieldByName("Vorgang").SetAsInteger(vg);
    c1.EKLIEF.FieldByName("Datum").SetAsDateTime(Date());
    c1.EKLIEF.Post();
    // The number is not set here, so it can only be read once the row is posted.
    const int receipt = c1.EKLIEF.FieldByName("Nr").AsInteger();
    TVDRTable& pos = c1.EKPOS;
    // The table also holds positions of other operations, so the loop runs over all rows and picks
    // out those of vg.
    for (pos.First(); !pos.Eof(); pos.Next())
      if (pos.FieldByName("Nr").AsInteger() == vg)
        rules::testing::set_purchase_quantity(c1, vg, pos.FieldByName("Index").AsInteger(), "AktAnzahl",
                                              pos.FieldByName("Anzahl").AsFloat());
    c1.EKaddLieferungB(vg, receipt);
  }

 protected:
  // Many tests end with the form still open. It has to go before the base fixture takes down what
  // the form works on.
  void TearDown() override {
    if (form_) close();
    purchasing_fixture<V1>::TearDown();
  }
  // Opens the credit-note form on operation vg as the purchase page does.
  TV1& open(int vg) {
    // The form is created for the operation the tables stand on, so this comes before CreateForm.
    stand_on(vg);
    // The purchase page lifts its edit lock while the form is open.
    main_window_.EKsperreaufgehoben = true;
    // The assignment would destroy an earlier form only after the new one is built, so callers
    // close the earlier one first. The reference returned below is valid until close().
    form_ = CreateForm<TV1>();
    const std::vector<TStrings*> lists = form_->textlisten();
    // The form's text lists are filled from outside, before it is shown: list 0 from number 24,
    // list 1 from 25 and so on, so the order that textlisten() returns is significant.
    for (size_t i = 0; i < lists.size(); ++i) c1().MakeTextItemsDB(*lists[i], 24 + static_cast<int>(i));
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Pending events are handled between hiding and destroying, while the form still exists.
  // References that open() returned dangle afterwards.
  void close() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // Zero copies still stores and books the credit note, which lets a test check the booking
  // without a printer. The result of the click can be read from ModalResult() after events have
  // settled.
  void drucken(int copies) {
    form_->UpDown1.setValue(copies);
    form_->BitBtn20.click();
    ui::test::settle();
  }
  // The credit note of the open form as a PDF, kept among the artefacts; its lines.
  // Nothing printed is painted over on paper.
  std::vector<std::string> pdf() {
    // Stays null if no recording canvas is created during the output, in which case the check for
    // covered text is skipped.
    print::RecordingCanvas* recording = nullptr;
    report_test::record_documents(form_->RW, recording);
    form_->RW.Destination = dFile;
    form_->printrechlief();
    // Undoes the redirection, so that later output of the same form neither goes to the file nor
    // through the recorder.
    form_->RW.Destination = dPreview;
    form_->RW.SetCanvasWrapper(nullptr);
    if (recording) {
      EXPECT_EQ(recording->covered_text(), "");
    }
    EXPECT_TRUE(fs::exists(form_->myFilename));
    // Copied under its own file name, so a later output of the same name replaces the earlier
    // copy.
    const fs::path kept = fs::path(ZR_ARTEFACTS) / fs::path(form_->myFilename).filename();
    fs::create_directories(kept.parent_path());
    fs::copy_file(form_->myFilename, kept, fs::copy_options::overwrite_existing);
    const std::vector<Word> words = report_test::pdf_words(form_->myFilename);
    std::vector<std::pair<double, std::vector<Word>>> rows;
    for (const Word& w : words) {
      // Folds page and height into one sort key: 5,2 on page 1 becomes 105,2 and on page 2 205,2.
      // This keeps pages apart as long as a page is less than 100 units high.
      const double y = w.page * 100 + w.y_min;
      // A word joins a row if it lies within 0,15 of the row's first word, which absorbs small
      // differences in height between fonts. With a first word at 105,20, one at 105,30 joins and
      // one at 105,40 starts a new row.
      auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return std::abs(r.first - y) < 0.15; });
      if (at == rows.end()) rows.push_back({y, {w}});
      else at->second.push_back(w);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& [y, on] : rows) {
      // Words come in the order of the PDF, not of the page; sorting by left edge gives the line
      // as it is read. Joining with single blanks lets tests compare text regardless of column
      // gaps.
      std::sort(on.begin(), on.end(), [](const Word& a, const Word& b) { return a.x_min < b.x_min; });
      std::string text;
      for (const Word& w : on) text += (text.empty() ? "" : " ") + w.text;
      out.push_back(text);
    }
    return out;
  }
  // The whole line must match; the tests that look only at a line's start use a prefix check of
  // their own.
  static bool has_line(const std::vector<std::string>& all, const std::string& text) {
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Balance of the regular supplier. In a customer's return the customer stands as supplier, so
  // that test reads the customer's account instead.
  double saldo() { return number("SELECT saldo FROM kk WHERE nr=" + IntToStr(purchase_company::kLieferant)); }
  std::string tracking(int vg, int uposnr, const std::string& artikel, const char* field) {
    return rules::testing::purchase_tracking(c1(), vg, uposnr, artikel, field);
  }
  static std::vector<std::string> tabellen() { return {std::begin(kTabellen), std::end(kTabellen)}; }

  // Null while no form is open, which is what TearDown() tests.
  std::unique_ptr<TV1> form_;
};

TEST_F(V1, ANewCreditNoteWithNoCopiesIsStoredBookedAndCloses) {
  // Balance and stock are taken before the form opens, because the test compares differences and
  // does not rely on the seeded amounts.
  const double saldo_vorher = saldo();
  const double bestand = stock(document_company::kArtikelA, "Bestand");
  TV1& form = open(kOffen);
  ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
  // This button, the boxes and spr are set away from their usual state on purpose: they are stored
  // with the credit note, and the second half of the test expects some of them back from the
  // stored row.
  form.SpeedButton2.click();
  for (QCheckBox* box : {&form.CheckBox1, &form.CheckBox2, &form.CheckBox3, &form.CheckBox4, &form.CheckBox5,
                         &form.CheckBox8, &form.CheckBox11})
    box->setChecked(true);
  form.ComboBox2.setCurrentIndex(1);
  form.spr = 1;
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // 4 × 5,11 and 2 × 2,56 Euro at the normal rate of 19 %: 25,56 + 4,86.
  const double brutto = 30.42;
  EXPECT_EQ(euro(form.gssp), brutto);
  // Restricts the tables to this operation again; without it the record counts below could include
  // the receipts that seed() made for other operations.
  stand_on(kOffen);
  TVDRTable& rech = module_->EKRECH;
  ASSERT_EQ(rech.RecordCount(), 1);
  const int nr = rech.FieldByName("Nr").AsInteger();
  EXPECT_EQ(rech.FieldByName("Datum").AsDateTime(), Date());
  EXPECT_EQ(euro(rech.FieldByName("Forderung").AsFloat()), brutto);
  EXPECT_EQ(rech.FieldByName("Skonto").AsInteger(), 0);
  // Box n is stored as bit n-1: CheckBox1 gives 1, CheckBox8 gives 128 and CheckBox11 gives 1024.
  // The seven ticked boxes add up to 1183, and both the invoice row and the receipt row carry that
  // value.
  const int positionen = 1 | 2 | 4 | 8 | 16 | 128 | 1024;
  EXPECT_EQ(rech.FieldByName("Positionen").AsInteger(), positionen);
  EXPECT_EQ(rech.FieldByName("Formular").AsInteger(), 2 + 256);
  EXPECT_EQ(rech.FieldByName("Faellig").AsDateTime() > 0, true);
  TVDRTable& lief = module_->EKLIEF;
  ASSERT_EQ(lief.RecordCount(), 1);
  EXPECT_EQ(lief.FieldByName("Datum").AsDateTime(), Date());
  EXPECT_EQ(lief.FieldByName("Positionen").AsInteger(), positionen);
  EXPECT_EQ(lief.FieldByName("Formular").AsInteger(), 2);
  // Crediting lowers the balance, so the earlier value minus the new one is the positive gross
  // amount.
  EXPECT_EQ(euro(saldo_vorher - saldo()), brutto);
  EXPECT_EQ(euro(number("SELECT SUM(netto) FROM ekust WHERE nr=" + IntToStr(nr))), 25.56);
  // Tracking entries have the form blank, number, quantity in brackets: credit note 7 over 4
  // pieces reads " 7(4)". The same position must carry both an invoice and a receipt entry.
  EXPECT_EQ(tracking(kOffen, 1, document_company::kArtikelA, "Rechnung"), " " + IntToStr(nr) + "(4)");
  EXPECT_EQ(tracking(kOffen, 1, document_company::kArtikelA, "Lieferung"),
            " " + IntToStr(lief.FieldByName("Nr").AsInteger()) + "(4)");
  // The credit note books the receipt as well, so the 4 pieces come into stock without a separate
  // goods receipt.
  EXPECT_EQ(stock(document_company::kArtikelA, "Bestand"), bestand + 4);
  close();
  // Fully invoiced: the stored credit note alone is offered, with its options.
  TV1& again = open(kOffen);
  EXPECT_EQ(again.ComboBox1.count(), 1);
  EXPECT_EQ(again.ComboBox1.currentText().toInt(), nr);
  EXPECT_TRUE(again.SpeedButton2.isChecked());
  EXPECT_TRUE(again.CheckBox11.isChecked());
  EXPECT_EQ(again.spr, 1);
}

// Output that follows the booking finds no open quantities any more. The form must then print from
// the stored credit note, or the lines would come out empty and the total as zero.
TEST_F(V1, WhatGoesOutAfterTheBookingCarriesTheBookedQuantitiesAndTotals) {
  TV1& form = open(kAusgabe);
  ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
  // Only the position's number and quantity: each line starts with both.
  for (QCheckBox* box : {&form.CheckBox2, &form.CheckBox5}) box->setChecked(false);
  form.CheckBox1.setChecked(true);
  form.CheckBox3.setChecked(true);
  drucken(0);
  ASSERT_EQ(form.ModalResult(), mrOk);
  stand_on(kAusgabe);
  ASSERT_EQ(module_->EKRECH.RecordCount(), 1);
  const int nr = module_->EKRECH.FieldByName("Nr").AsInteger();
  // The printer's copies and the mailed PDF are rendered after the booking.
  EXPECT_EQ(form.ComboBox1.currentText().toStdString(), IntToStr(nr));
  const std::vector<std::string> lines = pdf();
  auto starts = [&](const std::string& head) {
    // A match at position 0 means the line starts with head. The blank at the end of "1 4 " keeps
    // a quantity of 40 from matching.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  EXPECT_TRUE(starts("1 4 ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(starts("2 2 "));
  // The total is the same as in the booking: rendering again must not add to the sum of the first
  // run.
  EXPECT_EQ(euro(form.gssp), 30.42);
  const std::pair<const char*, double> akt[] = {{document_company::kArtikelA, 4}, {document_company::kArtikelB, 2}};
  for (const auto& [artikel, q] : akt)
    EXPECT_EQ(number("SELECT aktanzahl FROM ekpos WHERE nr=" + IntToStr(kAusgabe) + " AND artikel='" + artikel + "'"), q)
        << artikel;
}

TEST_F(V1, TheAttachmentPageStartsBelowItsHeadLine) {
  purchase_company::text_block(c1(), "Gutschriftanlage", 961, 0, "Anlagetext der Gutschrift.");
  TV1& form = open(kAnlage);
  TVDRTable& rech = module_->EKRECH;
  // A field can only be set while the row is being edited or inserted. Opening the form may
  // already have put it into one of these states, and a second Edit() is then left out.
  if (rech.State() != dsEdit && rech.State() != dsInsert) rech.Edit();
  rech.FieldByName("Anlage").SetAsInteger(961);
  // Called only to write the file; the joined lines it returns carry no heights, so the words are
  // read again with their positions.
  pdf();
  const std::vector<Word> words = report_test::pdf_words(form.myFilename);
  const auto on_page_2 = [&](const std::string& text) {
    const auto at = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.page == 2 && w.text == text; });
    // A height of -1 stands for a word that is not on page 2, which the two ASSERT_GT checks below
    // then report.
    return at == words.end() ? -1.0 : at->y_min;
  };
  const double head = on_page_2("Seite");
  const double anlage = on_page_2("Anlagetext");
  ASSERT_GT(head, 0);
  ASSERT_GT(anlage, 0);
  // The head at 1.4, the attachment from 2.4 (1 cm margin each).
  EXPECT_NEAR(anlage - head, 1.0, 0.1);
}

TEST_F(V1, ClosingANewCreditNoteWithoutOutputLeavesNoRow) {
  // The snapshot is compared only after close(), so a row that the form holds while it is open
  // does not count, but one that it leaves behind does.
  const auto before = report_test::tables(tabellen());
  TV1& form = open(kSchliessen);
  EXPECT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
  close();
  EXPECT_EQ(report_test::tables(tabellen()), before);
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + IntToStr(kSchliessen)), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM eklief WHERE vorgang=" + IntToStr(kSchliessen)), 0);
}

TEST_F(V1, AFailingBookingLeavesNothingStored) {
  const auto before = report_test::tables(tabellen());
  {
    // Makes the stock posting of the first article fail for as long as the object lives. The block
    // ends before the tables are compared, so the comparison runs without the failure in force.
    rules::testing::failing_stock_post failing(c1(), {document_company::kArtikelA}, document_company::kArtikelA);
    TV1& form = open(kGescheitert);
    dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
    drucken(0);
    EXPECT_NE(form.ModalResult(), mrOk);
    close();
  }
  // AEI is taken out of both sides, so a change there does not fail the test; the other five
  // tables must be exactly as before.
  std::vector<std::string> ohne_aei;
  for (const std::string& t : tabellen())
    if (t != "AEI") ohne_aei.push_back(t);
  auto expected = before;
  expected.erase("AEI");
  EXPECT_EQ(report_test::tables(ohne_aei), expected);
}

TEST_F(V1, APositionReceivedElsewhereIsLeftOutButKeepsItsNumber) {
  // The second position came with a receipt of its own and is not invoiced.
  c1().EKLIEF.Append();
  c1().EKLIEF.FieldByName("Vorgang").SetAsInteger(kDrei);
  c1().EKLIEF.FieldByName("Datum").SetAsDateTime(Date());
  c1().EKLIEF.Post();
  const int lnr = c1().EKLIEF.FieldByName("Nr").AsInteger();
  TVDRTable& pos = c1().EKPOS;
  // Only the second article gets a quantity, 2, and the others 0, so the receipt covers just that
  // position.
  for (pos.First(); !pos.Eof(); pos.Next())
    if (pos.FieldByName("Nr").AsInteger() == kDrei)
      rules::testing::set_purchase_quantity(
          c1(), kDrei, pos.FieldByName("Index").AsInteger(), "AktAnzahl",
          pos.FieldByName("Artikel").AsString() == document_company::kArtikelB ? 2 : 0);
  c1().EKaddLieferungB(kDrei, lnr);
  TV1& form = open(kDrei);
  ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
  // Only the position's number and quantity: each line starts with both.
  for (QCheckBox* box : {&form.CheckBox2, &form.CheckBox5}) box->setChecked(false);
  form.CheckBox1.setChecked(true);
  form.CheckBox3.setChecked(true);
  const std::vector<std::string> lines = pdf();
  auto starts = [&](const std::string& head) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  // Positions keep the numbers of the order: 1 and 3 are printed with quantities 1 and 3, and the
  // gap at 2 remains instead of the third moving up.
  EXPECT_TRUE(starts("1 1 ")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(starts("3 3 "));
  EXPECT_FALSE(starts("2 "));
  // In Euro: 1 × 5,11 and 3 × 15,34 at 19 %: 51,13 + 9,71.
  EXPECT_EQ(euro(form.gssp), 60.84);
  // The form sets the current quantities itself: the receipt had been prepared with 0, 2 and 0,
  // and the credit note turns them into 1, 0 and 3. Were the second one left at 2, it would be
  // booked twice.
  const std::pair<const char*, double> akt[] = {
      {document_company::kArtikelA, 1}, {document_company::kArtikelB, 0}, {document_company::kArtikelKnapp, 3}};
  for (const auto& [artikel, q] : akt)
    EXPECT_EQ(number("SELECT aktanzahl FROM ekpos WHERE nr=" + IntToStr(kDrei) + " AND artikel='" + artikel + "'"), q)
        << artikel;
}

TEST_F(V1, TheTitleNamesOneNumberWhenBothAreEqualAndNoQuantityGivesNoTotals) {
  // Read once for both cases: since neither is booked, opening and closing the form must not use
  // up a number.
  const int rechnung = c1().VKGetNextNr("EKRechnung", 0), lieferung = c1().VKGetNextNr("EKLieferung", 0);
  const std::string gutschrift = IntToStr(rechnung + 5000);
  struct fall {
    int offset_lieferung;
    std::string title;
  };
  // The offsets are added to the next numbers. With invoice 12 and receipt 9 the first case gives
  // 5012 and 9 + 5003 = 5012, so one number is printed; the second gives 5012 and 7009, so both
  // are named.
  const fall faelle[] = {{rechnung + 5000 - lieferung, "Gutschriftsnr. " + gutschrift},
                         {7000, "Gutschrift Nr. " + gutschrift + " Lieferung " + IntToStr(lieferung + 7000)}};
  c1().setStandard(TV1::kArtRechnung, 0, 0, 0, 0, 0, 0, 5000);
  for (const fall& f : faelle) {
    c1().setStandard(TV1::kArtLieferung, 0, 0, 0, 0, 0, 0, f.offset_lieferung);
    TV1& form = open(kLeer);
    const std::vector<std::string> lines = pdf();
    EXPECT_TRUE(has_line(lines, f.title)) << ::testing::PrintToString(lines);
    // The only position has quantity 0, so the total stays 0 and no line with the grand total is
    // printed.
    EXPECT_EQ(form.gssp, 0);
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Gesamtbetrag", 0) == 0; }));
    close();
  }
  // Takes the offsets back. The checks in the loop are EXPECTs, so this is reached even when one
  // of them fails.
  c1().setStandard(TV1::kArtRechnung, 0, 0, 0, 0, 0, 0, 0);
  c1().setStandard(TV1::kArtLieferung, 0, 0, 0, 0, 0, 0, 0);
}

// Goods received by a goods receipt of their own leave nothing to a new
// credit note, which books receipt and invoice in one: it is neither
// printed, mailed nor booked, and the form says why and stays open.
TEST_F(V1, ACreditNoteWithNothingToCreditIsRefusedAndBooksNothing) {
  constexpr const char* kWarum =
      "Es gibt nichts gutzuschreiben: Die offenen Positionen dieses Vorgangs sind bereits eingeliefert oder bereits "
      "berechnet, und eine Gutschrift bucht Lieferung und Rechnung zusammen. Eingelieferte Ware schreiben Sie über "
      "„Rechnungseingang“ gut. Es wurde nichts gedruckt und nichts gebucht.";
  for (const int vg : {kRetoureEingeliefert, kEingeliefert}) {
    SCOPED_TRACE(vg);
    const auto before = report_test::tables(tabellen());
    TV1& form = open(vg);
    ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
    for (QCheckBox* box : {&form.CheckBox1, &form.CheckBox2, &form.CheckBox3, &form.CheckBox4, &form.CheckBox5})
      box->setChecked(true);
    // Each attempt needs its own prepared answer, one for printing and one for mailing; verify()
    // below then checks the dialogs.
    dialogs_.answer(kWarum, mrOk);
    drucken(1);
    dialogs_.answer(kWarum, mrOk);
    // Calls the handler itself, so the refusal is tested whether or not the mail button is enabled
    // for this operation.
    form.BitBtn1Click();
    ui::test::settle();
    dialogs_.verify();
    // No result means that the form stays open after both refusals.
    EXPECT_EQ(form.ModalResult(), mrNone);
    EXPECT_FALSE(fs::exists(form.myFilename));
    close();
    EXPECT_EQ(report_test::tables(tabellen()), before);
    EXPECT_EQ(number("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + IntToStr(vg)), 0);
  }
}

// A customer's return credited before its goods came in: the credit note
// prints its positions and total, claims that total from the customer's
// account and books the goods back into stock and off what the customer
// was delivered and invoiced, so that the booking list and the tax-audit
// files find it as an invoice of the operation.
TEST_F(V1, ACustomersReturnIsCreditedWithItsPositionsAndTotal) {
  const int kunde = document_company::kKundeMitMail;
  const auto saldo_of = [&] { return number("SELECT saldo FROM kk WHERE nr=" + IntToStr(kunde)); };
  const double saldo_vorher = saldo_of();
  const std::string A = document_company::kArtikelA, B = document_company::kArtikelB;
  // The order is stock, delivered, invoiced; the comparisons at the end of the test rely on these
  // three indexes.
  const auto stocks = [&](const std::string& artikel) {
    return std::vector<double>{stock(artikel, "Bestand"), stock(artikel, "VKGeliefert"), stock(artikel, "VKBerechnet")};
  };
  const std::vector<double> a_vorher = stocks(A), b_vorher = stocks(B);
  const fs::path file = fs::path(ZR_ARTEFACTS) / "Gutschrift_Retoure.pdf";
  fs::create_directories(file.parent_path());
  // A file left from an earlier run would otherwise pass for this printout.
  fs::remove(file);
  report_test::printer_to_pdf(file.string(), 150);
  // Read after the printer has been redirected, since the print dialog is answered with this name
  // below.
  const std::string printer = print::SystemPrinter::instance().printer_name();
  TV1& form = open(kRetoure);
  ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TV1::kNeu);
  for (QCheckBox* box : {&form.CheckBox1, &form.CheckBox2, &form.CheckBox3, &form.CheckBox4, &form.CheckBox5})
    box->setChecked(true);
  form.CheckBox8.setChecked(false);
  dialogs_.choose(ui::DialogKind::print, printer, 1);
  drucken(1);
  dialogs_.verify();
  ASSERT_EQ(form.ModalResult(), mrOk);
  ASSERT_TRUE(fs::exists(file));
  const std::string text = report_test::run("pdftotext -layout '" + file.string() + "' -");
  // 2 × 5,11 and 1 × 2,56 Euro: 12,78 net, 2,43 VAT at 19 %.
  for (const char* printed : {"Artikel 4711", "Artikel 4712", "10,22", "2,56", "12,78", "2,43", "15,21"})
    EXPECT_NE(text.find(printed), std::string::npos) << printed << "\n" << text;
  EXPECT_EQ(euro(form.gssp), 15.21);
  stand_on(kRetoure);
  TVDRTable& rech = module_->EKRECH;
  ASSERT_EQ(rech.RecordCount(), 1);
  const int nr = rech.FieldByName("Nr").AsInteger();
  EXPECT_EQ(euro(rech.FieldByName("Forderung").AsFloat()), 15.21);
  EXPECT_EQ(euro(saldo_vorher - saldo_of()), 15.21);
  EXPECT_EQ(euro(number("SELECT SUM(netto) FROM ekust WHERE nr=" + IntToStr(nr))), 12.78);
  // What the booking list and the tax-audit export read of the invoice.
  EXPECT_EQ(c1().EKistInRechnung(nr, A, 1, kRetoure), 2);
  EXPECT_EQ(c1().EKistInRechnung(nr, B, 1, kRetoure), 1);
  const std::vector<double> a_nachher = stocks(A), b_nachher = stocks(B);
  // The goods move in opposite directions: 2 pieces come back into stock, and the customer's
  // delivered and invoiced quantities each drop by 2. The second article does the same with 1.
  EXPECT_EQ(a_nachher, (std::vector<double>{a_vorher[0] + 2, a_vorher[1] - 2, a_vorher[2] - 2}));
  EXPECT_EQ(b_nachher, (std::vector<double>{b_vorher[0] + 1, b_vorher[1] - 1, b_vorher[2] - 1}));
}

TEST_F(V1, ACreditNoteIsMailedAsAPdfUnderItsNumbers) {
  report_test::advancing_clock clock{data::testing::fixture_now()};
  report_test::sink_certificate certificate;
  report_test::MailSink sink("starttls", certificate.certificate(), certificate.key(), "konto:geheim");
  // Points the mail settings at the local sink: its port, its certificate file, and no login
  // without TLS.
  document_company::set(c1(), 168, IntToStr(sink.port()));
  document_company::set(c1(), report::kMailZertifikatsdatei, certificate.certificate().string());
  document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
  TEmail mail;
  // The global points at a local object, so it is reset to null below once the mail is out.
  Email = &mail;
  c1().setStandard(TV1::kArtRechnung, 0, 0, 0, 0, 3, 1, 5000);
  c1().setStandard(TV1::kArtVorgang, 0, 0, 0, 0, 3, 1, 100);
  // Computed before the booking uses up the number. With next invoice number 12 it reads 5012-307:
  // 12 + 5000, then operation 207 + 100. File name, subject and mail text must all carry it.
  const std::string nummer = IntToStr(c1().VKGetNextNr("EKRechnung", 0) + 5000) + "-" + IntToStr(kMail + 100);
  TV1& form = open(kMail);
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  Email = nullptr;
  c1().setStandard(TV1::kArtRechnung, 0, 0, 0, 0, 0, 0, 0);
  c1().setStandard(TV1::kArtVorgang, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  const fs::path file = fs::path(c1().getpdfpath()) / ("Gutschrift " + nummer + ".pdf");
  ASSERT_TRUE(fs::exists(file)) << form.myFilename;
  const fs::path kept = fs::path(ZR_ARTEFACTS) / file.filename();
  fs::create_directories(kept.parent_path());
  fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
  ASSERT_EQ(sink.count(), 1);
  EXPECT_EQ(sink.with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + purchase_company::kMailLieferant});
  EXPECT_EQ(sink.with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Gutschrift " + nummer});
  std::string parts;
  // The parts are joined because the text with the number may stand in any of the first four.
  for (int k = 0; k < 4; ++k) parts += sink.part(1, k);
  EXPECT_NE(parts.find("Nr. " + nummer + " vom"), std::string::npos) << parts.substr(0, 400);
  // Mailing books as printing does, and exactly once.
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + IntToStr(kMail)), 1);
}

TEST_F(V1, ThePurchasePageOpensTheCreditNoteThroughTheRegistry) {
  // The page finds the credit-note form through the registry, so registration comes before the
  // click.
  purchasing::formulare_registrieren();
  const auto window = CreateForm<TA1>();
  window->Show();
  ui::test::settle();
  stand_on(kRegister);
  ui::test::settle();
  bool opened = false;
  // The handler is prepared before the click, because it has to act while the form is open. The
  // cast yields null for another form type, and cancelling from inside ends the form without
  // output, so both counts below stay 0.
  dialogs_.form("V1", [&](TForm& form) {
    opened = dynamic_cast<TV1*>(&form) != nullptr && form.Caption() == "Gutschrift";
    form.SetModalResult(mrCancel);
  });
  window->GutschriftErteilen.click();
  ui::test::settle();
  EXPECT_TRUE(opened);
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + IntToStr(kRegister)), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM eklief WHERE vorgang=" + IntToStr(kRegister)), 0);
}

}  // namespace
}  // namespace purchasing_test
