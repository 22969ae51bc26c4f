// The panel of a series run over the narrow column of document buttons: its
// run buttons show their captions whole, broken into lines at their blanks.

#include <string>
#include <vector>

#include <QPushButton>

#include "app/data/C1_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/ui/LayoutCheck.h"

namespace {

// Passing the class to its own base as template argument lets the base reach the static seed,
// which supplies the customer marked SERIE and one operation.
class Serienpanel : public mainwindow::testing::main_window_test<Serienpanel> {
 public:
  static void seed(TC1& c1) {
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(3);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Nord");
    c1.KK.FieldByName("Frei1").SetAsString("SERIE");
    c1.KK.Post();
    rules::testing::add_operation(c1, 1);
  }

 protected:
  void TearDown() override {
    // The caption tells whether the button has to be switched back. This must precede the base
    // TearDown, while the window can still take a click.
    if (window_->VKDupl.text() == "Einzel") window_->VKDupl.click();
    main_window_test::TearDown();
  }
};

TEST_F(Serienpanel, TheRunButtonsShowTheirCaptionsWhole) {
  show_operation(1);
  TA1& w = *window_;
  w.VKSerie.click();
  ui::test::settle();
  w.Schluessel.setText("serie");
  w.Kundenliste.click();
  ui::test::settle();
  w.Anwenden.click();
  ui::test::settle();
  ASSERT_TRUE(w.Panel8.isVisible());
  const std::pair<QPushButton*, const char*> buttons[] = {
      {&w.SerieDrucken, "Drucke Rechnung (zweifach) und vermerke Lieferung"},
      {&w.SerieVersenden, "Versende Rech- nung als PDF- Anhang und drucke eine Kopie"}};
  for (const auto& [button, caption] : buttons) {
    SCOPED_TRACE(caption);
    // Line breaks are turned back into blanks before comparing. A break inside a word would leave
    // an extra blank and fail, and the count below demands at least one break.
    EXPECT_EQ(button->text().replace('\n', ' ').toStdString(), caption);
    EXPECT_GT(button->text().count('\n'), 0);
  }
  std::vector<std::string> cut;
  // The check covers the whole window, but only faults naming one of the two captions are kept.
  // Comparing with an empty list prints them on failure.
  for (const std::string& fault : ui::test::layout_faults(w))
    if (fault.find("Drucke") != std::string::npos || fault.find("Versende") != std::string::npos) cut.push_back(fault);
  EXPECT_EQ(cut, std::vector<std::string>{});
}

}  // namespace
