// The purge dialog on the fixture's clock: which cut each age gives, when
// the start date of kept data moves, and that a start date that is no date
// or a failure inside the purge leaves setting 38 and every operation as
// they were.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/session/Sitzungsmodule.h"
#include "app/settings/A33_.h"
#include "app/settings/Formulare.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::fixture_now;

// Asks the table VK through a query of its own, so the tests compare stored rows rather than the
// state of the table component that wrote them. Being a set, the result has no order and would not
// show a number stored twice.
std::set<int> operations() {
  std::set<int> numbers;
  const auto query = data::company_query("SELECT Nr FROM VK");
  for (query->Open(); !query->Eof(); query->Next()) numbers.insert(query->Fields()[0].AsInteger());
  return numbers;
}

// The fixture's day is 2 March 2026, so the four operations of SetUp lie 416, 72, 1 and 0 days
// back. A cut of 183 or 91 days therefore removes only number 1, and a cut of 0 days removes 1, 2
// and 3.
class PurgeDialog : public ui::test::FormTest {
 protected:
  void SetUp() override {
    // Operations that were never ordered are complete at their date.
    for (const auto& [nr, datum] : {std::pair{1, EncodeDate(2025, 1, 10)}, std::pair{2, EncodeDate(2025, 12, 20)},
                                    std::pair{3, EncodeDate(2026, 3, 1)}, std::pair{4, EncodeDate(2026, 3, 2)}}) {
      c1().VK.Append();
      c1().VK.FieldByName("Nr").SetAsInteger(nr);
      c1().VK.FieldByName("Datum").SetAsDateTime(datum);
      c1().VK.Post();
    }
  }
  TC1& c1() { return company_.c1(); }
  // The old row goes first, so an empty text leaves setting 38 without a row instead of storing an
  // empty value.
  void start(const std::string& text) {
    data::testing::run_sql("DELETE FROM einstellungen WHERE art=38");
    if (!text.empty()) c1().seteinstellung(38, 0, text, "Installationsdatum");
  }
  std::string start() { return c1().geteinstellungstr(38, 0, 0); }
  // Clicks the button without showing the dialog. The result must be mrOk even in the tests where
  // the purge is refused or fails, so success has to be read from setting 38, the operations and
  // the messages.
  void run(int item) {
    TA33 dialog;
    dialog.RadioGroup1.SetItemIndex(item);
    dialog.BitBtn1.click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
  }

  data::testing::company_fixture company_;
};

TEST_F(PurgeDialog, CutDates) {
  const TDateTime now = fixture_now();
  // Days back for each item of the radio group. The loop runs to kAlterStufen, so a new step needs
  // an entry here too.
  const int days[] = {91, 183, 274, 365, 548, 731, 0};
  for (int item = 0; item < settings::kAlterStufen; ++item)
    EXPECT_EQ(settings::schnittdatum(item, now), now - days[item]) << item;
  TA33 dialog;
  EXPECT_EQ(dialog.RadioGroup1.ItemIndex(), 1);
  EXPECT_EQ(dialog.Caption(), "Vorgänge entfernen");
}

// A new company keeps its data from the day of its set-up: the purge runs
// at once and moves that start back to its cut.
TEST_F(PurgeDialog, ANewCompanyPurgesFromTheDayOfItsSetUp) {
  // Relies on the fixture having stored its own day as the start date.
  EXPECT_EQ(start(), DateToStr(fixture_now()));
  run(1);
  EXPECT_TRUE(company_.messages().empty());
  EXPECT_EQ(start(), DateToStr(fixture_now() - 183));
  EXPECT_EQ(operations(), (std::set<int>{2, 3, 4}));
}

TEST_F(PurgeDialog, AnOldStartDateStaysAndTheOldOperationGoes) {
  start("01.01.2020");
  run(1);
  EXPECT_EQ(start(), "01.01.2020");
  EXPECT_EQ(operations(), (std::set<int>{2, 3, 4}));
  EXPECT_TRUE(company_.messages().empty());
}

TEST_F(PurgeDialog, AStartAfterTheCutMovesToTheCut) {
  start(DateToStr(fixture_now() - 2));
  run(0);
  EXPECT_EQ(start(), DateToStr(fixture_now() - 91));
  // The written-out date pins the calendar: 1 December 2025 plus 91 days is 2 March 2026.
  EXPECT_EQ(start(), "01.12.2025");
  EXPECT_EQ(operations(), (std::set<int>{2, 3, 4}));
}

TEST_F(PurgeDialog, TheLastItemCutsNow) {
  start("01.01.2020");
  run(6);
  EXPECT_EQ(operations(), (std::set<int>{4})) << "an operation of yesterday goes, one of today's date stays";
}

TEST_F(PurgeDialog, AStartThatIsNoDatePurgesNothing) {
  size_t shown = 0;
  for (const std::string text : {"", "kein Datum"}) {
    start(text);
    run(6);
    EXPECT_EQ(start(), text);
    EXPECT_EQ(operations(), (std::set<int>{1, 2, 3, 4})) << text;
    ASSERT_EQ(company_.messages().size(), ++shown) << text;
    // An empty text is looked for as two quote signs, because searching for an empty string would
    // succeed in any message.
    EXPECT_NE(company_.messages().back().find(text.empty() ? "''" : text), std::string::npos)
        << company_.messages().back();
  }
}

TEST_F(PurgeDialog, AFailureInThePurgeChangesNothing) {
  start(DateToStr(fixture_now() - 2));
  // Number 1 lies before the cut of 91 days, so the purge reaches a delete and fails there. A
  // completed purge would have moved the start from two days back to the cut, which makes the
  // unchanged start meaningful.
  c1().VK.BeforeDelete = [](TDataSet&) { throw Exception("Datenträger voll"); };
  run(0);
  // Taken off again so that later deletes on this table do not throw.
  c1().VK.BeforeDelete = nullptr;
  EXPECT_EQ(start(), DateToStr(fixture_now() - 2));
  EXPECT_EQ(operations(), (std::set<int>{1, 2, 3, 4}));
  ASSERT_EQ(company_.messages().size(), 1u);
  EXPECT_NE(company_.messages()[0].find("Datenträger voll"), std::string::npos);
}

TEST_F(PurgeDialog, TheMenuOpensItThroughTheRegistry) {
  session::registrierung_sichern registry;
  settings::formulare_registrieren();
  const auto made = mainwindow::erzeuge_formular(mainwindow::kTA33);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->fenster().Caption(), "Vorgänge entfernen");
  EXPECT_NE(dynamic_cast<TA33*>(&made->fenster()), nullptr);
}

}  // namespace
