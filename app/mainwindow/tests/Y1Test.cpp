// The serial-number search over one company: one row per article carrying
// the number, the document numbers with their kind's offset, the typed
// text as data.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Y1_.h"
#include "platform/rtl/Format.h"
#include "platform/ui/UiTest.h"

namespace {

using data::testing::shared_company;

// Appends one serial-number record. All nine document fields are set to 0 first, so that every one
// has a value, and then VK and ER get theirs.
void recorded(TC1& c1, const char* artikel, const char* snr, int vk, int er) {
  c1.NRN.Append();
  c1.NRN.FieldByName("Artikel").SetAsString(artikel);
  c1.NRN.FieldByName("SNR").SetAsString(snr);
  for (const char* field : {"EK", "PL", "UM", "VK", "LV", "LS", "LP", "VR", "ER"})
    c1.NRN.FieldByName(field).SetAsInteger(0);
  c1.NRN.FieldByName("VK").SetAsInteger(vk);
  c1.NRN.FieldByName("ER").SetAsInteger(er);
  c1.NRN.Post();
}

class Y1Search : public shared_company<Y1Search, ui::test::FormTest> {
 public:
  // SN-1 stands in two articles and SN-2 in one. The last number contains double quotes and reads
  // like a condition, for the test of quoted input.
  static void seed(TC1& c1) {
    // Sales operations numbered from 1000 on.
    c1.seteinstellung(75, 0, "O1000E", "");
    recorded(c1, "A1*0001*0000", "SN-1", 5, 7);
    recorded(c1, "B1*0001*0000", "SN-1", 0, 0);
    recorded(c1, "A1*0001*0000", "SN-2", 3, 0);
    recorded(c1, "A1*0001*0000", "x\" OR \"1\"=\"1", 9, 0);
  }

 protected:
  void SetUp() override {
    form_ = CreateForm<TY1>();
    form_->Show();
    ui::test::settle();
  }
  void search(const std::string& typed) {
    form_->Edit1.setText(QString::fromStdString(typed));
    ui::test::click(form_->Suche);
  }
  // Row 0 of the grid holds the headings, so results start at row 1.
  std::vector<std::string> row(int r) const {
    std::vector<std::string> cells;
    for (int c = 0; c < TY1::columns; ++c) cells.push_back(form_->StringGrid1.Cells(c, r));
    return cells;
  }
  std::unique_ptr<TY1> form_;
};

// A document number is shown with its offset added, even when it is 0: VK 5 becomes 1005 for A1,
// and VK 0 becomes 1000 for B1. ER has no offset and appears as the plain 7 or 0 in column 4.
TEST_F(Y1Search, ANumberInTwoArticlesGivesTwoRowsWithOffsets) {
  const int sales = C1->getOffset(75);
  ASSERT_EQ(sales, 1000);
  const std::string ek = IntToStr(C1->getOffset(80)), pl = IntToStr(C1->getOffset(85)),
                    lv = IntToStr(C1->getOffset(82)), ls = IntToStr(C1->getOffset(83)),
                    lp = IntToStr(C1->getOffset(81));
  search("SN-1");
  // Two results plus the row of headings.
  ASSERT_EQ(form_->StringGrid1.RowCount(), 3);
  EXPECT_EQ(row(1), (std::vector<std::string>{"A1*0001*0000", C1->getartikelbezeichnung("A1*0001*0000"), ek, pl,
                                              "7", "0", IntToStr(5 + sales), lv, ls, lp, "0"}));
  EXPECT_EQ(row(2), (std::vector<std::string>{"B1*0001*0000", C1->getartikelbezeichnung("B1*0001*0000"), ek, pl,
                                              "0", "0", IntToStr(sales), lv, ls, lp, "0"}));
  EXPECT_EQ(form_->StringGrid1.Cells(6, 0), "Verkauf");
  EXPECT_EQ(form_->StringGrid1.Cells(4, 0), "Retoure (V)");
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(*form_, std::string(ZR_ARTEFACTS) + "/Y1.png"));
}

TEST_F(Y1Search, NothingFoundLeavesOneEmptyRowAndAnEmptyFieldLeavesTheGrid) {
  search("SN-2");
  ASSERT_EQ(form_->StringGrid1.RowCount(), 2);
  EXPECT_EQ(form_->StringGrid1.Cells(0, 1), "A1*0001*0000");
  // An empty field starts no search, so the row found before must still be there.
  search("");
  EXPECT_EQ(form_->StringGrid1.Cells(0, 1), "A1*0001*0000");
  // The comparison is case-sensitive: "sn-2" does not find "SN-2". The grid then keeps one data
  // row, with all its cells blank.
  search("sn-2");
  ASSERT_EQ(form_->StringGrid1.RowCount(), 2);
  EXPECT_EQ(row(1), std::vector<std::string>(TY1::columns, ""));
}

TEST_F(Y1Search, QuotesInTheTypedNumberAreData) {
  // The first text is stored as a number and must find just its own record, VK 9 shown as 1009.
  // The second, with single quotes, is not stored and must find nothing. If either were read as a
  // condition, other records would match as well.
  for (const char* typed : {"x\" OR \"1\"=\"1", "x' OR '1'='1"}) {
    SCOPED_TRACE(typed);
    search(typed);
    // Only the stored number contains a double quote, so that character decides which result is
    // expected.
    const bool stored = std::string(typed).find('"') != std::string::npos;
    ASSERT_EQ(form_->StringGrid1.RowCount(), 2);
    EXPECT_EQ(form_->StringGrid1.Cells(6, 1), stored ? IntToStr(9 + C1->getOffset(75)) : "");
  }
}

}  // namespace
