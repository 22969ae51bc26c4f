// The article picker opened from the sales grid's article field: a
// temporary article declined, Escape and the close box leave the position
// as it stood; accepted, the position gets its temporary article.

#include <filesystem>
#include <string>
#include <vector>

#include <QTest>

#include "app/mainwindow/E1_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/SalesRows.h"

namespace {

constexpr const char* unknown_article_question =
    "Die angegebene Artikelnummer ist in der Datenbank nicht vorhanden. Wollen Sie einen temporären Artikel "
    "anlegen?";

// The order matters: the accepting test reads the stored values by index, 0 for the article, 1 for
// the quantity and 3 for the description.
constexpr const char* position_fields[] = {"Artikel", "Anzahl", "Einheit", "Bezeichnung",
                                           "LPreis",  "EPreis", "Rabatt",  "Steuer"};

class A1ArticlePicker : public mainwindow::testing::main_window_test<A1ArticlePicker> {
 public:
  // Creates one operation with one position whose fields hold recognisable values, so that a field
  // overwritten or emptied by the picker shows up in a comparison of all eight.
  static void seed(TC1& c1) {
    // A master without any stock record: every article of it is unknown.
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("300");
    c1.AST.Post();
    rules::testing::add_operation(c1, 1);
    const int index = rules::testing::add_position(c1, 1, 1, "", "4711*0000*0000", 2, 10);
    // Edit works on the current record, so the new position is looked up by operation and index
    // first.
    ASSERT_TRUE(c1.VKPOS.FindKey({TVariant(1), TVariant(index)}));
    c1.VKPOS.Edit();
    c1.VKPOS.FieldByName("Einheit").SetAsString("Stk");
    c1.VKPOS.FieldByName("LPreis").SetAsFloat(11.9);
    c1.VKPOS.FieldByName("Rabatt").SetAsFloat(0.05);
    c1.VKPOS.FieldByName("Steuer").SetAsInteger(2);
    c1.VKPOS.Post();
  }

 protected:
  // Reads the window's own table, including values typed but not yet posted.
  std::vector<std::string> position() const {
    std::vector<std::string> values;
    for (const char* field : position_fields) values.push_back(module_->VKPOS.FieldByName(field).AsString());
    return values;
  }
  // Reads the same fields through the company's table after a refresh, so it yields what was
  // really posted. Going to the first record is enough because the seed creates a single position.
  std::vector<std::string> stored_position() const {
    TC1& c1 = company_->c1();
    c1.VKPOS.Refresh();
    c1.VKPOS.First();
    std::vector<std::string> values;
    for (const char* field : position_fields) values.push_back(c1.VKPOS.FieldByName(field).AsString());
    return values;
  }
  // A double click in the article field opens the picker; pick runs inside
  // its modal loop, and the article question, when answer is given, comes
  // within it.
  void open_picker(ui::DialogScript& script, std::function<void(TE1&)> pick, TModalResult answer = mrNone) {
    script.form("E1", [pick](TForm& form) { pick(static_cast<TE1&>(form)); });
    if (answer != mrNone) script.answer(unknown_article_question, answer);
    ui::test::focus(window_->VKArtikel);
    QTest::mouseDClick(&window_->VKArtikel, Qt::LeftButton, {}, window_->VKArtikel.rect().center());
    ui::test::settle();
  }
};

// Runs once on a position merely shown and once on one in edit state, since declining must
// preserve the unposted input as well as the stored record.
TEST_F(A1ArticlePicker, DecliningTheTemporaryArticleLeavesThePositionAsItStood) {
  show_operation(1);
  const std::vector<std::string> stored = stored_position();
  struct row {
    const char* how;
    bool editing;  // the user had typed a quantity before picking
  };
  for (const row& r : {row{"shown position", false}, row{"position being edited", true}}) {
    SCOPED_TRACE(r.how);
    if (r.editing) {
      module_->VKPOS.Edit();
      // Changes the seeded quantity 2 to 5 without posting, so the shown and the stored position
      // now differ.
      module_->VKPOS.FieldByName("Anzahl").SetAsFloat(5);
    }
    const std::vector<std::string> before = position();
    const TDataSetState state = module_->VKPOS.State();
    ui::DialogScript script;
    bool still_open = false;
    open_picker(script, [&](TE1& picker) {
      ui::test::type_text(picker.Edit1, "300");
      ui::test::click(picker.BitBtn1);
      // Must be read before Escape is pressed, because Escape itself gives the picker a result.
      still_open = picker.ModalResult() == mrNone;
      // The key goes to the control that has the focus after the question, or to the picker itself
      // if none has.
      ui::test::press_key(picker.focusWidget() ? *picker.focusWidget() : picker, Qt::Key_Escape);
    }, mrNo);
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(still_open) << "a declined article takes nothing and leaves the picker open";
    EXPECT_EQ(module_->VKPOS.State(), state);
    EXPECT_EQ(position(), before);
    // Discards the typed 5, so that the comparison with the stored values finds the position
    // unchanged and no edit stays pending.
    if (module_->VKPOS.State() == dsEdit) module_->VKPOS.Cancel();
    EXPECT_EQ(stored_position(), stored);
  }
}

TEST_F(A1ArticlePicker, EscapeAndTheCloseBoxTakeNothing) {
  show_operation(1);
  const std::vector<std::string> stored = stored_position();
  // Both ways of leaving have to end in mrCancel, even though an article number has already been
  // typed.
  const std::function<void(TE1&)> leave[] = {
      [](TE1& picker) { ui::test::press_key(picker.Edit1, Qt::Key_Escape); },
      [](TE1& picker) { picker.close(); },
  };
  for (const auto& how : leave) {
    ui::DialogScript script;
    TModalResult result = mrNone;
    open_picker(script, [&](TE1& picker) {
      ui::test::type_text(picker.Edit1, "300");
      how(picker);
      // Copied while the picker is still open, because the checks follow after open_picker has
      // returned.
      result = picker.ModalResult();
    });
    EXPECT_TRUE(script.done());
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(module_->VKPOS.State(), dsBrowse);
    EXPECT_EQ(stored_position(), stored);
  }
}

// The counterpart to declining: the same input and click, but the question is answered with yes,
// which closes the picker with mrOk and stores the position without a further step by the test.
TEST_F(A1ArticlePicker, AcceptingGivesThePositionATemporaryArticle) {
  show_operation(1);
  ui::DialogScript script;
  TModalResult result = mrNone;
  open_picker(script, [&](TE1& picker) {
    ui::test::type_text(picker.Edit1, "300");
    ui::test::click(picker.BitBtn1);
    result = picker.ModalResult();
  }, mrYes);
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(result, mrOk);
  const std::vector<std::string> stored = stored_position();
  // Only the prefix is compared; the rest of the temporary number is left open.
  EXPECT_EQ(stored[0].substr(0, 2), "0*") << stored[0];
  EXPECT_EQ(stored[3], "unbekannt");
  // The quantity was seeded as 2, so this also shows that taking the article sets it to 1.
  EXPECT_EQ(stored[1], "1");
}

// The pickers as the sales page opens them, grabbed at that size: the
// layout check of the grab finds cut column headers and controls over
// each other.
TEST_F(A1ArticlePicker, PickersOpenAtASizeWhereNothingIsCutOrCovered) {
  show_operation(1);
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  {
    ui::DialogScript script;
    open_picker(script, [&](TE1& picker) {
      EXPECT_TRUE(ui::test::save_png(picker, (folder / "TE1_geoeffnet.png").string()));
      // Cancelling closes the picker without taking an article, so the next picker opens over an
      // unchanged position.
      picker.SetModalResult(mrCancel);
    });
    EXPECT_TRUE(script.done());
  }
  ui::DialogScript script;
  // Scripted before the click on the customer list, for the same reason as in open_picker: the
  // form is handled while the click is still running.
  script.form("F1", [&](TForm& picker) {
    EXPECT_TRUE(ui::test::save_png(picker, (folder / "TF1_geoeffnet.png").string()));
    picker.SetModalResult(mrCancel);
  });
  ui::test::click(window_->Kundenliste);
  EXPECT_TRUE(script.done());
}

}  // namespace
