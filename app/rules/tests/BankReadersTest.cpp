// Choosing a party's bank connection and valid SEPA mandate, and the
// values read from them.

#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

// Seeds parties with different sets of bank connections and mandates, then reads account, bank and
// mandate values back by party or mandate number. The readers first choose one connection of the
// party, by its authorisation flag and on request by a valid mandate, and the tests tell the
// choice from the differing values of the candidates. The last test adds parties of its own to try
// one mandate at a time.
class BankReaders : public company_suite<BankReaders> {
 public:
  static void seed(TC1& c1) {
    for (int nr : {200, 201, 202, 203, 204}) party(c1, nr, 1, "Kunde " + IntToStr(nr));
    // Parties 200 and 201 hold the same two connections with the flag swapped, so the choice
    // cannot come from their order alone.
    bank_connection(c1, 200, {"37040044", "111", "", "", false});
    bank_connection(c1, 200, {"10000000", "222", "", "", true});
    bank_connection(c1, 201, {"37040044", "111", "", "", true});
    bank_connection(c1, 201, {"10000000", "222", "", "", false});
    // Both connections are flagged, but only the first gets a valid mandate, so asking for a
    // mandate must change the answer.
    const int first = bank_connection(c1, 202, {"37040044", "333", "DE0001", "BIC1", true});
    const int second = bank_connection(c1, 202, {"10000000", "444", "DE0002", "BIC2", true});
    first_mandate_ = mandate(c1, first, 4, "DE-12 /ab_3", EncodeDate(2020, 5, 4));
    mandate(c1, second, 2, "ERLEDIGT", EncodeDate(2020, 5, 4));
    bank_connection(c1, 203, {"99999999", "555", "", "", true});
  }

 protected:
  // The number is only known once the row is stored, so seed keeps it here for the tests.
  static inline int first_mandate_ = 0;
};

TEST_F(BankReaders, ConnectionChosenByAuthorisationOnFile) {
  const struct {
    int kunde;
    const char* konto;
    const char* blz;
    const char* bank;
  } cases[] = {
      {200, "222", "10000000", "Bundesbank"}, {201, "111", "37040044", "Commerzbank"},
      {203, "555", "99999999", ""},           {204, "", "", ""},
      {999, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c1().getbankkonto(c.kunde), c.konto) << c.kunde;
    EXPECT_EQ(c1().getBankBLZ(c.kunde), c.blz) << c.kunde;
    EXPECT_EQ(c1().getBankname(c.kunde), c.bank) << c.kunde;
  }
}

TEST_F(BankReaders, MandateRequirementKeepsTheConnectionWithAValidMandate) {
  EXPECT_EQ(c1().getbankiban(202, true), "DE0001");
  EXPECT_EQ(c1().getbankbic(202, true), "BIC1");
  // Without the mandate requirement the later of the two flagged connections wins.
  EXPECT_EQ(c1().getbankiban(202, false), "DE0002");
  EXPECT_EQ(c1().getbankbic(202, false), "BIC2");
  EXPECT_EQ(c1().getbankiban(200, true), "");
  EXPECT_EQ(c1().getmandat(202), first_mandate_);
  // Only letters and digits of the stored "DE-12 /ab_3" come back.
  EXPECT_EQ(c1().getbankmandat(first_mandate_), "DE12ab3");
  EXPECT_EQ(c1().getbankmandatart(first_mandate_), 4);
  EXPECT_EQ(c1().getbankmandatdatum(first_mandate_), EncodeDate(2020, 5, 4));
  EXPECT_EQ(c1().getbankmandat(99999), "");
  EXPECT_EQ(c1().getbankmandatart(99999), 0);
  EXPECT_EQ(c1().getbankmandatdatum(99999), 0);
}

// Kind 4 also depends on the signing date, which must lie after 1 January 1950: the 2nd passes,
// the 1st and an empty date do not.
TEST_F(BankReaders, ValidMandatesByStateAndSigningDate) {
  const TDateTime signed_2020 = EncodeDate(2020, 1, 1);
  const struct {
    int art;
    TDateTime signed_on;
    bool valid;
  } cases[] = {
      {0, signed_2020, false}, {1, signed_2020, true},   {2, signed_2020, false},  {3, signed_2020, true},
      {5, signed_2020, true},  {6, signed_2020, false},  {7, signed_2020, false},  {11, signed_2020, true},
      {12, signed_2020, false}, {13, signed_2020, true}, {14, signed_2020, true},  {16, signed_2020, false},
      {4, EncodeDate(1950, 1, 2), true}, {4, EncodeDate(1950, 1, 1), false}, {4, 0, false},
  };
  int nr = 1000;
  for (const auto& c : cases) {
    // A new party for each case, from 1001 on, keeps an earlier valid mandate from answering for
    // an invalid one.
    party(c1(), ++nr, 1, "Mandat");
    const int mnr = mandate(c1(), bank_connection(c1(), nr, {"37040044", "1", "DE1", "B", true}), c.art, "M",
                            c.signed_on);
    EXPECT_EQ(c1().getmandat(nr), c.valid ? mnr : 0) << c.art << " " << c.signed_on;
    EXPECT_EQ(c1().getbankiban(nr, true), c.valid ? "DE1" : "") << c.art;
  }
}

}  // namespace
