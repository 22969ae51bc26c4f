// The printed invoice of the invoice form: the recorded pages of an invoice
// listing its delivery notes, and where forty positions break onto a
// second page.

#include <QListWidget>
#include <filesystem>
#include <fstream>
#include <set>
#include <cmath>
#include <sstream>

#include "app/mainwindow/ALP_.h"
#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/BriefTest.h"
#include "app/sales/tests/N1Test.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

using report_test::Word;

constexpr double kRand = 1;
constexpr double kToleranz = 0.05;
constexpr double kTabelleUnten = 24;
constexpr int kGeliefert = 601, kVierzig = 602;

class L1Layout : public n1_test<L1Layout, TL1, 10> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.SPRACHE.Append();
    c1.SPRACHE.FieldByName("Art").SetAsInteger(4);
    c1.SPRACHE.FieldByName("Unterart").SetAsInteger(17);
    c1.SPRACHE.FieldByName("T1").SetAsString("Lieferschein");
    c1.SPRACHE.Post();
    // Position number, article, quantity, unit, description, delivery notes.
    c1.setStandard(TL1::kArtRechnung, document_company::kEroeffnungNr, document_company::kSchlussNr, 0,
                   1 | 2 | 4 | 8 | 16 | 64, 3, 1, 1000);
    c1.setStandard(TL1::kArtLieferung, 0, 0, 0, 0, 3, 1, 2000);
    // Two positions delivered by delivery note 7 today.
    document_company::add_operation(c1, kGeliefert, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    const int a = document_company::add_position(c1, kGeliefert, document_company::kArtikelA, 2, 10, 1);
    const int b = document_company::add_position(c1, kGeliefert, document_company::kArtikelB, 3, 5, 2);
    c1.VKaddBestellung(kGeliefert);
    rules::testing::set_current_quantity(c1, kGeliefert, a, 2);
    rules::testing::set_current_quantity(c1, kGeliefert, b, 3);
    rules::testing::add_delivery_note(c1, kGeliefert, 7, DateOf(data::testing::fixture_now()));
    c1.VKaddLieferung(kGeliefert, 7);
    document_company::add_operation(c1, kVierzig, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    for (int i = 0; i < 40; ++i) document_company::add_position(c1, kVierzig, document_company::kArtikelA, 1, 1 + i);
  }

 protected:
  // The form on vg with every position to bill chosen.
  TL1& open_all(int vg) {
    TL1& form = open(vg);
    ARP->ListBox1.selectAll();
    form.SpeedButton3.click();
    ui::test::settle();
    return form;
  }
  std::vector<Word> pdf_of(TL1& form) {
    form.RW.Destination = dFile;
    form.printrechnung(0, 1);
    form.RW.Destination = dPreview;
    return kept_pdf_words(form.myFilename);
  }
};

TEST_F(L1Layout, TheInvoiceWithItsDeliveryNotesMatchesItsRecording) {
  TL1& form = open_all(kGeliefert);
  print::RecordingCanvas* recording = nullptr;
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  form.RW.Destination = dFile;
  form.printrechnung(0, 1);
  form.RW.Destination = dPreview;
  ASSERT_NE(recording, nullptr);
  // The frame round the totals leaves them readable.
  EXPECT_EQ(recording->covered_text(), "");
  const std::string actual = recording->dump();
  // Both positions name delivery note 2007 of 2 March.
  size_t notes = 0;
  for (size_t at = actual.find("\"2007 (2.3.)\""); at != std::string::npos; at = actual.find("\"2007 (2.3.)\"", at + 1))
    ++notes;
  EXPECT_EQ(notes, 2u);
  std::ifstream in("golden/invoice_l1.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("invoice_l1.txt"), std::ios::binary) << actual;
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "recording differs; the actual one is kept as " << path("invoice_l1.txt");
  }
}

TEST_F(L1Layout, FortyPositionsBreakAbove24AndRepeatTheHeadsOnPage2) {
  TL1& form = open_all(kVierzig);
  const std::vector<Word> words = pdf_of(form);
  // Rows are the lines below the head holding a position number or a
  // quantity; none reaches 24.
  std::set<long> rows[2];
  double lowest = 0;
  for (const Word& w : words) {
    int n = 0;
    const double top = w.page == 1 ? 12 : 3;
    if (w.page > 2 || w.y_min < kRand + top || w.y_min > kRand + 26 || !TryStrToInt(w.text, n) || n < 1 || n > 40)
      continue;
    rows[w.page - 1].insert(std::lround(w.y_min * 20));
    if (w.page == 1) lowest = std::max(lowest, w.y_max - kRand);
  }
  EXPECT_LT(lowest, kTabelleUnten);
  EXPECT_GT(rows[0].size(), 10u);
  EXPECT_EQ(rows[0].size() + rows[1].size(), 40u);
  const Word* dots = find_word(words, "...", 1);
  ASSERT_NE(dots, nullptr);
  EXPECT_NEAR(dots->y_min, kRand + 27.5, kToleranz);
  const Word* seite = find_word(words, "Seite", 2);
  ASSERT_NE(seite, nullptr);
  EXPECT_NEAR(seite->y_min, kRand + 1.4, kToleranz);
  EXPECT_NE(find_word(words, "Rechnung", 2), nullptr);
  // The table head again, under the continuation line.
  const Word* head = find_word(words, "Gesamtpreis", 2);
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->y_min, kRand + 3.4, 0.2);
}

}  // namespace
}  // namespace sales_test
