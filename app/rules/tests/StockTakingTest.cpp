// Stock-taking runs, demand over a period, free stock, production orders
// and the renumbering of a booking list.

#include <string>
#include <vector>

#include "app/rules/Tracking.h"
#include "app/rules/testing/SalesRows.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"

namespace {

using namespace rules_test;

void add_master(TC1& c1, const char* master) {
  c1.AST.Append();
  c1.AST.FieldByName("Artikelnummer").SetAsString(master);
  c1.AST.Post();
}

// A pn of 0 stands for a run not yet booked; getlastinventur can be told to skip such runs.
void add_run(TC1& c1, int nr, TDateTime datum, int pn) {
  c1.DINV_ST.Append();
  c1.DINV_ST.FieldByName("Nr").SetAsInteger(nr);
  c1.DINV_ST.FieldByName("Datum").SetAsDateTime(datum);
  c1.DINV_ST.FieldByName("PN").SetAsInteger(pn);
  c1.DINV_ST.Post();
}

// FloatToStr writes the decimal comma that storeInv reads back, so 2.5 goes into a line as
// \"2,5\".
std::string german(double value) { return FloatToStr(value); }

class StockTaking : public company_suite<StockTaking> {
 public:
  // Prepares one article per outcome: I1 and I2 to be counted, L1 with 4 of its 10 on order, L2
  // not kept in stock, and X9 without a master row.
  static void seed(TC1& c1) {
    for (const char* master : {"I1", "I2", "L1", "L2"}) add_master(c1, master);
    rules::testing::add_stock(c1, "I1*0000*0000", 5);
    rules::testing::add_stock(c1, "I2*0000*0000", 5);
    rules::testing::add_stock(c1, "L1*0000*0000", 10);
    rules::testing::set_stock(c1, "L1*0000*0000", "VKBestellt", 4);
    rules::testing::add_stock(c1, "L2*0000*0000", 10);
    // Stock records are keyed by master and full article number.
    ASSERT_TRUE(c1.AEI.FindKey({TVariant("L2"), TVariant("L2*0000*0000")}));
    c1.AEI.Edit();
    c1.AEI.FieldByName("Lagerartikel").SetAsBoolean(false);
    c1.AEI.Post();
    rules::testing::add_stock(c1, "X9*0000*0000", 10);  // no master
  }
};

// Must stay ahead of the other cases that add runs: it expects an empty table at first and then
// the run numbers 1 and 2.
TEST_F(StockTaking, RunsStoreCountedLinesAndSetTheStock) {
  TStringList empty;
  c1().storeInv(empty);
  EXPECT_TRUE(c1().DINV_ST.IsEmpty());

  TStringList lines;
  // A line holds article, value per piece and counted quantity, separated by semicolons.
  lines.Add("I1*0000*0000;" + german(2.5) + ";" + german(8));
  lines.Add("I2*0000*0000;" + german(3) + ";0");
  lines.Add("N9*0000*0000;" + german(1) + ";" + german(4));  // no stock record
  c1().storeInv(lines);
  ASSERT_TRUE(c1().DINV_ST.FindKey({TVariant(1)}));
  // 2.5 * 8 for I1 and 1 * 4 for N9, which counts although it has no stock record. I2 was counted
  // as 0 and adds nothing, 24 in all.
  EXPECT_DOUBLE_EQ(c1().DINV_ST.FieldByName("GWert").AsFloat(), 2.5 * 8 + 4);
  EXPECT_EQ(c1().DINV_ST.FieldByName("PN").AsInteger(), 0);
  EXPECT_EQ(c1().DINV_ST.FieldByName("Datum").AsDateTime(), Date());
  // Starts at 99 so that the 0 expected below proves the function wrote to it.
  TDateTime datum = 99;
  EXPECT_EQ(c1().getlastinventur(1, false, datum), 0);  // the first run
  EXPECT_EQ(datum, 0);
  double bestand = -1, wert = -1;
  c1().getaltwerte(1, "I1*0000*0000", bestand, wert);
  EXPECT_EQ(bestand, 8);
  EXPECT_EQ(wert, 2.5);
  // The variables still hold 8 and 2.5 from the call before, so the zeros show that a missing line
  // overwrites them.
  c1().getaltwerte(1, "I2*0000*0000", bestand, wert);  // counted 0: no line
  EXPECT_EQ(bestand, 0);
  EXPECT_EQ(wert, 0);
  for (const auto& [artikel, expected] : {std::pair{"I1*0000*0000", 8.0}, {"I2*0000*0000", 0.0}}) {
    ASSERT_TRUE(c1().AEI.FindKey({TVariant(rules::master_of(artikel)), TVariant(artikel)}));
    EXPECT_EQ(c1().AEI.FieldByName("Bestand").AsFloat(), expected) << artikel;
  }

  // A line that is no number refuses the run and leaves the stock alone.
  TStringList bad;
  // The valid line comes first on purpose: if lines were applied as they were read, I2 would
  // already stand at 6 when the bad one is met.
  bad.Add("I2*0000*0000;1;" + german(6));
  bad.Add("I1*0000*0000;abc;1");
  c1().storeInv(bad);
  EXPECT_FALSE(c1().DINV_ST.FindKey({TVariant(2)}));
  ASSERT_TRUE(c1().AEI.FindKey({TVariant("I2"), TVariant("I2*0000*0000")}));
  EXPECT_EQ(c1().AEI.FieldByName("Bestand").AsFloat(), 0);
  ASSERT_FALSE(messages().empty());
  EXPECT_NE(messages().back().find("abc"), std::string::npos);

  TStringList next;
  next.Add("I1*0000*0000;1;1");
  c1().storeInv(next);
  // The next good run gets number 2, so the refused one used up none.
  EXPECT_TRUE(c1().DINV_ST.FindKey({TVariant(2)}));
}

TEST_F(StockTaking, EarlierRuns) {
  // Runs stored by other cases here are never booked.
  add_run(c1(), 11, EncodeDate(2026, 1, 5), 7);
  add_run(c1(), 12, EncodeDate(2026, 2, 5), 0);
  add_run(c1(), 13, EncodeDate(2026, 3, 5), 0);
  // From run 13 the earlier one is 12, or 11 when only booked runs count. Number 14 was never
  // stored and gives 0, although earlier runs exist.
  const struct {
    int nr;
    bool nurgebucht;
    int expected;
    TDateTime datum;
  } cases[] = {
      {13, false, 12, EncodeDate(2026, 2, 5)}, {13, true, 11, EncodeDate(2026, 1, 5)},
      {11, true, 0, 0},                        {14, false, 0, 0},
  };
  for (const auto& c : cases) {
    TDateTime datum = 99;
    EXPECT_EQ(c1().getlastinventur(c.nr, c.nurgebucht, datum), c.expected) << c.nr << " " << c.nurgebucht;
    EXPECT_EQ(datum, c.datum) << c.nr << " " << c.nurgebucht;
  }
}

TEST_F(StockTaking, FreeStockAndProductionOrders) {
  // Free stock is Bestand less VKBestellt less the quantity asked for: 10 - 4 - 3 = 3. It is 0 for
  // an article not kept in stock, without a master or without a stock record.
  const struct {
    const char* artikel;
    double expected;
  } cases[] = {{"L1*0000*0000", 10 - 4 - 3}, {"L2*0000*0000", 0}, {"X9*0000*0000", 0}, {"L1*0000*0009", 0}};
  for (const auto& c : cases) EXPECT_EQ(c1().getnl(c.artikel, 3), c.expected) << c.artikel;

  c1().addpbestellt("L1*0000*0000", 2.5);
  c1().addpbestellt("L1*0000*0000", 1);
  // There is no stock record for this article. The call must pass without effect, and the total
  // for L1 stays 2.5 + 1.
  c1().addpbestellt("L1*0000*0009", 1);
  ASSERT_TRUE(c1().AEI.FindKey({TVariant("L1"), TVariant("L1*0000*0000")}));
  EXPECT_EQ(c1().AEI.FieldByName("PBestellt").AsFloat(), 3.5);
}

TEST_F(StockTaking, DemandFromDeliveriesInThePeriod) {
  const TDateTime today = Date();
  // Stores the start of the period, 100 days back. Notes dated earlier do not count.
  c1().seteinstellung(38, 0, DateToStr(today - 100), "");
  const auto note = [&](int vg, int nr, TDateTime datum) {
    c1().VKLIEF.Append();
    c1().VKLIEF.FieldByName("Vorgang").SetAsInteger(vg);
    c1().VKLIEF.FieldByName("Nr").SetAsInteger(nr);
    c1().VKLIEF.FieldByName("Datum").SetAsDateTime(datum);
    c1().VKLIEF.Post();
  };
  // Writes the delivery entries directly, so the notes they name can be given any date or left out
  // altogether.
  const auto tracking = [&](const char* artikel, int vg, const std::string& lieferung) {
    c1().VKART.Append();
    c1().VKART.FieldByName("Artikel").SetAsString(artikel);
    c1().VKART.FieldByName("UPosNr").SetAsInteger(1);
    c1().VKART.FieldByName("VK").SetAsInteger(vg);
    c1().VKART.FieldByName("Lieferung").SetAsString(lieferung);
    c1().VKART.Post();
  };
  note(901, 9001, today - 50);
  note(901, 9002, today - 20);
  note(902, 9003, today - 200);  // before the period
  tracking("D1*0000*0000", 901, " 9001(6) 9002(4) 9009(5)");  // 9009: no note
  tracking("D2*0000*0000", 902, " 9003(8)");
  note(903, 9004, today);
  tracking("D3*0000*0000", 903, " 9004(3)");

  // 10 delivered, the earliest 50 days ago: 10 per 50 days.
  EXPECT_DOUBLE_EQ(c1().getzeitraumbedarf("D1*0000*0000", 30), 30.0 * 10 / 50);
  EXPECT_EQ(c1().getzeitraumbedarf("D2*0000*0000", 30), 0);
  EXPECT_EQ(c1().getzeitraumbedarf("D9*0000*0000", 30), 0);
  // Delivered only today: one day's demand, not a division by 0.
  EXPECT_DOUBLE_EQ(c1().getzeitraumbedarf("D3*0000*0000", 30), 30.0 * 3);
}

// After a voucher is taken out, higher numbers in the same list move down by one. Lines sharing a
// number belong to one voucher and must still share it: 4, 4, 5 become 3, 3, 4.
TEST_F(StockTaking, RemovedVoucherClosesTheGapInItsList) {
  const auto line = [&](int nummer, int beleg) {
    c1().DPN.Append();
    c1().DPN.FieldByName("Nummer").SetAsInteger(nummer);
    c1().DPN.FieldByName("Beleg").SetAsInteger(beleg);
    c1().DPN.Post();
  };
  for (int beleg : {1, 2, 4, 4, 5}) line(71, beleg);
  // The same voucher number in another list, which must not change.
  line(72, 5);
  for (int beleg : {1, 4, 2, 5}) line(73, beleg);  // the removed voucher 2 still has a line
  c1().DPNnumerieren(71, 3);
  c1().DPNnumerieren(73, 2);
  const auto belege = [&](int nummer) {
    std::vector<int> result;
    // Searching by list number alone stops at its first line. The loop then has to end itself
    // where the next list begins, and at the end of the table.
    for (c1().DPN.FindKey({TVariant(nummer)}); !c1().DPN.Eof() && c1().DPN.FieldByName("Nummer").AsInteger() == nummer;
         c1().DPN.Next())
      result.push_back(c1().DPN.FieldByName("Beleg").AsInteger());
    return result;
  };
  EXPECT_EQ(belege(71), (std::vector<int>{1, 2, 3, 3, 4}));
  EXPECT_EQ(belege(72), (std::vector<int>{5}));
  // The 4 ahead of the remaining line of voucher 2 becomes 3, while that line and the 5 behind it
  // keep their numbers.
  EXPECT_EQ(belege(73), (std::vector<int>{1, 3, 2, 5}));
}

}  // namespace
