// The list of open correspondence notes: flagging one done selects the line
// above it, deleting the only one empties both lists, and "Aufsuchen" opens
// the customer form on that note.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/FakePorts.h"
#include "app/mainwindow/ListBoxPort.h"
#include "app/masterdata/A48_.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "engine/access/VDRQuery.h"
#include "platform/ui/UiTest.h"

namespace {

class OpenNotes : public ui::test::FormTest {
 protected:
  void SetUp() override {
    TC1& c1 = company_.c1();
    // The customers go in before their notes. "Aufsuchen" later has to find customer 1 in KK when
    // it is started from one of that customer's notes.
    for (auto [nr, name] : {std::pair{1, "Eins"}, std::pair{2, "Zwei"}}) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(nr);
      c1.KK.FieldByName("Art").SetAsInteger(1);
      c1.KK.FieldByName("Name1").SetAsString(name);
      c1.KK.Post();
    }
    // Customer 1 gets two notes, so a customer number alone doesn't tell which note is meant. The
    // tests count on this order in the lists: row 0 "Angebot", row 1 "Rückruf", row 2 "Mahnung".
    for (auto [nr, subject] : {std::pair{1, "Angebot"}, std::pair{1, "Rückruf"}, std::pair{2, "Mahnung"}}) {
      c1.KNOT.Append();
      c1.KNOT.FieldByName("KTONR").SetAsInteger(nr);
      c1.KNOT.FieldByName("GEGENSTAND").SetAsString(subject);
      c1.KNOT.FieldByName("DATUM").SetAsDateTime(data::testing::fixture_now());
      c1.KNOT.FieldByName("Erledigt").SetAsBoolean(false);
      c1.KNOT.Post();
    }
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
  }
  // The form goes before b1_, and company_, being a member, outlives both. form_ is null when a
  // test never got as far as open(), hence the check before Hide.
  void TearDown() override {
    if (form_) form_->Hide();
    form_.reset();
    b1_.reset();
  }
  // Opens the list filled as the menu fills it.
  TA48& open() {
    form_ = CreateForm<TA48>();
    // The two ports are locals of this call: they carry the lines into the list boxes before Show
    // and are gone when open() returns. The form itself stays in form_, so the returned reference
    // holds until TearDown.
    mainwindow::list_box_port left(form_->ListBox1());
    mainwindow::list_box_port right(form_->ListBox2());
    company_.c1().makeoffenensv(left, right);
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Asks the database rather than the list boxes, so a test sees whether a click really changed
  // the rows. Every subject is followed by ";": two open notes give "Angebot;Rückruf;", none gives
  // an empty string.
  static std::string open_subjects() {
    const auto query = data::company_query("SELECT gegenstand FROM knot WHERE NOT erledigt ORDER BY ktonr, zaehler");
    query->Open();
    std::string subjects;
    for (; !query->Eof(); query->Next()) subjects += query->Fields()[0].AsString() + ";";
    return subjects;
  }

  data::testing::company_fixture company_;
  data::testing::fake_main_window main_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA48> form_;
};

TEST_F(OpenNotes, DoneOnTheLastOfThreeSelectsTheSecondLine) {
  TA48& form = open();
  ASSERT_EQ(form.ListBox1().count(), 3);
  // The row is set in the right list and read back from the left one: the selection of both lists
  // must move together.
  form.ListBox2().setCurrentRow(2);
  EXPECT_EQ(form.ListBox1().currentRow(), 2);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(open_subjects(), "Angebot;Rückruf;");
  ASSERT_EQ(form.ListBox1().count(), 2);
  // Row 2 has gone, so the selection moves to 2 - 1 = 1, "Rückruf", in both lists.
  EXPECT_EQ(form.ListBox1().currentRow(), 1);
  EXPECT_EQ(form.ListBox2().currentRow(), 1);
  // The first one: the new first line.
  form.ListBox1().setCurrentRow(0);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(open_subjects(), "Rückruf;");
  // "Angebot" was row 0 and has no line above it, so the selection stays at 0, where "Rückruf" now
  // stands.
  EXPECT_EQ(form.ListBox1().currentRow(), 0);
}

TEST_F(OpenNotes, DeletingEveryNoteEmptiesBothLists) {
  TA48& form = open();
  // The loop selects nothing itself. Three clicks empty the lists only if a line is selected after
  // opening and again after each deletion.
  for (int i = 0; i < 3; ++i) {
    form.BitBtn2.click();
    ui::test::settle();
  }
  EXPECT_EQ(form.ListBox1().count(), 0);
  EXPECT_EQ(form.ListBox2().count(), 0);
  EXPECT_EQ(open_subjects(), "");
  // Without a selected line the buttons do nothing.
  form.BitBtn1.click();
  form.BitBtn3.click();
  ui::test::settle();
}

TEST_F(OpenNotes, AufsuchenOpensTheCustomerFormOnThatNote) {
  TA48& form = open();
  form.ListBox1().setCurrentRow(1);
  const std::string line = form.ListBox2().item(1)->text().toStdString();
  // The note's ZAEHLER stands behind "[" in the right list's line; stoi stops at the first
  // character that is no digit, so "[7]" would give 7.
  const int zaehler = std::stoi(line.substr(line.find('[') + 1));
  ui::DialogScript script;
  bool seen = false;
  // Scripted before the click, because the handler runs while the customer form is shown. The cast
  // to a reference throws if another kind of form appears under that name.
  script.form("KundenLieferanten", [&](TForm& shown) {
    auto& customer = dynamic_cast<TKundenLieferanten&>(shown);
    seen = true;
    EXPECT_EQ(customer.PageControl1.currentWidget(), &customer.TabSheet4);
    EXPECT_EQ(b1_->KK.FieldByName("Nr").AsInteger(), 1);
    // The subject alone would not prove the position; the counter read from the list line ties
    // KNOT to exactly the selected note.
    EXPECT_EQ(b1_->KNOT.FieldByName("ZAEHLER").AsInteger(), zaehler);
    EXPECT_EQ(b1_->KNOT.FieldByName("GEGENSTAND").AsString(), "Rückruf");
    customer.SetModalResult(mrOk);
  });
  form.BitBtn3.click();
  ui::test::settle();
  // The expectations inside the handler count for nothing if it never ran, so its run is checked
  // separately.
  EXPECT_TRUE(seen);
  script.verify();
  EXPECT_EQ(form.ListBox1().count(), 3);
  EXPECT_EQ(form.ListBox1().currentRow(), 1);
}

}  // namespace
