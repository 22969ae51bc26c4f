// The invoice form's preview beside its print: a person reads on the screen
// what the printer gets, also before a position is chosen.

#include <QListWidget>
#include <algorithm>
#include <cmath>

#include "app/rules/testing/SalesRows.h"
#include "app/sales/tests/N1Test.h"
#include "platform/print/RecordingCanvas.h"

namespace sales_test {
namespace {

using TextRuns = std::vector<print::RecordingCanvas::TextRun>;

// Delivered and not yet invoiced, with shipping and packaging on a
// shipping method that bears VAT.
constexpr int kGeliefert = 701;

class Vorschau : public n1_test<Vorschau, TL1, 10> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.setStandard(TL1::kArtRechnung, document_company::kEroeffnungNr, document_company::kSchlussNr, 0,
                   1 | 2 | 4 | 16, 3, 1, 0);
    document_company::add_operation(c1, kGeliefert, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    const int a = document_company::add_position(c1, kGeliefert, document_company::kArtikelA, 2, 10, 1);
    const int b = document_company::add_position(c1, kGeliefert, document_company::kArtikelB, 3, 5, 1);
    c1.VK.Locate("Nr", TVariant(kGeliefert), {});
    c1.VK.Edit();
    c1.VK.FieldByName("Versandkosten").SetAsFloat(5.95);
    c1.VK.FieldByName("Verpackung").SetAsFloat(2);
    c1.VK.Post();
    c1.VKaddBestellung(kGeliefert);
    rules::testing::set_current_quantity(c1, kGeliefert, a, 2);
    rules::testing::set_current_quantity(c1, kGeliefert, b, 3);
    rules::testing::add_delivery_note(c1, kGeliefert, 7, DateOf(data::testing::fixture_now()));
    c1.VKaddLieferung(kGeliefert, 7);
  }

 protected:
  TL1& open_recorded() {
    TL1& form = open(kGeliefert);
    report_test::record_documents(form.RW, recording_);
    return form;
  }
  // The preview rendered again for the choice in the picker.
  TextRuns preview(TL1& form) {
    form.SpeedButton3.click();
    ui::test::settle();
    EXPECT_EQ(recording_->overprinted_text(), "");
    return recording_->text_runs(1);
  }
  TextRuns print(TL1& form) {
    form.RW.Destination = dFile;
    form.printrechnung(0, 1);
    form.RW.Destination = dPreview;
    EXPECT_EQ(recording_->overprinted_text(), "");
    return recording_->text_runs(1);
  }
  // A line of the totals: its caption and the texts after it on its line.
  static std::vector<std::string> line_of(const TextRuns& runs, const std::string& caption) {
    const auto at = std::find_if(runs.begin(), runs.end(), [&](const auto& run) { return run.text == caption; });
    std::vector<std::string> line;
    if (at == runs.end()) return line;
    for (const auto& run : runs)
      if (std::abs(run.y - at->y) < 0.05) line.push_back(run.text);
    return line;
  }

  print::RecordingCanvas* recording_ = nullptr;
};

TEST_F(Vorschau, TheInvoiceOfADeliveredOperationReadsOnTheScreenAsOnPaper) {
  TL1& form = open_recorded();
  // What was delivered is chosen.
  ASSERT_EQ(ARP->selected().size(), 2u);
  const TextRuns shown = preview(form);
  EXPECT_EQ(report_test::reading_difference(shown, print(form)), "");
  EXPECT_EQ(line_of(shown, "Verpackung/Versand"),
            (std::vector<std::string>{"Verpackung/Versand", "(19% USt)", "3,41 Euro"}));
}

// Before a position is chosen the invoice holds only shipping and
// packaging: they carry the operation's rate, as they will on paper once a
// position is chosen, and no caption stands without its line.
TEST_F(Vorschau, ShippingBeforeAnyPositionIsChosenReadsAsItWillBePrinted) {
  TL1& form = open_recorded();
  ARP->ListBox1.clearSelection();
  const TextRuns nothing = preview(form);
  EXPECT_EQ(line_of(nothing, "Netto"), std::vector<std::string>{});
  ARP->ListBox1.selectAll();
  const TextRuns all = preview(form);
  const TextRuns printed = print(form);
  EXPECT_EQ(report_test::reading_difference(all, printed), "");
  EXPECT_EQ(line_of(nothing, "Verpackung/Versand"), line_of(printed, "Verpackung/Versand"));
  EXPECT_EQ(line_of(nothing, "Umsatzsteuer"), (std::vector<std::string>{"Umsatzsteuer", "(19%)", "0,65 Euro"}));
}

}  // namespace
}  // namespace sales_test
