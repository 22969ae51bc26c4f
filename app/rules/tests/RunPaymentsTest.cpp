// A payment belongs to one run that may still be written: a new DTAUS or
// SEPA run takes the open payments a stored run without a written file
// holds by moving them out of it, with a message naming both runs; a
// written run's left-out entries, entries without a header and the runs
// paying the other kind of payment keep theirs. File and memory mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/rules/testing/PaymentRows.h"
#include "app/rules/tests/Seed.h"
#include "engine/access/VDRQuery.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;
using data::testing::company_fixture;

data::testing::company_fixture::options im_modus(int datenbankmodus) {
  data::testing::company_fixture::options wie;
  wie.datenbankmodus = datenbankmodus;
  return wie;
}

const TDateTime today = EncodeDate(2026, 3, 2) + 10.0 / 24;
constexpr int kunde = 10001, lieferant = 20001;

class RunPayments : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    TC1& c1 = company_.c1();
    party(c1, kunde, 1, "Kunde");
    const int konto = bank_connection(c1, kunde, {"37040044", "532013000", "DE89370400440532013000", "COBADEFFXXX", true});
    const int mandat = mandate(c1, konto, 4, "M-1", EncodeDate(2020, 1, 1));
    party(c1, lieferant, 1, "Lieferant");
    bank_connection(c1, lieferant, {"37040044", "4711", "DE89370400440532013000", "COBADEFFXXX", false});
    // Receipts and supplier payments of the same numbers: a run of the one
    // kind never touches the other's.
    for (int nr : {1, 2}) {
      rules::testing::add_debit_receipt(
          c1, {nr, kunde, mandat, "DE89370400440532013000", "532013000", "37040044", 10, EncodeDate(2026, 2, 1)});
      rules::testing::add_supplier_payment(c1, nr, lieferant, 2, 20, EncodeDate(2026, 3, 3));
    }
  }

  static void kopf(TVDRTable& koepfe, const std::string& nummer, int art) {
    koepfe.Append();
    koepfe.FieldByName("Nummer").SetAsString(nummer);
    koepfe.FieldByName("Art").SetAsInteger(art);
    koepfe.Post();
  }

  // The payments the entries of run nummer hold, in key order.
  static std::vector<int> eintraege(const std::string& tabelle, const std::string& nummer) {
    std::vector<int> referenzen;
    const auto q = data::company_query("SELECT referenz FROM " + tabelle + " WHERE nummer='" + nummer +
                                       "' ORDER BY referenz");
    for (q->Open(); !q->Eof(); q->Next()) referenzen.push_back(q->Fields()[0].AsInteger());
    return referenzen;
  }

  std::vector<std::string> neue_meldungen(size_t vorher) const {
    return {company_.messages().begin() + static_cast<std::ptrdiff_t>(vorher), company_.messages().end()};
  }

  TC1& c1() { return company_.c1(); }

  company_fixture company_{im_modus(GetParam())};
  rtl::scoped_clock uhr_{today};
  const TDateTime bis = EncodeDate(2026, 3, 5);
};

TEST_P(RunPayments, ANewRunMovesThePaymentsOfAStoredUnwrittenRun) {
  kopf(c1().DTA_ST, "260302L1", 5);
  ASSERT_EQ(c1().makeDTA("260302L1", 5, bis, 5, false), 2);
  const size_t vorher = company_.messages().size();
  EXPECT_EQ(c1().makeDTA("260302L2", 5, bis, 5, false), 2);
  EXPECT_EQ(eintraege("dta", "260302L1"), std::vector<int>{});
  EXPECT_EQ(eintraege("dta", "260302L2"), (std::vector<int>{1, 2}));
  EXPECT_EQ(neue_meldungen(vorher),
            std::vector<std::string>{"Diese Zahlungen gehörten zu gespeicherten Läufen, deren Datei nicht erzeugt "
                                     "wurde, und gehören jetzt zum Lauf 260302L2:\r\nLauf 260302L1: Zahlungen 1, 2"});
  // Across the formats: a SEPA submission takes them from the DTAUS run,
  // which is stored now too.
  kopf(c1().DTA_ST, "260302L2", 5);
  EXPECT_EQ(c1().makeSEPA("20260302L1", 5, bis, 5, false, "NW", false), 2);
  EXPECT_EQ(eintraege("dta", "260302L2"), std::vector<int>{});
  EXPECT_EQ(eintraege("sepa_e", "20260302L1"), (std::vector<int>{1, 2}));
  EXPECT_EQ(neue_meldungen(vorher).size(), 2u);
}

TEST_P(RunPayments, TransfersMoveOnlyBetweenRunsPayingSuppliers) {
  kopf(c1().SEPA_ST, "20260302U1", 51);
  ASSERT_EQ(c1().makeSEPA("20260302U1", 51, bis, 2, false, "NW", false), 2);
  kopf(c1().DTA_ST, "260302L1", 5);
  ASSERT_EQ(c1().makeDTA("260302L1", 5, bis, 5, false), 2);
  const size_t vorher = company_.messages().size();
  EXPECT_EQ(c1().makeDTA("260302U1", 51, bis, 2, false), 2);
  EXPECT_EQ(eintraege("sepa_e", "20260302U1"), std::vector<int>{});
  EXPECT_EQ(eintraege("dta", "260302L1"), (std::vector<int>{1, 2})) << "the debit run keeps its receipts";
  ASSERT_EQ(neue_meldungen(vorher).size(), 1u);
  EXPECT_NE(neue_meldungen(vorher)[0].find("Lauf 20260302U1: Zahlungen 1, 2"), std::string::npos);
}

TEST_P(RunPayments, WrittenRunsAndRunsWithoutHeaderKeepTheirEntries) {
  // Run L1 was written with payment 1; payment 2 was left out and is open
  // for a later run. Run L2 is being made: its header is not stored.
  kopf(c1().DTA_ST, "260302L1", 5);
  ASSERT_EQ(c1().makeDTA("260302L1", 5, bis, 5, false), 2);
  data::company_query("UPDATE vkzst SET exported='260302L1' WHERE nr=1")->ExecSQL();
  ASSERT_EQ(c1().makeDTA("260302L2", 5, bis, 5, false), 1);
  const size_t vorher = company_.messages().size();
  EXPECT_EQ(c1().makeDTA("260302L3", 5, bis, 5, false), 1);
  EXPECT_EQ(eintraege("dta", "260302L1"), (std::vector<int>{1, 2}));
  EXPECT_EQ(eintraege("dta", "260302L2"), std::vector<int>{2});
  EXPECT_EQ(eintraege("dta", "260302L3"), std::vector<int>{2});
  EXPECT_EQ(neue_meldungen(vorher), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modi, RunPayments, ::testing::Values(0, 1), [](const ::testing::TestParamInfo<int>& info) {
  return info.param == 1 ? std::string("Speichermodus") : std::string("Dateimodus");
});

}  // namespace
