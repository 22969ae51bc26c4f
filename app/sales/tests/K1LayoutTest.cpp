// The printed delivery note: the recorded page of a note with two labels,
// price columns and back orders compared with the checked-in recording;
// where its parts land in the PDF; the page break by the price columns;
// and an attachment longer than a page.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/sales/tests/K1Test.h"
#include "platform/print/RecordingCanvas.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

// Positions on the page: the layout's centimetres plus the 1 cm margin.
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;

class K1Layout : public k1_test<K1Layout> {
 public:
  static void seed(TC1& c1) {
    delivery_company::seed(c1);
    // Two labels; the article with 4 on stock leaves 6 to deliver later.
    document_company::add_operation(c1, 701, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 701, document_company::kArtikelA, 2, 10, 1, 1, "Hardware");
    document_company::add_position(c1, 701, delivery_company::kArtikelVier, 10, 7.5, 1, 1, "Hardware");
    document_company::add_position(c1, 701, document_company::kArtikelB, 4, 5, 2, 2, "Software");
    delivery_company::deliver_to(c1, 701);
    c1.VK.Edit();
    c1.VK.FieldByName("BestNummer").SetAsString("B-4711");
    c1.VK.Post();
    // Forty positions make a second page.
    document_company::add_operation(c1, 702, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    for (int i = 0; i < 40; ++i) document_company::add_position(c1, 702, document_company::kArtikelA, 1, 1 + i);
    std::string lang = "Anfang";
    for (int i = 0; i < 2500; ++i) lang += " Bedingung";
    document_company::text_block(c1, "Lange Anlage", 915, 9, lang + " Ende");
  }

 protected:
  std::vector<Word> pdf_of(TK1& form, const std::string& name) {
    printed(form, name);
    return report_test::pdf_words((fs::path(ZR_ARTEFACTS) / name).string());
  }
  static const Word* find(const std::vector<Word>& words, const std::string& text, int page = 1) {
    for (const Word& w : words)
      if (w.text == text && w.page == page) return &w;
    return nullptr;
  }
};

TEST_F(K1Layout, TheNoteMatchesItsRecording) {
  dialogs_.answer(sales::kNichtLieferbar, mrOk);
  TK1& form = open(701);
  print::RecordingCanvas* recording = nullptr;
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  form.RW.Destination = dFile;
  form.printlieferschein();
  form.RW.Destination = dPreview;
  ASSERT_NE(recording, nullptr);
  const std::string actual = recording->dump();
  std::ifstream in("golden/delivery_note.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("delivery_note.txt"), std::ios::binary) << actual;
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "recording differs; the actual one is kept as " << path("delivery_note.txt");
  }
}

TEST_F(K1Layout, AddressTitleAndNumbersLieWhereTheLayoutPutsThem) {
  dialogs_.answer(sales::kNichtLieferbar, mrOk);
  TK1& form = open(701);
  const std::vector<Word> words = pdf_of(form, "Lieferung-Titel.pdf");
  struct Case {
    const char* text;
    double x, y;  // layout position of the word's left edge and top
  };
  // The delivery address, not the customer's.
  for (const Case& c : {Case{"Lager", 1.5, 4.7}, Case{"Tor", 1.5, 5.1}, Case{"Ringstr.", 1.5, 5.5},
                        Case{"89000", 1.5, 5.9}, Case{"Lieferschein", 1.5, 9.5}, Case{"Kundennr.:", 1.5, 10.2}}) {
    SCOPED_TRACE(c.text);
    const Word* w = find(words, c.text);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_min, kRand + c.x, kToleranz);
    EXPECT_NEAR(w->y_min, kRand + c.y, kToleranz);
  }
  EXPECT_EQ(find(words, "Hauptstr."), nullptr);
  EXPECT_EQ(find(words, "88000"), nullptr);
  // Two labels number the rows per label, the back orders alike.
  std::vector<std::string> numbers;
  for (const Word& w : words)
    if (w.text.size() == 3 && w.text[1] == '.') numbers.push_back(w.text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"1.1", "1.2", "2.1", "1.2"}));
  // The table spans 1.5 to 18.5: the last heading ends 0.1 before the edge.
  const Word* total = find(words, "Gesamtpreis");
  ASSERT_NE(total, nullptr);
  EXPECT_NEAR(total->x_max, kRand + 18.5 - 0.1, kToleranz);
  EXPECT_NE(find(words, "Nachlieferung:"), nullptr);
}

TEST_F(K1Layout, RowsEndAboveTheirLimitAndContinueOnThePageAfter) {
  struct Case {
    bool preise;
    double limit;
  };
  for (const Case& c : {Case{true, 24}, Case{false, 25}}) {
    SCOPED_TRACE(c.preise);
    TK1& form = open(702);
    if (form.CheckBox12.isChecked() != c.preise) form.CheckBox12.click();
    const std::vector<Word> words = pdf_of(form, c.preise ? "Lieferung-Preise.pdf" : "Lieferung-ohne-Preise.pdf");
    double lowest = 0;
    for (const Word& w : words)
      if (w.page == 1 && w.text == "Artikel") lowest = std::max(lowest, w.y_min);
    EXPECT_LT(lowest, kRand + c.limit);
    EXPECT_GT(lowest, kRand + c.limit - 1);
    const Word* note = find(words, "2...", 1);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->y_min, kRand + 27.5, kToleranz);
    EXPECT_NEAR(note->x_max, 21 - kRand, kToleranz);
    const Word* head = find(words, "Seite", 2);
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head->y_min, kRand + 1.4, kToleranz);
    EXPECT_NEAR(head->x_min, kRand + 1.5, kToleranz);
    EXPECT_NE(find(words, "Muster", 2), nullptr);
    close();
  }
}

TEST_F(K1Layout, AnAttachmentLongerThanAPageRunsOverFurtherPages) {
  TK1& form = open(702);
  const int index = form.DBComboBox3.findText("Lange Anlage");
  ASSERT_GE(index, 0);
  form.DBComboBox3.setCurrentIndex(index);
  emit form.DBComboBox3.activated(index);
  const std::vector<Word> words = pdf_of(form, "Lieferung-lange-Anlage.pdf");
  const auto page_of = [&](const std::string& text) {
    for (const Word& w : words)
      if (w.text == text) return w.page;
    return 0;
  };
  const int first = page_of("Anfang");
  ASSERT_GT(first, 1);
  EXPECT_GT(page_of("Ende"), first);
  // The further pages have no head: their text starts at the top.
  const auto top_of_last = std::min_element(words.begin(), words.end(), [&](const Word& a, const Word& b) {
    const int last = page_of("Ende");
    return (a.page == last ? a.y_min : 99) < (b.page == last ? b.y_min : 99);
  });
  EXPECT_EQ(top_of_last->text, "Bedingung");
  EXPECT_NEAR(top_of_last->y_min, kRand + 1, 0.2);
}

}  // namespace
}  // namespace sales_test
