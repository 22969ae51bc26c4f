// Variant records and their stock records, and the small lookups of
// suppliers, countries and parties.

#include <set>
#include <string>
#include <vector>

#include "app/data/ListPort.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace rules_test;

// The row is posted before the call returns, so fields has to name every key field the table
// needs.
void add_row(TVDRTable& table, const std::vector<std::pair<const char*, TVariant>>& fields) {
  table.Append();
  for (const auto& [name, value] : fields) table.FieldByName(name).SetAsVariant(value);
  table.Post();
}

void add_v1(TC1& c1, const char* master, int nr) {
  add_row(c1.AV1, {{"Artikelnummer", TVariant(master)}, {"Nummer", TVariant(nr)}, {"Name", TVariant("rot")}});
}

// A second-level variant belongs to one first-level variant, so its key is master, Var1Nummer and
// Nummer.
void add_v2(TC1& c1, const char* master, int v1, int nr) {
  add_row(c1.AV2, {{"Artikelnummer", TVariant(master)},
                       {"Var1Nummer", TVariant(v1)},
                       {"Nummer", TVariant(nr)},
                       {"Name", TVariant("XL")}});
}

// Walks the whole stock table and leaves its cursor at the end, so callers that need a record must
// look it up afterwards. The set makes the comparison independent of the table's order.
std::set<std::string> stock_keys(TC1& c1, const std::string& master) {
  std::set<std::string> keys;
  for (c1.AEI.First(); !c1.AEI.Eof(); c1.AEI.Next())
    if (c1.AEI.FieldByName("Artikelstamm").AsString() == master) keys.insert(c1.AEI.FieldByName("Artikelnummer").AsString());
  return keys;
}

// A list without a window: it has no current item and measures text as one unit per byte. The test
// fills items_ and reads back what was written there and which lines were selected.
class fake_list : public data::list_port {
 public:
  TStrings& items() override { return items_; }
  int item_index() const override { return -1; }
  void set_item_index(int) override {}
  std::string text() const override { return ""; }
  void set_text(const std::string&) override {}
  int text_width(const std::string& text) const override { return static_cast<int>(text.size()); }
  void set_selected(int index, bool selected) override {
    // A log of selections in call order; clearing a selection is not recorded.
    if (selected) selected_.push_back(index);
  }

  TStringList items_;
  std::vector<int> selected_;
};

class Variants : public company_suite<Variants> {
 public:
  // Nothing is seeded, because each test adds its own rows under its own master or number.
  static void seed(TC1&) {}
};

TEST_F(Variants, NewMasterGetsDefaultVariantsAndOneStockRecord) {
  // N1 has no variants yet, so a default with number 0 is created on both levels, and the stock
  // key becomes N1*0000*0000.
  c1().ArtikelAktualisiere("N1");
  ASSERT_TRUE(c1().AV1.FindKey({TVariant("N1"), TVariant(0)}));
  EXPECT_EQ(c1().AV1.FieldByName("Name").AsString(), "ohne Namen");
  ASSERT_TRUE(c1().AV2.FindKey({TVariant("N1"), TVariant(0), TVariant(0)}));
  EXPECT_EQ(c1().AV2.FieldByName("Name").AsString(), "ohne Namen");
  EXPECT_EQ(stock_keys(c1(), "N1"), (std::set<std::string>{"N1*0000*0000"}));
  ASSERT_TRUE(c1().AEI.FindKey({TVariant("N1"), TVariant("N1*0000*0000")}));
  for (const char* flag : {"ELiefer", "EBestell", "ERech", "Preisliste", "Lagerartikel"})
    EXPECT_TRUE(c1().AEI.FieldByName(flag).AsBoolean()) << flag;
  // Checked apart from the value, so that a field left unset cannot pass as 0.
  EXPECT_FALSE(c1().AEI.FieldByName("Bestand").IsNull());
  EXPECT_EQ(c1().AEI.FieldByName("Bestand").AsFloat(), 0);

  // Running again changes nothing.
  c1().ArtikelAktualisiere("N1");
  EXPECT_EQ(stock_keys(c1(), "N1"), (std::set<std::string>{"N1*0000*0000"}));
}

TEST_F(Variants, StockRecordsFollowTheVariants) {
  // Two first-level variants with one second-level variant each call for exactly two stock
  // records. The two added by hand fit neither and have to disappear.
  add_v1(c1(), "M1", 1);
  add_v1(c1(), "M1", 2);
  add_v2(c1(), "M1", 1, 1);
  add_v2(c1(), "M1", 2, 1);
  rules::testing::add_stock(c1(), "M1*0002*0009", 3);  // no such second-level variant
  rules::testing::add_stock(c1(), "M1*00x1*0001", 3);  // not a variant number
  c1().ArtikelAktualisiere("M1");
  EXPECT_EQ(stock_keys(c1(), "M1"), (std::set<std::string>{"M1*0001*0001", "M1*0002*0001"}));

  ASSERT_TRUE(c1().AV1.FindKey({TVariant("M1"), TVariant(2)}));
  // Deletes the record FindKey has just found. The test removes the first level alone, and that
  // must be enough for the stock record of M1*0002*0001 to go.
  c1().AV1.Delete();
  c1().ArtikelAktualisiere("M1");
  EXPECT_EQ(stock_keys(c1(), "M1"), (std::set<std::string>{"M1*0001*0001"}));
}

TEST_F(Variants, WideVariantNumbersKeepTheirDigits) {
  // Variant numbers are padded to four digits, as 7 becomes 0007. A longer one is written in full,
  // since cutting it would let 12345 share a key with another variant.
  add_v1(c1(), "W1", 12345);
  add_v2(c1(), "W1", 12345, 7);
  c1().ArtikelAktualisiere("W1");
  EXPECT_EQ(stock_keys(c1(), "W1"), (std::set<std::string>{"W1*12345*0007"}));
}

TEST_F(Variants, EmptyMasterChangesNothing) {
  const int before = static_cast<int>(c1().AV1.RecordCount());
  c1().ArtikelAktualisiere("");
  EXPECT_EQ(c1().AV1.RecordCount(), before);
}

TEST_F(Variants, SuppliersOfAnArticleInSupplierOrder) {
  // Added in the order 40, 7, 9 and expected as 7, 40. Numeric order differs here both from the
  // order of entry and from text order, which would put 40 first.
  for (const auto& [nr, artikel] : {std::pair{40, "S1*0000*0000"}, {7, "S1*0000*0000"}, {9, "S2*0000*0000"}})
    add_row(c1().EKLIEFER, {{"Nr", TVariant(nr)}, {"Artikel", TVariant(artikel)}});
  TStringList list;
  // An entry from before, which the call has to clear away.
  list.Add("alt");
  c1().makelieferantenliste("S1*0000*0000", list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), "7");
  EXPECT_EQ(list.Get(1), "40");
  // The lookup must leave the table on this index, whatever order it used in between.
  EXPECT_EQ(c1().EKLIEFER.IndexFieldNames(), "Nr;Artikel");
  // An empty article finds no supplier but still empties the list.
  c1().makelieferantenliste("", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Variants, CountryNames) {
  add_row(c1().IL, {{"KFZ", TVariant("DK")}, {"Land", TVariant("Dänemark")}});
  EXPECT_EQ(c1().getlandname("DK"), "Dänemark");
  EXPECT_EQ(c1().getlandname("XX"), "");
  // Quotes in the code are compared as plain text, so this matches no country instead of the first
  // one.
  EXPECT_EQ(c1().getlandname("' OR ''='"), "");
}

TEST_F(Variants, PartyNumbersInAListBecomeReadableLines) {
  party(c1(), 501, 1, "Holz GmbH", "Werk 2");
  add_row(c1().KADR, {{"Nr", TVariant(501)},
                          {"Art", TVariant(0)},
                          {"Strasse", TVariant("Hauptstr. 1")},
                          {"IntPlz", TVariant("12345")},
                          {"Ort", TVariant("Berlin")}});
  // One line of each kind: a known party number, an unknown number, and text that is no number.
  // The last two must stay as they are.
  fake_list list;
  for (const char* line : {"501", "999", "Holz"}) list.items_.Add(line);
  c1().addkundendata(list);
  EXPECT_EQ(list.items_.Get(0), "501  Holz GmbH, Werk 2, 12345  Berlin, Hauptstr. 1");
  EXPECT_EQ(list.items_.Get(1), "999");
  EXPECT_EQ(list.items_.Get(2), "Holz");
  // The line that was replaced is also selected; the untouched ones are not.
  EXPECT_EQ(list.selected_, (std::vector<int>{0}));
}

}  // namespace
