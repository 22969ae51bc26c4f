// Finishing a SEPA run on the fixture company, in file and in memory mode:
// the written payments are flagged and their mandates advance, the left-out
// ones leave the submission untouched, and a failure changes nothing. In
// memory mode the bookings are in the company file before the file goes
// into place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/SepaAbschluss.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"

namespace payments {
namespace {

namespace fs = std::filesystem;
using data::testing::company_fixture;

constexpr int kSpeichermodus = 1;

class SepaAbschluss : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    TC1& c1 = company_.c1();
    for (int nr = 1; nr <= 3; ++nr) {
      c1.KBK.Append();
      c1.KBK.FieldByName("Ktonr").SetAsInteger(100 + nr);
      c1.KBK.FieldByName("IBAN").SetAsString("DE02120300000000202051");
      c1.KBK.Post();
      c1.KMANDATE.Append();
      c1.KMANDATE.FieldByName("Nr").SetAsInteger(c1.KBK.FieldByName("Nr").AsInteger());
      c1.KMANDATE.FieldByName("Art").SetAsInteger(3);
      c1.KMANDATE.FieldByName("Mandat").SetAsString("M" + std::to_string(nr));
      c1.KMANDATE.Post();
      c1.VKZST.Append();
      c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
      c1.VKZST.FieldByName("Kunde").SetAsInteger(100 + nr);
      c1.VKZST.FieldByName("Art").SetAsInteger(5);
      c1.VKZST.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 2, 1));
      c1.VKZST.FieldByName("Betrag").SetAsFloat(10);
      c1.VKZST.Post();
      c1.SEPA_E.Append();
      c1.SEPA_E.FieldByName("Nummer").SetAsString("F260302L1");
      c1.SEPA_E.FieldByName("Referenz").SetAsInteger(nr);
      c1.SEPA_E.FieldByName("MRef").SetAsString("M" + std::to_string(nr));
      c1.SEPA_E.FieldByName("MArt").SetAsInteger(3);
      c1.SEPA_E.Post();
    }
    inhalt_.text = "<Document/>\r\n";
    inhalt_.geschrieben = {1, 2};
    inhalt_.ausgelassen = {{3, "IBAN fehlt"}};
    fs::remove_all(ordner_);
  }

  std::string exported(int nr) {
    TC1& c1 = company_.c1();
    EXPECT_TRUE(c1.VKZST.Locate("Nr", TVariant(nr), {}));
    return c1.VKZST.FieldByName("Exported").AsString();
  }

  int mandatsart(int nr) {
    TC1& c1 = company_.c1();
    EXPECT_TRUE(c1.KMANDATE.Locate("Mandat", TVariant("M" + std::to_string(nr)), {}));
    return c1.KMANDATE.FieldByName("Art").AsInteger();
  }

  int eintraege() {
    int n = 0;
    TC1& c1 = company_.c1();
    for (c1.SEPA_E.First(); !c1.SEPA_E.Eof(); c1.SEPA_E.Next()) ++n;
    return n;
  }

  static std::string lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(ein), {});
  }

  company_fixture company_{company_fixture::options{.datenbankmodus = GetParam()}};
  sepa_datei_inhalt inhalt_;
  // One folder a test: ctest runs the tests of this file side by side.
  const fs::path ordner_ =
      fs::path(ZR_ARTEFACTS) / "abschluss" / testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_P(SepaAbschluss, OnlyWrittenPaymentsAreFlaggedAndAdvance) {
  const std::string pfad = (ordner_ / "sepa.xml").string();
  sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad, data::testing::fixture_now());
  const TDateTime heute = DateOf(data::testing::fixture_now()), vorher = EncodeDate(2026, 2, 1);
  const std::vector<std::tuple<int, std::string, TDateTime>> erwartet = {
      {1, "F260302L1", heute}, {2, "F260302L1", heute}, {3, "", vorher}};
  for (const auto& [nr, nummer, datum] : erwartet) {
    EXPECT_EQ(exported(nr), nummer) << nr;
    EXPECT_EQ(DateOf(company_.c1().VKZST.FieldByName("Datum").AsDateTime()), datum) << nr;
  }
  EXPECT_EQ(mandatsart(1), 4);
  EXPECT_EQ(mandatsart(2), 4);
  EXPECT_EQ(mandatsart(3), 3);
  EXPECT_EQ(eintraege(), 2);
  std::ifstream ein(pfad, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ein), {}), inhalt_.text);
}

// A payment deleted since the submission was stored (its invoice deleted,
// the receipt taken back): the window takes it out and lists it, and a
// file holding it is refused.
TEST_P(SepaAbschluss, APaymentDeletedSinceTheSubmissionIsLeftOutAndRefused) {
  data::company_query("DELETE FROM vkzst WHERE nr=2")->ExecSQL();
  std::vector<sepa_eintrag> liste(3);
  for (int nr = 1; nr <= 3; ++nr) liste[nr - 1].Referenz = nr;
  const auto heraus = vergebene_heraus<sepa_ausgelassen>("vkzst", "F260302L1", liste);
  ASSERT_EQ(heraus.size(), 1u);
  EXPECT_EQ(heraus[0].Referenz, 2);
  EXPECT_EQ(heraus[0].grund, kZahlungGeloescht);
  EXPECT_EQ(liste.size(), 2u);

  const std::string pfad = (ordner_ / "sepa.xml").string();
  EXPECT_THROW(
      sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad, data::testing::fixture_now()),
      ELaufVergeben);
  EXPECT_EQ(exported(1), "");
  EXPECT_EQ(mandatsart(1), 3);
  EXPECT_EQ(eintraege(), 3);
  EXPECT_FALSE(fs::exists(pfad));
}

TEST_P(SepaAbschluss, AFailureChangesNothing) {
  // The target is a folder holding an older file: the rename fails after
  // the flags were set, so they must be undone.
  const fs::path ziel = ordner_ / "belegt";
  fs::create_directories(ziel);
  std::ofstream(ziel / "alt.xml") << "alt";
  EXPECT_ANY_THROW(sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, ziel.string(),
                                     data::testing::fixture_now()));
  for (int nr = 1; nr <= 3; ++nr) {
    EXPECT_EQ(exported(nr), "") << nr;
    EXPECT_EQ(mandatsart(nr), 3) << nr;
  }
  EXPECT_EQ(eintraege(), 3);
  EXPECT_TRUE(fs::is_regular_file(ziel / "alt.xml"));
  EXPECT_FALSE(fs::exists(ziel.string() + ".neu"));
}

TEST_P(SepaAbschluss, CancellingUndoesFlagsAndMandates) {
  const std::string pfad = (ordner_ / "sepa.xml").string();
  sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad, data::testing::fixture_now());
  sepa_stornieren(company_.c1(), "F260302L1");
  for (int nr = 1; nr <= 3; ++nr) {
    EXPECT_EQ(exported(nr), "") << nr;
    EXPECT_EQ(mandatsart(nr), 3) << nr;
  }
  // The export date stays; the file too.
  exported(1);
  EXPECT_EQ(DateOf(company_.c1().VKZST.FieldByName("Datum").AsDateTime()), DateOf(data::testing::fixture_now()));
  EXPECT_EQ(eintraege(), 0);
  EXPECT_TRUE(fs::exists(pfad));
}

TEST_P(SepaAbschluss, CancellingAnUnwrittenSubmissionLeavesTheMandates) {
  // The submission was stored but its file never written; meanwhile a
  // later run used mandate 1 and made it recurring.
  TC1& c1 = company_.c1();
  ASSERT_TRUE(c1.KMANDATE.Locate("Mandat", TVariant("M1"), {}));
  c1.KMANDATE.Edit();
  c1.KMANDATE.FieldByName("Art").SetAsInteger(4);
  c1.KMANDATE.Post();
  sepa_stornieren(c1, "F260302L1");
  EXPECT_EQ(mandatsart(1), 4);
  EXPECT_EQ(mandatsart(2), 3);
  EXPECT_EQ(eintraege(), 0);
}

TEST_P(SepaAbschluss, TransfersFlagSupplierPayments) {
  TC1& c1 = company_.c1();
  for (int nr = 7; nr <= 8; ++nr) {
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Nr").SetAsInteger(nr);
    c1.EKZ.Post();
  }
  inhalt_.geschrieben = {7};
  inhalt_.ausgelassen = {{8, "BIC fehlt"}};
  sepa_abschliessen(c1, "U260302L1", 51, inhalt_, (ordner_ / "u.xml").string(), data::testing::fixture_now());
  const std::vector<std::pair<int, std::string>> erwartet = {{7, "U260302L1"}, {8, ""}};
  for (const auto& [nr, nummer] : erwartet) {
    ASSERT_TRUE(c1.EKZ.Locate("Nr", TVariant(nr), {}));
    EXPECT_EQ(c1.EKZ.FieldByName("Exported").AsString(), nummer) << nr;
  }
  EXPECT_EQ(exported(1), "");  // customer payments of the same numbers stay open
  sepa_stornieren(c1, "U260302L1");
  ASSERT_TRUE(c1.EKZ.Locate("Nr", TVariant(7), {}));
  EXPECT_EQ(c1.EKZ.FieldByName("Exported").AsString(), "");
}

// A run ended after its bookings were committed and before its file was
// renamed, or before the commit: the next open of the runs' window finishes
// the one and throws away the other's draft. Another run's draft beside the
// same target never takes its place.
TEST_P(SepaAbschluss, TheNextOpenFinishesARunEndedBetweenBookingsAndFile) {
  struct fall {
    const char* name;
    bool gebucht;
    std::string erwartet;  // the target afterwards; empty: none
  };
  const std::vector<fall> faelle = {{"gebucht", true, "lauf 1"}, {"offen", false, ""}};
  TC1& c1 = company_.c1();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const fs::path ziel = ordner_ / f.name / "sepa.xml";
    fs::create_directories(ziel.parent_path());
    const std::string nummer = std::string("F") + f.name;
    c1.SEPA_ST.Append();
    c1.SEPA_ST.FieldByName("Nummer").SetAsString(nummer);
    c1.SEPA_ST.FieldByName("Zielpfad").SetAsString(ziel.string());
    c1.SEPA_ST.Post();
    std::ofstream(ziel.string() + "." + nummer + ".neu", std::ios::binary) << "lauf 1";
    // The draft of a later run on the same target, not committed.
    std::ofstream(ziel.string() + ".Fspaeter.neu", std::ios::binary) << "lauf 2";
    if (f.gebucht) {
      ASSERT_TRUE(c1.VKZST.Locate("Nr", TVariant(1), {}));
      c1.VKZST.Edit();
      c1.VKZST.FieldByName("Exported").SetAsString(nummer);
      c1.VKZST.Post();
    }
    laeufe_nachholen("sepa_st");
    EXPECT_EQ(fs::exists(ziel), !f.erwartet.empty());
    if (!f.erwartet.empty()) EXPECT_EQ(lesen(ziel), f.erwartet);
    std::vector<std::string> uebrig;
    for (const auto& e : fs::directory_iterator(ziel.parent_path())) uebrig.push_back(e.path().filename().string());
    EXPECT_EQ(uebrig.size(), f.erwartet.empty() ? 0u : 1u);
    // Nothing left to finish: a second open changes nothing.
    laeufe_nachholen("sepa_st");
    EXPECT_EQ(fs::exists(ziel), !f.erwartet.empty());
  }
}

TEST_P(SepaAbschluss, AFinishedRunLeavesNoDraft) {
  const fs::path pfad = ordner_ / "sepa.xml";
  sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad.string(), data::testing::fixture_now());
  std::vector<std::string> dateien;
  for (const auto& e : fs::directory_iterator(ordner_)) dateien.push_back(e.path().filename().string());
  EXPECT_EQ(dateien, std::vector<std::string>{"sepa.xml"});
  EXPECT_TRUE(lauf_gebucht("F260302L1"));
  EXPECT_FALSE(lauf_gebucht("F260302L2"));
}

// What a kill leaves: the company file as it is, opened by the next start.
// In memory mode too it holds the run's bookings once its file is in place.
TEST_P(SepaAbschluss, TheCompanyFileHoldsTheBookingsOnceTheFileIsInPlace) {
  if (GetParam() != kSpeichermodus) GTEST_SKIP() << "file mode commits into the file itself";
  const fs::path pfad = ordner_ / "sepa.xml";
  sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad.string(), data::testing::fixture_now());
  ASSERT_TRUE(fs::exists(pfad));
  const fs::path danach = ordner_ / "naechster_start.vdr";
  fs::copy_file(fs::path(company_.c1().getaliaspath()) / "zr45v2.vdr", danach);
  TVDRDatabase datei;
  datei.SetDatabaseName("NAECHSTER_START");
  datei.SetDatabaseFileName(danach.string());
  datei.Open();
  TVDRQuery q;
  q.SetDatabaseName("NAECHSTER_START");
  q.SQL().SetText("SELECT nr, exported FROM vkzst ORDER BY nr");
  std::vector<std::pair<int, std::string>> gefunden;
  for (q.Open(); !q.Eof(); q.Next()) gefunden.emplace_back(q.Fields()[0].AsInteger(), q.Fields()[1].AsString());
  q.Close();
  datei.Close();
  EXPECT_EQ(gefunden, (std::vector<std::pair<int, std::string>>{{1, "F260302L1"}, {2, "F260302L1"}, {3, ""}}));
}

// A company file that cannot be written in memory mode: the run books
// nothing, in memory neither, and no file or draft is left.
TEST_P(SepaAbschluss, ACompanyFileThatCannotBeWrittenLeavesTheRunUndone) {
  if (GetParam() != kSpeichermodus) GTEST_SKIP() << "file mode writes no copy of the company file";
  // A folder where the write-back's copy of the company file goes.
  const fs::path kopie = fs::path(company_.c1().getaliaspath()) / "zr45v2.vdr.schreiben";
  fs::create_directories(kopie / "belegt");
  const fs::path pfad = ordner_ / "sepa.xml";
  EXPECT_ANY_THROW(
      sepa_abschliessen(company_.c1(), "F260302L1", kSepaBasis, inhalt_, pfad.string(), data::testing::fixture_now()));
  for (int nr = 1; nr <= 3; ++nr) {
    EXPECT_EQ(exported(nr), "") << nr;
    EXPECT_EQ(mandatsart(nr), 3) << nr;
  }
  EXPECT_EQ(eintraege(), 3);
  EXPECT_TRUE(!fs::exists(ordner_) || fs::is_empty(ordner_)) << "a file or draft was left";
  fs::remove_all(kopie);
}

INSTANTIATE_TEST_SUITE_P(Modi, SepaAbschluss, ::testing::Values(0, kSpeichermodus),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == kSpeichermodus ? std::string("Speichermodus") : std::string("Dateimodus");
                         });

}  // namespace
}  // namespace payments
