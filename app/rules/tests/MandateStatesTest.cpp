// Whether a customer can be debited on a date, and the mandate states a
// written SEPA file advances and a cancelled one gives back.

#include "app/data/ViewPort.h"
#include "app/rules/tests/Seed.h"
#include "platform/rtl/DateTime.h"

namespace {

using namespace rules_test;

void run_entry(TC1& c1, const std::string& run, int referenz, const std::string& mref, int mart) {
  c1.SEPA_E.Append();
  c1.SEPA_E.FieldByName("Nummer").SetAsString(run);
  c1.SEPA_E.FieldByName("Referenz").SetAsInteger(referenz);
  c1.SEPA_E.FieldByName("MRef").SetAsString(mref);
  c1.SEPA_E.FieldByName("MArt").SetAsInteger(mart);
  c1.SEPA_E.Post();
}

int state_of(TC1& c1, int mnr) {
  // The mandate number is unique over all connections.
  for (c1.KMANDATE.First(); !c1.KMANDATE.Eof(); c1.KMANDATE.Next())
    if (c1.KMANDATE.FieldByName("MNr").AsInteger() == mnr) return c1.KMANDATE.FieldByName("Art").AsInteger();
  return -1;
}

bool flag_of(TC1& c1, int ktonr, int connection) {
  return c1.KBK.FindKey({TVariant(ktonr), TVariant(connection)}) && c1.KBK.FieldByName("EEliegtvor").AsBoolean();
}

constexpr const char* german_iban = "DE89370400440532013000";
constexpr const char* austrian_iban = "AT611904300234573201";

class MandateStates : public company_suite<MandateStates> {
 public:
  static void seed(TC1& c1) {
    const TDateTime autumn_2013 = EncodeDate(2013, 10, 1);
    for (int nr : {400, 401, 402, 403, 404, 405, 410, 411, 412}) party(c1, nr, 1, "Kunde " + IntToStr(nr));
    mandate(c1, bank_connection(c1, 400, {"37040044", "532013000", austrian_iban, "", true}), 4, "M400", autumn_2013);
    mandate(c1, bank_connection(c1, 401, {"", "", german_iban, "", true}), 4, "M401", autumn_2013);
    mandate(c1, bank_connection(c1, 402, {"37040044", "1", german_iban, "", true}), 4, "M402",
            EncodeDate(2014, 2, 2));
    mandate(c1, bank_connection(c1, 403, {"37040044", "1", german_iban, "COBADEFFXXX", false}), 4, "M403",
            autumn_2013);
    mandate(c1, bank_connection(c1, 404, {"37040044", "1", german_iban, "", true}), 4, "", autumn_2013);
    // A first connection that does not qualify, a second that does.
    bank_connection(c1, 405, {"37040044", "1", austrian_iban, "", true});
    mandate(c1, bank_connection(c1, 405, {"", "", austrian_iban, "BKAUATWW", true}), 13, "M405", autumn_2013);
    // A connection with nothing but its bank code; a mandate never signed;
    // one that was cancelled; a customer without a connection.
    for (int nr : {406, 407, 408, 409}) party(c1, nr, 1, "Kunde " + IntToStr(nr));
    bank_connection(c1, 406, {"37040044", "", "", "", false});
    mandate(c1, bank_connection(c1, 407, {"", "", german_iban, "", true}), 3, "M407", 0);
    mandate(c1, bank_connection(c1, 408, {"", "", german_iban, "", true}), 7, "M408", autumn_2013);

    // Mandates a run uses: one with both quote characters in its
    // reference, entered twice; a one-off one; one whose reference two
    // mandates share; one the run does not name.
    quoted_connection_ = bank_connection(c1, 410, {"", "", german_iban, "", true});
    quoted_ = mandate(c1, quoted_connection_, 3, "DE'01\"Q", autumn_2013);
    oneoff_connection_ = bank_connection(c1, 411, {"", "", german_iban, "", true});
    oneoff_ = mandate(c1, oneoff_connection_, 1, "EINMAL", autumn_2013);
    const int shared = bank_connection(c1, 412, {"", "", german_iban, "", true});
    twin_ = mandate(c1, shared, 3, "ZWILLING", autumn_2013);
    mandate(c1, shared, 3, "ZWILLING", autumn_2013);
    other_ = mandate(c1, shared, 3, "DE'01", autumn_2013);
    run_entry(c1, "S1", 1, "DE'01\"Q", 3);
    run_entry(c1, "S1", 2, "DE'01\"Q", 3);
    run_entry(c1, "S1", 3, "EINMAL", 1);
    run_entry(c1, "S1", 4, "ZWILLING", 3);
    run_entry(c1, "S2", 1, "DE'01", 3);
  }

 protected:
  static inline int quoted_connection_ = 0, quoted_ = 0, oneoff_connection_ = 0, oneoff_ = 0, twin_ = 0, other_ = 0;
};

TEST_F(MandateStates, DirectDebitPossibleBeforeAndAfterTheSepaChangeOver) {
  const TDateTime last_old = EncodeDate(2014, 1, 31), first_sepa = EncodeDate(2014, 2, 1);
  // What is missing names the connection that comes nearest.
  const struct {
    int kunde;
    TDateTime datum;
    bool possible;
    const char* lacks;
  } cases[] = {
      {400, last_old, true, ""},  // account and bank code suffice
      {400, first_sepa, false, "eine BIC (die IBAN ist keine deutsche)"},
      {401, last_old, false, "Kontonummer und Bankleitzahl"},
      {401, first_sepa, true, ""},  // German IBAN needs no BIC
      {402, first_sepa, false, "ein Mandat, das am 01.02.2014 schon unterschrieben ist"},
      {402, EncodeDate(2014, 2, 2), true, ""},
      {403, first_sepa, false, "ein Mandat, das „liegt vor“"},
      {403, last_old, false, "ein Mandat, das „liegt vor“"},
      {404, first_sepa, false, "eine Mandatsreferenz"},
      {405, first_sepa, true, ""},  // the second connection qualifies
      {406, first_sepa, false, "eine IBAN und ein SEPA-Mandat"},
      {407, first_sepa, false, "das Datum, an dem das Mandat unterschrieben wurde"},
      {408, first_sepa, false, "ein gültiges Mandat (nicht erledigt, erloschen oder gekündigt)"},
      {409, first_sepa, false, "eine Bankverbindung"},
      {999, first_sepa, false, "eine Bankverbindung"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c1().EZmoeglich(c.kunde, c.datum), c.possible) << c.kunde << " " << c.datum;
    EXPECT_EQ(c1().EZfehlt(c.kunde, c.datum), c.lacks) << c.kunde << " " << c.datum;
  }
}

TEST_F(MandateStates, WrittenFileAdvancesAndCancelledFileRestores) {
  struct recording_view_port : data::view_port {
    void refresh(const std::string& table) override { refreshed.push_back(table); }
    void post_pending(const std::string&) override {}
    std::vector<std::string> refreshed;
  } port;
  c1().set_view_port(&port);
  c1().setetof("S1");
  EXPECT_EQ(state_of(c1(), quoted_), 4);
  EXPECT_EQ(state_of(c1(), oneoff_), 2);
  EXPECT_EQ(state_of(c1(), twin_), 3);
  EXPECT_EQ(state_of(c1(), other_), 3);
  EXPECT_TRUE(flag_of(c1(), 410, quoted_connection_));
  EXPECT_FALSE(flag_of(c1(), 411, oneoff_connection_));
  EXPECT_EQ(port.refreshed, (std::vector<std::string>{"KBK", "KMANDATE"}));

  c1().resetart("S1");
  c1().set_view_port(nullptr);
  EXPECT_EQ(state_of(c1(), quoted_), 3);
  EXPECT_EQ(state_of(c1(), oneoff_), 1);
  EXPECT_EQ(state_of(c1(), twin_), 3);
  EXPECT_EQ(state_of(c1(), other_), 3);
  EXPECT_TRUE(flag_of(c1(), 411, oneoff_connection_));
  // A run that names nothing changes nothing.
  c1().setetof("S9");
  EXPECT_EQ(state_of(c1(), quoted_), 3);
}

}  // namespace
