// What the delivery note delivers and books: what stock covers, the rest
// as back orders, deselected positions and credit lines; a reprint, a note
// closed without output, a series run, a failed booking; and its opening
// from the sales page through the registry.

#include <algorithm>
#include <filesystem>

#include "app/mainwindow/A1_.h"
#include "app/sales/Formulare.h"
#include "app/sales/tests/K1Test.h"
#include "platform/print/SystemPrinter.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::table_rows;
using report_test::table_state;
using report_test::tables;

// Fixture for what a delivery note books. Every test adds its own operation, 601 to 607, opens the
// note on it and prints with 0 copies or into a file. Results are read from the printed text, from
// stock() and delivered(), or by comparing stored() before and after. Expected dialogs must be
// queued before the step that raises them.
class K1Bookings : public k1_test<K1Bookings> {
 public:
  static void seed(TC1& c1) { delivery_company::seed(c1); }

 protected:
  // 10 of the article with 4 on stock, 2 of a plentiful one and a credit line.
  void three_positions(int vg) {
    document_company::add_operation(c1(), vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1(), vg, delivery_company::kArtikelVier, 10, 3);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10);
    document_company::add_position(c1(), vg, document_company::kArtikelB, -1, 5);
  }
  void one_position(int vg) {
    document_company::add_operation(c1(), vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1(), vg, document_company::kArtikelA, 2, 10);
  }
  // Counts the dialogs seen so far that contain the notice about undeliverable goods, whatever
  // text surrounds it.
  int notices() const {
    return static_cast<int>(std::count_if(dialogs_.seen().begin(), dialogs_.seen().end(), [](const std::string& s) {
      return s.find(sales::kNichtLieferbar) != std::string::npos;
    }));
  }
  // The sales tables without the rendered quantities, which every preview writes.
  static table_state stored() {
    table_state state = tables(report_test::sales_tables());
    // Cuts each row from the quantity to its end, so columns behind it are not compared either. A
    // row without that column stays whole, as substr then runs to the end.
    for (std::string& row : state["VKPOS"]) row = row.substr(0, row.find("|AktAnzahl="));
    return state;
  }
};

TEST_F(K1Bookings, ANewNoteDeliversWhatStockCoversListsTheRestAndBooksIt) {
  three_positions(601);
  // Taken before the form opens; the bookings below are checked as differences from these values.
  const double vier = stock(delivery_company::kArtikelVier), a = stock(document_company::kArtikelA);
  const size_t notes = table_rows("VKLIEF").size();
  // Queued before opening, because the notice already comes up while the form opens.
  dialogs_.answer(sales::kNichtLieferbar, mrOk);
  TK1& form = open(601);
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  // A deselected position is not dropped: its full quantity of 2 moves to the back orders.
  deselect(document_company::kArtikelA);
  const std::string text = printed(form, "Lieferung-Nachlieferung.pdf");
  // Shown once in this opening, however often the note was rendered.
  EXPECT_EQ(notices(), 1);
  // The text is split at the back orders, because the same article can stand in both parts: 10
  // ordered with 4 on stock print 4 above and 10 - 4 = 6 below. The credit line of -1 is delivered
  // whole and leaves no rest.
  const std::string table = above_backorders(text), backorders = below_backorders(text);
  EXPECT_EQ(quantity_in(table, delivery_company::kArtikelVier), "4") << text;
  EXPECT_EQ(quantity_in(table, document_company::kArtikelA), "") << text;
  EXPECT_EQ(quantity_in(table, document_company::kArtikelB), "-1") << text;
  // With one label the numbers run over all positions, printed or not.
  EXPECT_NE(table.find("3 " + C1->printart(document_company::kArtikelB)), std::string::npos) << text;
  EXPECT_EQ(quantity_in(backorders, delivery_company::kArtikelVier), "6") << text;
  EXPECT_EQ(quantity_in(backorders, document_company::kArtikelA), "2") << text;
  EXPECT_EQ(quantity_in(backorders, document_company::kArtikelB), "") << text;
  // Rendering alone has stored these quantities; nothing has been booked yet.
  EXPECT_EQ(aktanzahl(601, delivery_company::kArtikelVier), 4);
  EXPECT_EQ(aktanzahl(601, document_company::kArtikelA), 0);
  EXPECT_EQ(aktanzahl(601, document_company::kArtikelB), -1);

  // Read while the new note is still the current record; the checks after the output look it up by
  // this number.
  const int nr = module_->VKLIEF.FieldByName("Nr").AsInteger();
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(table_rows("VKLIEF").size(), notes + 1);
  EXPECT_EQ(field("SELECT vorgang FROM vklief WHERE nr=" + IntToStr(nr)), 601);
  EXPECT_GT(field("SELECT datum FROM vklief WHERE nr=" + IntToStr(nr)), 0);
  EXPECT_EQ(stock(delivery_company::kArtikelVier), vier - 4);
  EXPECT_EQ(stock(document_company::kArtikelA), a);
  // Each delivery is appended as a blank, the note's number and the quantity in brackets.
  EXPECT_EQ(delivered(601, delivery_company::kArtikelVier), " " + IntToStr(nr) + "(4)");
  EXPECT_EQ(delivered(601, document_company::kArtikelA).find(IntToStr(nr)), std::string::npos);
}

TEST_F(K1Bookings, ASecondNoteDeliversWhatTheFirstLeftAndEachStoredNoteShowsItsOwn) {
  document_company::add_operation(c1(), 607, document_company::kKundeMitMail, document_company::kZahlungRechnung);
  document_company::add_position(c1(), 607, document_company::kArtikelA, 2, 10);
  document_company::add_position(c1(), 607, document_company::kArtikelB, 3, 5);
  TK1& first = open(607);
  // The first note takes only kArtikelA, which leaves the 3 pieces of kArtikelB for the second.
  deselect(document_company::kArtikelB);
  drucken(0);
  ASSERT_EQ(first.ModalResult(), mrOk);
  close();

  TK1& second = open(607);
  ASSERT_EQ(second.ComboBox1.currentText(), "neu");
  const std::string text = printed(second, "Lieferung-zweite.pdf");
  // Delivered earlier: not printed, nothing to deliver now.
  EXPECT_EQ(quantity_in(above_backorders(text), document_company::kArtikelA), "") << text;
  EXPECT_EQ(quantity_in(above_backorders(text), document_company::kArtikelB), "3") << text;
  EXPECT_EQ(aktanzahl(607, document_company::kArtikelA), 0);
  drucken(0);
  close();

  TK1& stored_notes = open(607);
  // Just the two stored notes: with everything delivered, "neu" is no longer offered.
  ASSERT_EQ(stored_notes.ComboBox1.count(), 2);
  const struct {
    int index;
    const char* a;
    const char* b;
  } cases[] = {{0, "2", ""}, {1, "", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    stored_notes.ComboBox1.setCurrentIndex(c.index);
    // Setting the index moves no focus, so the exit handler that loads the chosen note is called
    // by hand.
    stored_notes.ComboBox1Exit();
    const std::string shown = printed(stored_notes, "Lieferung-gespeichert.pdf");
    EXPECT_EQ(quantity_in(shown, document_company::kArtikelA), c.a) << shown;
    EXPECT_EQ(quantity_in(shown, document_company::kArtikelB), c.b) << shown;
  }
}

TEST_F(K1Bookings, AReprintChangesOnlyTheNotesOptions) {
  one_position(602);
  open(602);
  drucken(0);
  close();
  // Taken after the first output, so any difference later comes from the reprint.
  const table_state before = stored();
  const auto date = [this] { return field("SELECT datum FROM vklief WHERE vorgang=602"); };
  const double datum = date();

  TK1& form = open(602);
  // Everything is delivered: the stored note is the only choice.
  ASSERT_EQ(form.ComboBox1.count(), 1);
  ASSERT_NE(form.ComboBox1.currentText(), "neu");
  const bool numbered = form.CheckBox1.isChecked();
  form.CheckBox1.click();
  form.SpeedButton2.click();
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  const table_state after = stored();
  const auto options = data::company_query("SELECT positionen, formular FROM vklief WHERE vorgang=602");
  options->Open();
  // Bit 1 of positionen holds the numbering option; it must be the opposite of what the box showed
  // before the click.
  EXPECT_EQ((options->Fields()[0].AsInteger() & 1) != 0, !numbered);
  // The lower byte of formular carries the chosen layout, so the rest is cut off by the remainder.
  EXPECT_EQ(options->Fields()[1].AsInteger() % 256, 2);
  EXPECT_EQ(date(), datum);
  // VKLIEF is left out on purpose, since the reprint does change the note's own options. Stock,
  // positions and tracking must not be booked twice.
  for (const char* unchanged : {"VK", "VKPOS", "VKART", "AEI"}) EXPECT_EQ(after.at(unchanged), before.at(unchanged)) << unchanged;
}

TEST_F(K1Bookings, ANewNoteClosedWithoutOutputLeavesNoRow) {
  one_position(603);
  // Done before the snapshot, so that what this call writes is not taken for a trace of the form.
  c1().VKaddBestellung(603);
  const table_state before = stored();
  open(603);
  // The new row so far exists only in the dataset, and closing has to cancel it.
  EXPECT_EQ(module_->VKLIEF.State(), dsInsert);
  close();
  EXPECT_EQ(stored(), before);
}

TEST_F(K1Bookings, ASeriesOfKindOneBooksWithoutOutputAndCloses) {
  one_position(604);
  const double a = stock(document_company::kArtikelA);
  const auto window = CreateForm<TA1>();
  // Set before the note opens, as the note runs by itself when it finds a series under way.
  window->serienauftrag_art = 1;
  const std::string printer = path("serie.pdf");
  // Sends any print job into a file, so a missing file proves that nothing was printed.
  report_test::printer_to_pdf(printer, 300);
  TK1& form = open(604);
  // Nobody clicks here: the booking and the closing happen while pending events are run.
  ui::test::settle();
  window->serienauftrag_art = 0;
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_FALSE(fs::exists(printer));
  EXPECT_EQ(stock(document_company::kArtikelA), a - 2);
  EXPECT_EQ(field("SELECT count(*) FROM vklief WHERE vorgang=604"), 1);
}

TEST_F(K1Bookings, AFailedStockBookingLeavesNoNoteAndNoStockChange) {
  three_positions(605);
  dialogs_.answer(sales::kNichtLieferbar, mrOk);
  TK1& form = open(605);
  form.UpDown1.setValue(0);
  // Lets the stock booking fail at kArtikelA, the second of the three positions, so the test also
  // covers a note that has other lines around the failing one.
  const rules::testing::failing_stock_post failing(
      c1(), {delivery_company::kArtikelVier, document_company::kArtikelA, document_company::kArtikelB},
      document_company::kArtikelA);
  // Taken after opening, so the comparison covers the output attempt alone.
  const table_state before = stored();
  dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
  // Called directly, so that the exception arrives here instead of crossing Qt's signal delivery.
  EXPECT_ANY_THROW(form.BitBtn20Click());
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_EQ(stored(), before);
  // The form offers the new note again.
  EXPECT_EQ(form.ComboBox1.currentText(), "neu");
  EXPECT_EQ(module_->VKLIEF.State(), dsInsert);
}

TEST_F(K1Bookings, TheSalesPagesDeliveryButtonOpensTheNoteThroughTheRegistry) {
  one_position(606);
  sales::formulare_registrieren();
  const auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTK1);
  ASSERT_NE(form, nullptr);
  EXPECT_NE(dynamic_cast<TK1*>(form.get()), nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Lieferung");
  EXPECT_EQ(form->textlisten().size(), 3u);

  const auto window = CreateForm<TA1>();
  module_->VK.Refresh();
  // The button works on the current record of VK, so the cursor has to stand on the operation
  // first; the refresh makes the new operation visible.
  ASSERT_TRUE(module_->VK.Locate("Nr", TVariant(606), {}));
  std::string opening;
  // Registered before the click, since the note opens as a dialog and the click returns only when
  // it is closed. The callback reads the opening text and then cancels, so nothing is booked.
  dialogs_.form("K1", [&](TForm& shown) {
    auto& note = dynamic_cast<TK1&>(shown);
    opening = note.DBComboBox1.currentText().toStdString();
    note.SetModalResult(mrCancel);
  });
  window->Lieferung.click();
  ui::test::settle();
  // Shows that the note really opened; otherwise the callback would still be waiting.
  EXPECT_TRUE(dialogs_.done());
  // The caller filled the opening texts of usage 7.
  EXPECT_EQ(opening, delivery_company::kEroeffnung);
}

}  // namespace
}  // namespace sales_test
