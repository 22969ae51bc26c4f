// The article picker: how typed and scanned numbers split into master and
// variants, where the article tables stand after a search, and where
// "Übernehmen" writes by the caller's active control.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/PickerCaller.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::shared_company;
using mainwindow::split_artikelnummer;

// The split works from the right: the last number is v2, the one before it v1, and whatever is
// left is the master. So "A-1-2-3" gives 3, then 2, and keeps "A-1" whole, while "100-5" has a
// single number after the master, which goes to v2 and leaves v1 at 0.
TEST(ArticleNumberSplit, FromTheRight) {
  struct row {
    const char* typed;
    bool digits_only;
    const char* master;
    int v1, v2;
    const char* artikelnummer;
  };
  // Dash, blank and slash separate alike in typed text, and letters of the master come back in
  // upper case. A part that is no number counts as 0, as the X in "100-X-5", and an empty master
  // becomes "0". The rows with digits_only set carry the stored form with asterisks.
  const row rows[] = {
      {"100-2-5", false, "100", 2, 5, "100*0002*0005"},
      {"100-5", false, "100", 0, 5, "100*0000*0005"},
      {"100", false, "100", 0, 0, "100*0000*0000"},
      {"A-1-2-3", false, "A-1", 2, 3, "A-1*0002*0003"},
      {"a-1 2/3", false, "A-1", 2, 3, "A-1*0002*0003"},
      {"100-12345-7", false, "100", 12345, 7, "100*12345*0007"},
      {"-5", false, "0", 0, 5, "0*0000*0005"},
      {"100-X-5", false, "100", 0, 5, "100*0000*0005"},
      {"100--", false, "100", 0, 0, "100*0000*0000"},
      {"100*0002*0005", true, "100", 2, 5, "100*0002*0005"},
      {"AB1*0002*0005", true, "AB1", 2, 5, "AB1*0002*0005"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.typed);
    const auto teile = split_artikelnummer(r.typed, r.digits_only);
    EXPECT_EQ(teile.master, r.master);
    EXPECT_EQ(teile.v1, r.v1);
    EXPECT_EQ(teile.v2, r.v2);
    // Joining the parts again fills each variant to four digits but cuts nothing, so 2 becomes
    // 0002 and 12345 keeps its five digits.
    EXPECT_EQ(makeartikelnummer(teile.master, teile.v1, teile.v2), r.artikelnummer);
  }
}

class caller_form : public TForm, public mainwindow::picker_caller {
 public:
  target active = target::other;
  target active_target() const override { return active; }
};

class ArticlePicker : public shared_company<ArticlePicker, ui::test::FormTest> {
 public:
  // The rows are shared by the tests of this suite, so a test has to take back what it writes to
  // the tables.
  static void seed(TC1& c1) {
    for (auto [nr, matchcode] : {std::pair{"100", "SCHRAUBE"}, std::pair{"200", "MUELLERS"},
                                 std::pair{"A-1", "ANKER"}}) {
      c1.AST.Append();
      c1.AST.FieldByName("Artikelnummer").SetAsString(nr);
      c1.AST.FieldByName("Matchcode").SetAsString(matchcode);
      c1.AST.Post();
    }
    // Article 200 gets no variants at all, and A-1 only variant 2, so a search for A-1 has to land
    // on 2 and not on 0.
    for (auto [master, v1] : {std::pair{"100", 0}, std::pair{"100", 2}, std::pair{"A-1", 2}}) {
      c1.AV1.Append();
      c1.AV1.FieldByName("Artikelnummer").SetAsString(master);
      c1.AV1.FieldByName("Nummer").SetAsInteger(v1);
      c1.AV1.Post();
    }
    struct v2 {
      const char* master;
      int v1, nr;
    };
    // Number 5 exists under both first variants of 100. Only a search that respects v1 can tell
    // "100-5" from "100-2-5".
    for (const v2& v : {v2{"100", 0, 0}, v2{"100", 0, 5}, v2{"100", 2, 1}, v2{"100", 2, 5}, v2{"A-1", 2, 3}}) {
      c1.AV2.Append();
      c1.AV2.FieldByName("Artikelnummer").SetAsString(v.master);
      c1.AV2.FieldByName("Var1Nummer").SetAsInteger(v.v1);
      c1.AV2.FieldByName("Nummer").SetAsInteger(v.nr);
      c1.AV2.Post();
    }
    rules::testing::add_stock(c1, "100*0002*0005", 3);
    // Edit works on the row the table stands on, so the barcode must be set right after add_stock,
    // while AEI is on 100*0002*0005.
    c1.AEI.Edit();
    c1.AEI.FieldByName("Barcode").SetAsString("4006381333931");
    c1.AEI.Post();
    rules::testing::add_operation(c1, 1);
  }

 protected:
  void SetUp() override {
    // The data module comes before the form and goes after it, because typing in the form moves
    // the module's tables.
    module_ = std::make_unique<TB1>();
    module_->B1Create();
    form_ = CreateForm<TE1>();
    // The tag holds the caller's address, through which the picker can ask for the active control
    // when "Übernehmen" is pressed. A test may therefore change caller_.active after the form is
    // shown.
    form_->SetTag(reinterpret_cast<std::intptr_t>(&caller_));
    form_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    form_.reset();
    module_.reset();
  }

  void mode(QToolButton& button) { ui::test::click(button); }
  // Joins the positions of the three article tables into one string, master|v1|v2, so that one
  // comparison covers them all; "100|2|5" is article 100 with variants 2 and 5.
  std::string standing() const {
    return B1->AST.FieldByName("Artikelnummer").AsString() + "|" +
           std::to_string(B1->AV1.FieldByName("Nummer").AsInteger()) + "|" +
           std::to_string(B1->AV2.FieldByName("Nummer").AsInteger());
  }

  std::unique_ptr<TB1> module_;
  std::unique_ptr<TE1> form_;
  caller_form caller_;
};

TEST_F(ArticlePicker, NumericSearchPositionsMasterAndVariants) {
  // A bare "100" settles on the variants 0 and 0. "A-" is only the start of a number: it finds
  // A-1, and the variant tables follow to its only rows, 2 and 3.
  const std::pair<const char*, const char*> rows[] = {
      {"100-2-5", "100|2|5"}, {"100-5", "100|0|5"}, {"100", "100|0|0"}, {"A-1-2-3", "A-1|2|3"}, {"A-", "A-1|2|3"},
  };
  for (auto [typed, expected] : rows) {
    SCOPED_TRACE(typed);
    // Typing adds to the text already there, so the field is emptied before each row.
    form_->Edit1.clear();
    ui::test::type_text(form_->Edit1, typed);
    EXPECT_EQ(standing(), expected);
  }
}

TEST_F(ArticlePicker, AlphabeticSearchFoldsUmlauts) {
  mode(form_->Alphabetisch);
  EXPECT_EQ(B1->AST.IndexName(), "ART_ALPHA");
  // Typed as a whole: the key simulation knows no umlaut keys.
  form_->Edit1.setText("mü");
  // The umlaut is folded to UE before the search, so "mü" finds the matchcode MUELLERS of article
  // 200.
  EXPECT_EQ(B1->AST.FieldByName("Artikelnummer").AsString(), "200");
  mode(form_->Numerisch);
  EXPECT_EQ(B1->AST.IndexName(), "idxPrimaryKey");
  EXPECT_TRUE(form_->Edit1.text().isEmpty());
}

TEST_F(ArticlePicker, FoundBarcodeEmptiesAndFocusesTheSearchField) {
  mode(form_->Barcode);
  ui::test::type_text(form_->Edit1, "4006381333931");
  // The barcode belongs to a full article number, so all three tables have to move and not just
  // the master.
  EXPECT_EQ(standing(), "100|2|5");
  EXPECT_TRUE(form_->Edit1.text().isEmpty());
  EXPECT_TRUE(form_->Edit1.hasFocus());
  // An unknown code moves nothing and leaves the text for correction.
  ui::test::type_text(form_->Edit1, "999");
  EXPECT_EQ(form_->Edit1.text(), "999");
  EXPECT_EQ(standing(), "100|2|5");
}

TEST_F(ArticlePicker, UebernehmenWritesTheSalesPositionsArticle) {
  ui::test::type_text(form_->Edit1, "100-2-5");
  caller_.active = caller_form::target::sales_article;
  ASSERT_TRUE(B1->VKPOS.IsEmpty());
  ui::test::click(form_->BitBtn1);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  // The new position is only begun, not stored; posting it is left to the caller.
  EXPECT_EQ(B1->VKPOS.State(), dsInsert);
  EXPECT_EQ(B1->VKPOS.FieldByName("Artikel").AsString(), "100*0002*0005");
  EXPECT_EQ(B1->AEI.FieldByName("Artikelnummer").AsString(), "100*0002*0005");
  // Drops the unposted row, so that the shared company's position table stays as empty as this
  // test expects to find it.
  B1->VKPOS.Cancel();
}

// Enter in the search field is "Übernehmen".
TEST_F(ArticlePicker, UebernehmenForAnotherControlWritesNothing) {
  ui::test::type_text(form_->Edit1, "100");
  caller_.active = caller_form::target::other;
  ui::test::press_key(form_->Edit1, Qt::Key_Return);
  EXPECT_EQ(form_->ModalResult(), mrOk);
  // Browse state on both position tables shows that no row was begun, although the picker still
  // closed with OK.
  EXPECT_EQ(B1->VKPOS.State(), dsBrowse);
  EXPECT_EQ(B1->EKPOS.State(), dsBrowse);
}

TEST_F(ArticlePicker, GridsShareTheWidth) {
  form_->resize(800, 400);
  ui::test::settle();
  // At 800 pixels the tenths give 320 and 240, and the third grid takes the remaining 240, so
  // rounding leaves no gap.
  EXPECT_EQ(form_->DBGrid1.width(), static_cast<int>(800 / 10.0 * 4));
  EXPECT_EQ(form_->DBGrid2.width(), static_cast<int>(800 / 10.0 * 3));
  EXPECT_EQ(form_->DBGrid1.x() + form_->DBGrid1.width() + form_->DBGrid2.width() + form_->DBGrid3.width(), 800);
  const int client = form_->DBGrid1.View().viewport()->width();
  // Column shares are taken from the viewport, the area inside the grid's frame, and cut to whole
  // pixels.
  EXPECT_EQ(form_->DBGrid1.Columns().at(0).Width, static_cast<int>(client / 23.0 * 5));
  EXPECT_EQ(form_->BitBtn1.x() + form_->BitBtn1.width(), 800 - 6);
  ui::test::type_text(form_->Edit1, "100-2-5");
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(*form_, (folder / "TE1_Artikel.png").string()));
  form_->resize(300, 400);
  ui::test::settle();
  // In a narrow window the button no longer keeps to the right edge but stops 6 pixels beside
  // Panel2 instead of sliding over it.
  EXPECT_EQ(form_->BitBtn1.x(), form_->Panel2.x() + form_->Panel2.width() + 6);
}

}  // namespace
