// A payment goes to the bank with one run only. Two runs holding the same
// payments (as runs stored before a run took its payments over could) are
// finished one after the other: the second is refused, changes nothing and
// leaves no file, and the payments stay flagged for the run whose file
// holds them; that run can be written again. SEPA transfers and debits,
// DTAUS transfers and debits, in file and in memory mode.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/DtausAbschluss.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/SepaAbschluss.h"
#include "app/rules/testing/PaymentRows.h"
#include "engine/access/VDRQuery.h"

namespace payments {
namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;

// Takes two payments of one kind through collecting, file building and finishing, and checks which
// run the payments are flagged for and which files exist afterwards. The parameter pairs a row of
// kArten with a database mode, and gtest builds a new fixture object, and so a new company, for
// each pair. A test calls sammeln before abschliessen, because the file is built from the entries
// that collecting stored under the run number. The outcome is read back from the payment tables
// and from the output folder.
data::testing::company_fixture::options im_modus(int datenbankmodus) {
  data::testing::company_fixture::options wie;
  wie.datenbankmodus = datenbankmodus;
  return wie;
}

struct laufart {
  const char* name;
  bool sepa;
  int art;          // SEPA_ST.Art or DTA_ST.Art
  int zahlungsart;  // of the payments collected
  // Both serve as run number, as file name in the test's folder and as the flag expected on the
  // payments.
  const char* a;
  const char* b;
};

const laufart kArten[] = {
    {"SepaUeberweisungen", true, 51, 2, "20260302U1", "20260302U2"},
    {"SepaLastschriften", true, kSepaBasis, 5, "20260302L1", "20260302L2"},
    {"DtausUeberweisungen", false, 51, 2, "260302U1", "260302U2"},
    {"DtausLastschriften", false, kDtausLastschriften, 5, "260302L1", "260302L2"},
};

class EinLauf : public ::testing::TestWithParam<std::tuple<laufart, int>> {
 protected:
  // Stores two debit receipts and two supplier payments whatever the parameter is. A count of 2
  // from sammeln therefore also shows that payments of the other kind were left out.
  void SetUp() override {
    TC1& c1 = company_.c1();
    const std::string iban = "DE89370400440532013000";
    int kundenkonto = 0;
    for (const int nr : {10001, 20001}) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(nr);
      c1.KK.FieldByName("Art").SetAsInteger(nr == 10001 ? 1 : 2);
      c1.KK.FieldByName("Name1").SetAsString(nr == 10001 ? "Kunde" : "Lieferant");
      c1.KK.Post();
      c1.KBK.Append();
      c1.KBK.FieldByName("Ktonr").SetAsInteger(nr);
      c1.KBK.FieldByName("Konto").SetAsString("532013000");
      c1.KBK.FieldByName("Blz").SetAsString("37040044");
      c1.KBK.FieldByName("IBAN").SetAsString(iban);
      c1.KBK.FieldByName("Bic").SetAsString("COBADEFFXXX");
      c1.KBK.Post();
      // The mandate below refers to the customer's bank account, not to customer 10001. Nr is not
      // set here, so it is read back after Post.
      if (nr == 10001) kundenkonto = c1.KBK.FieldByName("Nr").AsInteger();
    }
    c1.KMANDATE.Append();
    c1.KMANDATE.FieldByName("Nr").SetAsInteger(kundenkonto);
    c1.KMANDATE.FieldByName("Art").SetAsInteger(4);
    c1.KMANDATE.FieldByName("Mandat").SetAsString("M-1");
    c1.KMANDATE.FieldByName("SignDate").SetAsDateTime(EncodeDate(2020, 1, 1));
    c1.KMANDATE.Post();
    const int mandat = c1.KMANDATE.FieldByName("MNr").AsInteger();
    // The numbers 1 and 2 matter: the refusal message is searched for them.
    for (const int nr : {1, 2}) {
      rules::testing::add_debit_receipt(c1, {nr, 10001, mandat, iban, "532013000", "37040044", 10, EncodeDate(2026, 2, 1)});
      rules::testing::add_supplier_payment(c1, nr, 20001, 2, 50, EncodeDate(2026, 3, 3));
    }
    // Files left by an earlier execution would spoil the exact list that dateien is compared with.
    fs::remove_all(ordner_);
  }

  const laufart& art() const { return std::get<0>(GetParam()); }

  // Collects the run's entries as its window does before it is stored.
  int sammeln(const std::string& nummer) {
    const TDateTime bis = EncodeDate(2026, 3, 5);
    return art().sepa ? company_.c1().makeSEPA(nummer, art().art, bis, art().zahlungsart, false, "NW", false)
                      : company_.c1().makeDTA(nummer, art().art, bis, art().zahlungsart, false);
  }

  fs::path pfad(const std::string& nummer) const { return ordner_ / nummer; }

  // The run's file built from its entries and finished.
  void abschliessen(const std::string& nummer) {
    // The table follows the kind of run; sorting by reference gives the file a fixed order of
    // payments.
    const auto q = data::company_query(std::string("SELECT * FROM ") + (art().sepa ? "sepa_e" : "dta") +
                                       " WHERE nummer='" + nummer + "' ORDER BY referenz");
    // Only one of the two lists is filled, depending on the kind of run.
    std::vector<sepa_eintrag> eintraege;
    std::vector<dtaus_posten> posten;
    for (q->Open(); !q->Eof(); q->Next()) {
      const int referenz = q->FieldByName("Referenz").AsInteger();
      const std::string inhaber = q->FieldByName("Inhaber").AsString();
      const double betrag = q->FieldByName("Betrag").AsFloat();
      const std::string zweck = q->FieldByName("Verwendung").AsString();
      if (art().sepa)
        eintraege.push_back({referenz, inhaber, q->FieldByName("IBAN").AsString(), q->FieldByName("BIC").AsString(),
                             betrag, zweck, q->FieldByName("MRef").AsString(), q->FieldByName("Faellig").AsDateTime(),
                             q->FieldByName("SignDat").AsDateTime(), q->FieldByName("MArt").AsInteger()});
      else
        posten.push_back({referenz, inhaber, q->FieldByName("Konto").AsString(), q->FieldByName("BLZ").AsString(),
                          betrag, zweck});
    }
    const TDateTime heute = data::testing::fixture_now();
    if (art().sepa) {
      const sepa_konto konto{"Firma", "DE02120300000000202051", "BYLADEM1001", "NW", "DE98ZZZ09999999999"};
      const auto inhalt = sepa_datei(art().art == 51 ? sepa_art::ueberweisungen : sepa_art::basislastschriften,
                                     eintraege, konto, {false, 1}, {heute, heute});
      // A failed ASSERT leaves only this helper, not the calling test. Finishing is skipped then,
      // but the test goes on with its own checks. ASSERT also requires the helper to return void.
      ASSERT_EQ(inhalt.geschrieben.size(), 2u);
      sepa_abschliessen(company_.c1(), nummer, art().art, inhalt, pfad(nummer).string(), heute);
    } else {
      const dtaus_kopf kopf{art().art, "12030000", "202051", heute, "Firma", 1};
      const auto inhalt = dtaus_datei(kopf, posten);
      ASSERT_EQ(inhalt.geschrieben.size(), 2u);
      dtaus_abschliessen(company_.c1(), nummer, art().art, inhalt, pfad(nummer).string(), heute);
    }
  }

  // One flag per payment in order of number: {b, b} once run b is finished, two empty strings
  // while no run holds them. Payment kind 5 reads the receipts, any other kind the supplier
  // payments.
  std::vector<std::string> flaggen() const {
    std::vector<std::string> nummern;
    const auto q = data::company_query(std::string("SELECT exported FROM ") +
                                       (art().zahlungsart == 5 ? "vkzst" : "ekz") + " ORDER BY nr");
    for (q->Open(); !q->Eof(); q->Next()) nummern.push_back(q->Fields()[0].AsString());
    return nummern;
  }

  // Throws when the folder does not exist, so call it only after a run has been finished. The
  // iterator's order is unspecified, which does not matter while a single file is expected.
  std::vector<std::string> dateien() const {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner_)) namen.push_back(e.path().filename().string());
    return namen;
  }

  company_fixture company_{im_modus(std::get<1>(GetParam()))};
  // For a parameterized test the name has the form test/parameter, so each combination gets a
  // nested folder of its own.
  const fs::path ordner_ =
      fs::path(ZR_ARTEFACTS) / "einlauf" / testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_P(EinLauf, TheSecondRunOfTheSamePaymentsIsRefused) {
  const std::string a = art().a, b = art().b;
  // Both runs are collected before either is finished, so both hold the same two payments. Run b
  // is then finished first although a was collected first: finishing decides who gets the
  // payments, not collecting.
  ASSERT_EQ(sammeln(a), 2);
  ASSERT_EQ(sammeln(b), 2);
  abschliessen(b);
  EXPECT_EQ(flaggen(), (std::vector<std::string>{b, b}));
  try {
    abschliessen(a);
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // gtest reports it as a failure.
    ADD_FAILURE() << "run " << a << " was finished with payments run " << b << " holds";
  } catch (const ELaufVergeben& fehler) {
    // For SEPA transfers the text looked for is "Zahlung 1: Lauf 20260302U2", so the message has
    // to name each payment and the run holding it.
    EXPECT_NE(fehler.Message().find("Zahlung 1: Lauf " + b), std::string::npos) << fehler.Message();
    EXPECT_NE(fehler.Message().find("Zahlung 2: Lauf " + b), std::string::npos) << fehler.Message();
  }
  EXPECT_EQ(flaggen(), (std::vector<std::string>{b, b}));
  EXPECT_EQ(dateien(), std::vector<std::string>{b}) << "one file, no draft";
  EXPECT_FALSE(lauf_gebucht(a));
  // Its own run's file can be written again.
  abschliessen(b);
  EXPECT_EQ(flaggen(), (std::vector<std::string>{b, b}));
  EXPECT_EQ(dateien(), std::vector<std::string>{b});
}

TEST_P(EinLauf, AFileWithoutPaymentsIsRefused) {
  const std::string a = art().a;
  const TDateTime heute = data::testing::fixture_now();
  try {
    // Nothing is collected here; the empty braces pass a content without any written payments.
    if (art().sepa)
      sepa_abschliessen(company_.c1(), a, art().art, {}, pfad(a).string(), heute);
    else
      dtaus_abschliessen(company_.c1(), a, art().art, {}, pfad(a).string(), heute);
    ADD_FAILURE() << "a run without payments was finished";
  } catch (const ELaufVergeben& fehler) {
    EXPECT_EQ(fehler.Message(), kNichtsZuTun);
  }
  // Checked with exists rather than dateien, which would throw if the folder was never created.
  EXPECT_FALSE(fs::exists(pfad(a)));
  // Both payments are in the database but must remain unflagged.
  EXPECT_EQ(flaggen(), (std::vector<std::string>{"", ""}));
}

// Four kinds times two modes give eight instances of each test.
INSTANTIATE_TEST_SUITE_P(Laeufe, EinLauf, ::testing::Combine(::testing::ValuesIn(kArten), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<laufart, int>>& info) {
                           // The suffix must be unique and may hold only letters, digits and
                           // underscores, for example DtausLastschriftenSpeichermodus for mode 1.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 1 ? "Speichermodus" : "Dateimodus");
                         });

}  // namespace
}  // namespace payments
