// The printed invoice: the recorded pages of a full document compared with
// the checked-in recording, and where the parts land in the PDF.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/data/CompanyData.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

constexpr const char* kNichtLieferbar = "Achtung. Es sind nicht alle bestellten Artikel lieferbar!";
// Positions on the page: the layout's centimetres plus the 1 cm margin.
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;

class N1Layout : public n1_test<N1Layout> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    // Position number, article, quantity, unit, description, back orders.
    c1.setStandard(TN1::kArtLieferungRechnung, document_company::kEroeffnungNr, document_company::kSchlussNr,
                  document_company::kAnlageNr, 1 | 2 | 4 | 8 | 16 | 512, 3, 1, 0);
    // Two titles, two rates, an article with one piece on stock, and
    // shipping that bears VAT.
    document_company::add_operation(c1, 401, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 401, document_company::kArtikelA, 2, 10, 1, 1, "Hardware");
    document_company::add_position(c1, 401, document_company::kArtikelKnapp, 3, 7.5, 1, 1, "Hardware");
    document_company::add_position(c1, 401, document_company::kArtikelB, 4, 5, 2, 2, "Software");
    c1.VK.Locate("Nr", TVariant(401), {});
    c1.VK.Edit();
    c1.VK.FieldByName("Versandkosten").SetAsFloat(5.95);
    c1.VK.FieldByName("BestNummer").SetAsString("B-4711");
    c1.VK.Post();
    // Forty positions make a second page.
    document_company::add_operation(c1, 402, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    for (int i = 0; i < 40; ++i) document_company::add_position(c1, 402, document_company::kArtikelA, 1, 1 + i);
  }

 protected:
  // The invoice of operation vg as a PDF; its words.
  std::vector<Word> pdf_of(TN1& form) {
    form.RW.Destination = dFile;
    form.printrechlief();
    form.RW.Destination = dPreview;
    EXPECT_TRUE(fs::exists(form.myFilename));
    const fs::path kept = fs::path(ZR_ARTEFACTS) / fs::path(form.myFilename).filename();
    fs::create_directories(kept.parent_path());
    fs::copy_file(form.myFilename, kept, fs::copy_options::overwrite_existing);
    return report_test::pdf_words(form.myFilename);
  }
  static const Word* find(const std::vector<Word>& words, const std::string& text, int page = 1) {
    for (const Word& w : words)
      if (w.text == text && w.page == page) return &w;
    return nullptr;
  }
};

TEST_F(N1Layout, TheInvoiceMatchesItsRecording) {
  dialogs_.answer(kNichtLieferbar, mrOk);
  TN1& form = open(401);
  print::RecordingCanvas* recording = nullptr;
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  form.RW.Destination = dFile;
  form.printrechlief();
  form.RW.Destination = dPreview;
  ASSERT_NE(recording, nullptr);
  // The frame round the totals leaves them readable.
  EXPECT_EQ(recording->covered_text(), "");
  const std::string actual = recording->dump();
  // The footer once on the first page, none on the attachment page.
  std::map<std::string, int> footers;
  std::istringstream lines(actual);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"Muster Handel GmbH, Hauptstraße 1, 79098 Freiburg\"") != std::string::npos)
      ++footers[line.substr(0, line.find(' '))];
  EXPECT_EQ(footers, (std::map<std::string, int>{{"p1", 1}}));
  std::ifstream in("golden/invoice.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("invoice.txt"), std::ios::binary) << actual;
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "recording differs; the actual one is kept as " << path("invoice.txt");
  }
}

TEST_F(N1Layout, AddressTitleAndTableLieWhereTheLayoutPutsThem) {
  dialogs_.answer(kNichtLieferbar, mrOk);
  TN1& form = open(401);
  // The print defaults' text blocks are chosen in the lists.
  EXPECT_EQ(form.DBComboBox1.currentText().toStdString(), document_company::kEroeffnung);
  EXPECT_EQ(form.DBComboBox3.currentText().toStdString(), document_company::kAnlage);
  const std::vector<Word> words = pdf_of(form);
  struct Case {
    const char* text;
    double x, y;  // layout position of the word's left edge and top
  };
  for (const Case& c : {Case{"Meier", 1.5, 4.7}, Case{"Einkauf", 1.5, 5.1}, Case{"Hauptstr.", 1.5, 5.5},
                        Case{"88000", 1.5, 5.9}, Case{"Rechnung", 1.5, 9.5}, Case{"Kundennr.:", 1.5, 10.2}}) {
    SCOPED_TRACE(c.text);
    const Word* w = find(words, c.text);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_min, kRand + c.x, kToleranz);
    EXPECT_NEAR(w->y_min, kRand + c.y, kToleranz);
  }
  // The table spans 1.5 to 18.5: its last caption ends 0.1 before the
  // right edge.
  const Word* total = find(words, "Gesamtpreis");
  ASSERT_NE(total, nullptr);
  EXPECT_NEAR(total->x_max, kRand + 18.5 - 0.1, kToleranz);
  // The position still to be delivered is listed under its title.
  EXPECT_NE(find(words, "Noch"), nullptr);
}

TEST_F(N1Layout, ThePageSelectorShowsTheChosenPage) {
  TN1& form = open(402);
  print::RecordingCanvas* recording = nullptr;
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  ASSERT_GE(form.UpDown2.maximum(), 2);
  form.UpDown2.setValue(2);
  ui::test::settle();
  ASSERT_NE(recording, nullptr) << "the preview was not drawn again";
  EXPECT_NE(recording->dump().find("Seite 2"), std::string::npos) << recording->dump().substr(0, 2000);
  EXPECT_EQ(form.RW.CurrentPage(), 2);
}

TEST_F(N1Layout, FortyPositionsContinueOnASecondPage) {
  TN1& form = open(402);
  const std::vector<Word> words = pdf_of(form);
  const Word* dots = find(words, "...", 1);
  ASSERT_NE(dots, nullptr);
  EXPECT_NEAR(dots->y_min, kRand + 27.5, kToleranz);
  EXPECT_NEAR(dots->x_max, 21 - kRand, kToleranz);
  const Word* head = find(words, "Seite", 2);
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->y_min, kRand + 1.4, kToleranz);
  EXPECT_NEAR(head->x_min, kRand + 1.5, kToleranz);
  EXPECT_NE(find(words, "Muster", 2), nullptr);
}

}  // namespace
}  // namespace sales_test
