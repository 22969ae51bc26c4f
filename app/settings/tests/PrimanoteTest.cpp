// The booking-list form on the company with one of every document: the
// list it prepares on opening, the file for the bookkeeping program with
// its server copy, the stamping of the booked documents, the prints, and
// the file's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/SessionPort.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/testing/ReportTest.h"
#include "app/settings/A24_.h"
#include "app/settings/Buchungsdatei.h"
#include "app/settings/Buchungslauf.h"
#include "app/settings/Formulare.h"
#include "app/settings/tests/Buchungsbestand.h"
#include "engine/access/VDRDatabase.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;

// Clicks through the form TA24 on a seeded company and checks the outcome in three places: the
// controls, the rows of dpn and dpn_st with the pn stamps of the source documents, and the bytes
// of the written file. A test changes settings or adds documents first, then oeffnen creates TB1
// and the form, which builds its list while opening. Expected dialogs are scripted before the
// click that raises them, and verify is called after events have settled. The later tests leave
// the form out and check number format, row order and escaping on rows they store themselves.
constexpr const char* kOffen =
    "Nicht gebucht (bleiben für eine spätere Liste offen):\r\nRechnung 3: Retoure fehlt\r\n"
    "Zahlungseingang 6: kein Bankkonto";
// Keys for seteinstellung. The first and third are stored with date 0, the currency with a day
// from which it holds. Tests that expect a printer dialog set the third to "TRUE" before they open
// the form.
constexpr int kQm17Ordner = 43, kWaehrung = 42, kDruckerdialog = 92;

// Binary mode keeps CR LF as two bytes, which the byte comparisons depend on. A file that can't be
// opened yields an empty string, so a missing export shows up as a failed comparison and not as an
// exception.
std::string lies(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(ein), {}};
}

// Reads the first field of the first row. -1 stands for "no row", which keeps a vanished record
// apart from a stored 0; a COUNT(*) query returns a row even on an empty table.
int zahl(const std::string& sql) {
  const auto q = data::company_query(sql);
  q->Open();
  return q->Eof() ? -1 : q->Fields()[0].AsInteger();
}

// The PN stamps of the source documents, as one text.
std::string stempel() {
  std::string out;
  // ORDER BY makes the text comparable as a whole. An invoice table with numbers 1 and 2 on list 1
  // and number 3 open gives "1:1 2:1 3:0 | "; an empty table still adds its "| ", so the position
  // of the later tables doesn't shift.
  for (const char* sql : {"SELECT nr, pn FROM vkrech ORDER BY nr", "SELECT nr, pn FROM ekrech ORDER BY nr",
                          "SELECT nr, pn FROM vkzst ORDER BY nr", "SELECT nr, pn FROM ekz ORDER BY nr",
                          "SELECT nr, pn FROM l_s ORDER BY nr", "SELECT nr, pn FROM dinv_st ORDER BY nr"}) {
    const auto q = data::company_query(sql);
    for (q->Open(); !q->Eof(); q->Next()) out += q->Fields()[0].AsString() + ":" + std::to_string(q->Fields()[1].AsInteger()) + " ";
    out += "| ";
  }
  return out;
}

// Records each printed document and keeps its text when it ends; several
// documents come one after the other.
class aufnahme : public print::RecordingCanvas {
 public:
  // The target vector is held by reference and belongs to the test, so it has to exist for as long
  // as documents are being printed through this canvas.
  aufnahme(std::unique_ptr<print::Canvas> inner, std::vector<std::string>& ziel)
      : RecordingCanvas(std::move(inner)), ziel_(ziel) {}
  // The base class ends the document first, then the text is taken. A document that doesn't reach
  // its end, such as one whose printer dialog was cancelled, leaves no entry.
  void end_document() override {
    RecordingCanvas::end_document();
    ziel_.push_back(dump());
  }

 private:
  std::vector<std::string>& ziel_;
};

// The form on the company opened in file mode, or in memory mode.
template <int Modus>
class PrimanoteIn : public ui::test::FormTest {
 protected:
  // Runs before the form exists, so a test can still add documents or override a setting between
  // this and oeffnen. The export folder lies inside the company's own folder, which keeps written
  // files within the fixture.
  void SetUp() override {
    buchung_test::seed(company_.c1());
    company_.c1().seteinstellung(kQm17Ordner, 0, (company_.folder() / "qm17").string(), "");
    // Amounts are shown as stored: the currency's factor is 1.
    company_.c1().seteinstellung(kWaehrung, EncodeDate(2026, 1, 1), "EUR|1", "");
    company_.c1().seteinstellung(kDruckerdialog, 0, "FALSE", "");
    // The running session is a plain pointer into company_, so TearDown has to clear it before the
    // fixture's members are destroyed.
    data::set_running_session(&company_.session_port());
  }
  void TearDown() override {
    data::set_running_session(nullptr);
    // The form may be missing, because the registry test holds its form in a local variable.
    // Otherwise it is hidden and pending events run while it still exists; then it is destroyed
    // before the TB1 that was created ahead of it.
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // Opens the form; the notice of the documents left open is answered.
  TA24& oeffnen(const std::string& offen = kOffen) {
    // TB1 has to be created and set up before the form, and zielpfad reads the target path from it
    // afterwards. The returned reference belongs to form_ and ends with TearDown. A test whose
    // settings change which documents stay open passes its own notice text.
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    ui::DialogScript dialoge;
    dialoge.answer(offen, mrOk);
    form_ = CreateForm<TA24>();
    form_->Show();
    ui::test::settle();
    dialoge.verify();
    return *form_;
  }

  // Chooses a target as the user does; the rebuild names the open
  // documents again.
  void ziel(TA24& form, int item) {
    // Item 0 is "QM17 v2 (->)". The click rebuilds a new list and so raises the notice again; the
    // tests that print the list set item 2 through SetItemIndex instead and script no notice for
    // it.
    ui::DialogScript dialoge;
    dialoge.answer(kOffen, mrOk);
    form.RadioGroup1.Button(item).click();
    ui::test::settle();
    dialoge.verify();
  }

  // Read from the current row of DPN_ST, so the result follows the list being shown. Tests that
  // need the path later copy it before they export.
  std::string zielpfad() const { return b1_->DPN_ST.FieldByName("Zielpfad").AsString(); }

  // Declared first and therefore destroyed last: the form goes before TB1, and both go before the
  // company they work on. The template argument becomes the database mode, 0 for Primanote and 1
  // for PrimanoteImSpeichermodus.
  data::testing::company_fixture company_{data::testing::company_fixture::options{.datenbankmodus = Modus}};
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA24> form_;
};

using Primanote = PrimanoteIn<0>;
using PrimanoteImSpeichermodus = PrimanoteIn<1>;

TEST_F(Primanote, OpensWithTheFirstListBuiltAndQm17v1Chosen) {
  TA24& form = oeffnen();
  EXPECT_EQ(A24, &form);
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(form.nummer(), 1);
  EXPECT_EQ(form.Edit2.text(), "1");
  EXPECT_EQ(form.RadioGroup1.text(), "QM17 v1");
  EXPECT_TRUE(form.RadioButton1.isChecked());
  EXPECT_TRUE(form.CheckBox1.isChecked() && form.CheckBox2.isChecked() && form.CheckBox3.isChecked());
  // The export folder of the company's slot.
  EXPECT_EQ(fs::path(zielpfad()).filename(), "ZR1.TXT");
  // Going up two levels shows that one folder, that of the slot, lies between the configured
  // export folder and ZR1.TXT. The 1 in the file name is the list's number.
  EXPECT_EQ(fs::path(zielpfad()).parent_path().parent_path(), company_.folder() / "qm17");
  EXPECT_EQ(form.waehrung, "EUR");
  EXPECT_EQ(form.waehrungsfaktor, 1);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=1"), 17);
  EXPECT_EQ(form.BitBtn20.text(), "Datei erzeugen");
  EXPECT_FALSE(form.alldisabled);
}

// The list's column titles fit at the size the window opens with (the grab
// runs the layout check).
TEST_F(Primanote, EveryColumnTitleFits) {
  TA24& form = oeffnen();
  fs::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(form, (fs::path(ZR_ARTEFACTS) / "Primanote.png").string()));
}

// The columns share the list's width by their parts once the window is
// shown, the comment the widest, so that no text is cut where room is left.
TEST_F(Primanote, TheColumnsShareTheWidthOfTheList) {
  TA24& form = oeffnen();
  const std::vector<TColumn> spalten = form.DBGrid1.Columns();
  // Stops here if there are fewer than ten columns, since the loops below index 0 to 9 without a
  // further check.
  ASSERT_GE(spalten.size(), 10u);
  const int breite = form.DBGrid1.View().viewport()->width();
  int summe = 0;
  for (size_t i = 0; i < 10; ++i) summe += spalten[i].Width;
  // The sum may fall short of the viewport by at most 24 pixels and may not exceed it: at a width
  // of 800, sums from 776 to 800 pass.
  EXPECT_GE(summe, breite - 14 - 10);
  EXPECT_LE(summe, breite);
  for (size_t i = 0; i < 9; ++i) EXPECT_GT(spalten[9].Width, spalten[i].Width) << spalten[i].Title;
}

TEST_F(Primanote, Qm17v1WritesTheFileStampsTheDocumentsAndAgainOnlyRewrites) {
  TA24& form = oeffnen();
  const fs::path datei = zielpfad();
  {
    ui::DialogScript dialoge;
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  const std::string bytes = lies(datei);
  // The expected bytes come from the same functions the export can use, here for list 1 in list
  // order with factor 1. That alone would not notice a changed format, which is why the first line
  // is also compared with a literal.
  EXPECT_EQ(bytes, settings::buchungsdatei_bytes(settings::buchungsdatei_zeilen(1, false, 1)));
  const std::string erste = "10.02.2026;1;10001;8400;29,75;19;1;Re 1/5001 Z2;A12S4711;\r\n";
  EXPECT_EQ(bytes.substr(0, erste.size()), erste);
  // Every booked document carries the list; the two left open do not.
  EXPECT_EQ(stempel(), "1:1 2:1 3:0 | 1:1 | 1:1 2:1 3:1 4:1 5:1 6:0 7:0 | 1:1 | 1:1 | 1:1 | ");
  EXPECT_TRUE(form.alldisabled);
  EXPECT_FALSE(form.neu());
  // With all three boxes ticked, art is 60 for QM17 v1 and 92 for QM17 v2: the target changes the
  // 32 to 64 while the 28 stays.
  EXPECT_EQ(zahl("SELECT art FROM dpn_st WHERE nummer=1"), 32 + 28);
  EXPECT_TRUE(company_.booking_lists().empty());

  // Exported again: the file is written anew, nothing is stamped.
  fs::remove(datei);
  // Clears one stamp behind the form's back. If the second export stamped again, this 0 would turn
  // back into 1; the comparison at the end relies on it.
  data::testing::run_sql("UPDATE vkrech SET pn=0 WHERE nr=2");
  {
    ui::DialogScript dialoge;
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_EQ(lies(datei), bytes);
  EXPECT_EQ(zahl("SELECT pn FROM vkrech WHERE nr=2"), 0);
}

// Documents that a later list already exported would reach the
// bookkeeping twice: the export asks, and "Nein" writes and stamps nothing.
TEST_F(Primanote, DocumentsStampedByAnotherListMakeTheExportAsk) {
  TA24& form = oeffnen();
  const fs::path datei = zielpfad();
  // The foreign stamps are set after the list was built, so both documents are already on it. They
  // sit in two tables and name two lists, which makes the question count across tables (2
  // documents) and list both numbers (7, 8).
  data::testing::run_sql("UPDATE vkrech SET pn=7 WHERE nr=1");
  data::testing::run_sql("UPDATE vkzst SET pn=8 WHERE nr=2");
  const std::string frage =
      "2 Belege dieser Buchungsliste wurden bereits mit der Buchungsliste 7, 8 exportiert. Ein weiterer Export "
      "übergibt sie ein zweites Mal an die Buchhaltung.\n\nTrotzdem exportieren?";
  {
    ui::DialogScript dialoge;
    dialoge.answer(frage, mrNo);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_FALSE(fs::exists(datei));
  EXPECT_FALSE(form.alldisabled);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM vkrech WHERE pn=1"), 0);
  {
    ui::DialogScript dialoge;
    // The second round asks the same question again, because the refusal changed nothing. With
    // "yes" the notice about the created file follows, and the form becomes read-only.
    dialoge.answer(frage, mrYes);
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_TRUE(fs::exists(datei));
  EXPECT_TRUE(form.alldisabled);
}

TEST_F(Primanote, Qm17v1WithoutAFileNameSaysSoAndStampsNothing) {
  TA24& form = oeffnen();
  b1_->DPN_ST.FieldByName("Zielpfad").SetAsString("");
  ui::DialogScript dialoge;
  // The missing name is reported before anything is booked: no invoice carries a stamp and the
  // form stays editable, so the user can enter a path and try again.
  dialoge.answer(settings::kKeinDateiname, mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM vkrech WHERE pn>0"), 0);
  EXPECT_FALSE(form.alldisabled);
}

TEST_F(Primanote, Qm17v2PutsTheSameLinesOnTheServerAndAFailedUploadOnlyWarns) {
  TA24& form = oeffnen();
  ziel(form, 0);
  EXPECT_EQ(form.RadioGroup1.text(), "QM17 v2 (->)");
  EXPECT_EQ(zahl("SELECT art FROM dpn_st WHERE nummer=1"), 64 + 28);
  const fs::path datei = zielpfad();
  // Makes the server call fail. The call is still recorded with its lines, so booking_lists holds
  // one entry after the failure and two after the repeat. File and stamps stand despite the failed
  // upload, and the list keeps its 17 rows.
  company_.fail_booking_lists(true);
  {
    ui::DialogScript dialoge;
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    dialoge.answer(settings::kServerFehler, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  const std::vector<std::string> zeilen = settings::buchungsdatei_zeilen(1, false, 1);
  ASSERT_EQ(company_.booking_lists().size(), 1u);
  EXPECT_EQ(company_.booking_lists()[0], (data::testing::booking_list{1, zeilen}));
  EXPECT_EQ(lies(datei), settings::buchungsdatei_bytes(zeilen));
  EXPECT_EQ(zahl("SELECT pn FROM vkrech WHERE nr=1"), 1);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=1"), 17);

  company_.fail_booking_lists(false);
  ui::DialogScript dialoge;
  dialoge.answer(settings::kDateiErzeugt, mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  dialoge.verify();
  ASSERT_EQ(company_.booking_lists().size(), 2u);
  EXPECT_EQ(company_.booking_lists()[1].lines, zeilen);
}

TEST_F(Primanote, Qm17v2IntoAnUnwritableFolderFailsAndStampsNothing) {
  TA24& form = oeffnen();
  ziel(form, 0);
  // A regular file where a folder is expected: no path below it can be opened for writing. The
  // second case is a bare file name without a folder, which has to be refused too. Both run on the
  // same form, which works because a failed export leaves it editable.
  const fs::path sperre = company_.folder() / "keinordner";
  std::ofstream(sperre) << "x";
  const struct {
    std::string pfad;
  } faelle[] = {{(sperre / "ZR1.TXT").string()}, {"ZR1.TXT"}};
  for (const auto& f : faelle) {
    b1_->DPN_ST.Edit();
    b1_->DPN_ST.FieldByName("Zielpfad").SetAsString(f.pfad);
    ui::DialogScript dialoge;
    dialoge.answer(settings::datei_fehler(f.pfad), mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
    EXPECT_EQ(zahl("SELECT COUNT(*) FROM vkrech WHERE pn>0"), 0) << f.pfad;
    // The upload is skipped as well when the file can't be written, so server, stamps and folder
    // agree that no export took place.
    EXPECT_TRUE(company_.booking_lists().empty()) << f.pfad;
    EXPECT_FALSE(form.alldisabled);
  }
}

// An export ended after the list's stamps were committed and before its
// file was renamed, and one ended before its stamps: the opening puts the
// first one's file in place and throws the second one's draft away.
TEST_F(Primanote, TheOpeningFinishesAnExportEndedBetweenStampsAndFile) {
  const fs::path ordner = company_.folder() / "abgebrochen";
  fs::create_directories(ordner);
  const struct {
    int nummer;
    bool gestempelt;
  } faelle[] = {{7, true}, {8, false}};
  for (const auto& f : faelle) {
    const fs::path datei = ordner / ("ZR" + std::to_string(f.nummer) + ".TXT");
    data::testing::run_sql("INSERT INTO dpn_st (nummer, zielpfad) VALUES (" + std::to_string(f.nummer) + ", '" +
                           datei.string() + "')");
    // The draft's name is the target plus the list number and ".neu", for list 7 "ZR7.TXT.7.neu".
    // Whether a document carries the list's number decides its fate: list 7 has one stamped
    // payment and its draft becomes ZR7.TXT, list 8 has none and its draft is deleted.
    std::ofstream(datei.string() + "." + std::to_string(f.nummer) + ".neu", std::ios::binary) << "liste";
    if (f.gestempelt) data::testing::run_sql("UPDATE vkzst SET pn=" + std::to_string(f.nummer) + " WHERE nr=7");
  }
  oeffnen();
  std::vector<std::string> dateien;
  for (const auto& e : fs::directory_iterator(ordner)) dateien.push_back(e.path().filename().string());
  EXPECT_EQ(dateien, std::vector<std::string>{"ZR7.TXT"});
  EXPECT_EQ(lies(ordner / "ZR7.TXT"), "liste");
}

TEST_F(Primanote, EinnahmenAusgabenDisablesInvoicesAndStock) {
  TA24& form = oeffnen();
  ui::DialogScript dialoge;
  // Invoice 3 is missing from this notice because invoices don't take part in this method; only
  // the payment without a bank account is left to report.
  dialoge.answer("Nicht gebucht (bleiben für eine spätere Liste offen):\r\nZahlungseingang 6: kein Bankkonto", mrOk);
  form.RadioButton3.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_FALSE(form.CheckBox1.isChecked());
  EXPECT_FALSE(form.CheckBox1.isEnabled());
  EXPECT_FALSE(form.CheckBox3.isEnabled());
  EXPECT_TRUE(form.CheckBox2.isChecked());
  // Compared with 60 for the default options, the sum is 42: one ticked box remains in place of
  // three, and the method adds its own part. The list shrinks from 17 to 7 rows, none of them with
  // an art below 3.
  EXPECT_EQ(zahl("SELECT art FROM dpn_st WHERE nummer=1"), 2 + 8 + 32);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=1"), 7);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=1 AND art<3"), 0);
}

TEST_F(Primanote, ACompanyOnReceiptsAndExpensesOpensWithThatMethod) {
  // Has to be stored before oeffnen, since the form picks its method while opening. The result
  // matches a click on RadioButton3, again with 7 rows.
  company_.c1().seteinstellung(36, 0, "2", "");
  TA24& form = oeffnen("Nicht gebucht (bleiben für eine spätere Liste offen):\r\nZahlungseingang 6: kein Bankkonto");
  EXPECT_TRUE(form.RadioButton3.isChecked());
  EXPECT_FALSE(form.CheckBox1.isChecked() || form.CheckBox1.isEnabled());
  EXPECT_FALSE(form.CheckBox3.isChecked() || form.CheckBox3.isEnabled());
  EXPECT_TRUE(form.CheckBox2.isChecked());
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=1"), 7);
}

TEST_F(Primanote, ClosingDropsTheUnexportedNewList) {
  TA24& form = oeffnen();
  form.BitBtn3.click();
  ui::test::settle();
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn"), 0);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn_st"), 0);
}

TEST_F(Primanote, ThePrintedListBreaksBelowTheLastLineAndCashSalesNameNoRecipient) {
  // A fourth sale, without a customer (0). The text " 4(1)" in Rechnung ties the position to
  // invoice 4 with a quantity of 1, and VKRECH leads from that invoice back to operation 5004.
  buchung_test::satz(company_.c1().VK, {{"Nr", 5004}, {"Kunde", 0}});
  buchung_test::satz(company_.c1().VKPOS,
                     {{"Nr", 5004}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 1.0}, {"Steuer", 1}});
  buchung_test::satz(company_.c1().VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 5004}, {"Rechnung", " 4(1)"}});
  buchung_test::satz(company_.c1().VKRECH, {{"Vorgang", 5004}, {"Nr", 4}, {"Datum", buchung_test::tag(14)}});
  TA24& form = oeffnen();
  std::vector<std::string> aufnahmen;
  form.ReportWorks1.SetCanvasWrapper([&aufnahmen](std::unique_ptr<print::Canvas> inner) {
    return std::make_unique<aufnahme>(std::move(inner), aufnahmen);
  });
  report_test::printer_to_pdf((company_.folder() / "belege.pdf").string(), 300);
  form.CheckBox4.setChecked(true);
  {
    ui::DialogScript dialoge;
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  std::string belege;
  // The vouchers are joined before searching, so the checks don't depend on which document holds
  // which text.
  for (const std::string& d : aufnahmen) belege += d;
  EXPECT_NE(belege.find("\"Rechnungsempfänger: nicht benannt (Barverkauf)\""), std::string::npos);
  EXPECT_NE(belege.find("\"Rechnungsempfänger: 10001 (Kunde)\""), std::string::npos);
  EXPECT_NE(belege.find("\"Buchungsbeleg Nr. 12\""), std::string::npos);

  // Forty rows: the list goes on a second page under a new head.
  std::vector<settings::dpn_zeile> viele(40);
  for (int i = 0; i < 40; ++i) {
    settings::dpn_zeile& z = viele[static_cast<size_t>(i)];
    z.BeDatum = buchung_test::tag(1);
    z.Beleg = i + 1;
    z.Soll = 1000;
    z.Haben = 8400;
    z.BetragN = z.BetragB = 1;
  }
  // Replaces the stored rows of list 1 directly, past the open dataset; the refresh makes the
  // form's data show the forty new ones. The recordings are cleared next, so the single entry
  // expected later is the printed list.
  settings::dpn_ersetzen(company_.c1(), 1, viele);
  b1_->refresh("DPN");
  aufnahmen.clear();
  form.RadioGroup1.SetItemIndex(2);
  form.BitBtn20.click();
  ui::test::settle();
  ASSERT_EQ(aufnahmen.size(), 1u);
  const std::string& liste = aufnahmen[0];
  const std::string kopf = "Buchungsliste - Primanota Nr. 1    (Beträge in ";
  const size_t erste = liste.find(kopf);
  ASSERT_NE(erste, std::string::npos);
  // Searching from one character past the first hit finds a second head, which proves the page
  // break within one document. The three stamped invoices are 1, 2 and the added 4; number 3 is
  // still open.
  EXPECT_NE(liste.find(kopf, erste + 1), std::string::npos);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM vkrech WHERE pn>0"), 3);
}

// The list's own printer dialog decides where the list goes: the PDF file
// chosen in it is the file written.
TEST_F(Primanote, TheListGoesToThePdfFileItsPrinterDialogChose) {
  company_.c1().seteinstellung(kDruckerdialog, 0, "TRUE", "");
  TA24& form = oeffnen();
  const std::filesystem::path datei = company_.folder() / "gewaehlt" / "liste.pdf";
  std::filesystem::create_directories(datei.parent_path());
  form.RadioGroup1.SetItemIndex(2);
  {
    ui::DialogScript dialoge;
    dialoge.print_to_file(datei.string());
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  ASSERT_TRUE(std::filesystem::exists(datei));
  // Reads the text back out of the PDF, so an empty or wrong document at the chosen path would
  // fail although the file exists.
  EXPECT_NE(report_test::run("pdftotext '" + datei.string() + "' -").find("Primanota Nr. 1"), std::string::npos);
}

TEST_F(Primanote, CancellingAVouchersPrinterDialogEndsTheVouchersButNotTheExport) {
  company_.c1().seteinstellung(kDruckerdialog, 0, "TRUE", "");
  TA24& form = oeffnen();
  std::vector<std::string> aufnahmen;
  form.ReportWorks1.SetCanvasWrapper([&aufnahmen](std::unique_ptr<print::Canvas> inner) {
    return std::make_unique<aufnahme>(std::move(inner), aufnahmen);
  });
  form.CheckBox4.setChecked(true);
  ui::DialogScript dialoge;
  dialoge.answer(settings::kDateiErzeugt, mrOk);
  // An empty choice cancels the dialog. It is scripted once although several vouchers are due, so
  // the cancel has to end the remaining ones too. The stamp on invoice 1 and the locked form show
  // that the export itself stands.
  dialoge.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn20.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_TRUE(aufnahmen.empty());
  EXPECT_EQ(zahl("SELECT pn FROM vkrech WHERE nr=1"), 1);
  EXPECT_TRUE(form.alldisabled);
}

TEST_F(Primanote, OpensThroughTheRegistry) {
  // Done by hand because this test bypasses oeffnen. The form is a local variable and is therefore
  // gone before TearDown releases TB1.
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  settings::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular(mainwindow::kTA24);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Primanote");
}

// What a kill right after the export leaves, the company file as it is,
// holds the list's stamps: the next export does not take the documents to
// the bookkeeping a second time.
TEST_F(PrimanoteImSpeichermodus, TheStampsAreInTheCompanyFileOnceTheFileIsInPlace) {
  TA24& form = oeffnen();
  const fs::path datei = zielpfad();
  {
    ui::DialogScript dialoge;
    dialoge.answer(settings::kDateiErzeugt, mrOk);
    form.BitBtn20.click();
    ui::test::settle();
    dialoge.verify();
  }
  ASSERT_TRUE(fs::exists(datei));
  const fs::path kopie = company_.folder() / "nach_dem_abbruch.vdr";
  // The copy is taken while the company is still open and nothing has been closed or flushed for
  // it. It is then opened under a database name of its own, so the count comes from the file and
  // not from the data held in memory.
  fs::copy_file(fs::path(company_.c1().getaliaspath()) / "zr45v2.vdr", kopie);
  TVDRDatabase abbruch;
  abbruch.SetDatabaseName("NACH_DEM_ABBRUCH");
  abbruch.SetDatabaseFileName(kopie.string());
  abbruch.Open();
  TVDRQuery q;
  q.SetDatabaseName("NACH_DEM_ABBRUCH");
  q.SQL().SetText("SELECT COUNT(*) FROM vkrech WHERE pn=1");
  q.Open();
  const int in_der_datei = q.Fields()[0].AsInteger();
  q.Close();
  abbruch.Close();
  // Without this check the comparison below would also hold if neither side had any stamps.
  EXPECT_GT(in_der_datei, 0);
  EXPECT_EQ(in_der_datei, zahl("SELECT COUNT(*) FROM vkrech WHERE pn=1"));
}

TEST(Buchungsdatei, NumbersInTheFixedGermanForm) {
  const struct {
    double x;
    const char* text;
  } faelle[] = {{119.5, "119,5"}, {10, "10"}, {0.006, "0,01"}, {0.19 * 100, "19"}, {7, "7"},
                {1234.567, "1234,57"}, {0, "0"}};
  for (const auto& f : faelle) EXPECT_EQ(settings::dateizahl(f.x), f.text) << f.x;
}

class BuchungsdateiListe : public ::testing::Test {
 protected:
  data::testing::company_fixture company_;
};

TEST_F(BuchungsdateiListe, GoldenBytesInListAndDateOrder) {
  using settings::dpn_zeile;
  const TDateTime bu = EncodeDate(2026, 3, 1);
  // Four rows go in and three lines come out, because a gross amount of 0.004 rounds to zero and
  // is dropped while 0.006 survives as "0,01". The gross amount is written, not the net one, and a
  // rate of 0.19 becomes 19. The flag in the second argument switches from stored order to date
  // order.
  settings::dpn_ersetzen(company_.c1(), 3,
                         {
                             {EncodeDate(2026, 2, 20), bu, 5, 1200, 10001, "", 119.5, 119.5, 0, 0, 0, "Bez 1/5001 ", 1, 3},
                             {EncodeDate(2026, 2, 10), bu, 6, 10001, 8400, "A12S4711", 100, 119.5, 0.19, 19.5, 1,
                              "Re 1/5001 Zölle", 1, 1},
                             {EncodeDate(2026, 2, 15), bu, 7, 10001, 8400, "", 0.004, 0.004, 0, 0, 0, "klein", 2, 1},
                             {EncodeDate(2026, 2, 12), bu, 7, 10001, 8400, "", 0.006, 0.006, 0.07, 0, 0, "knapp", 2, 1},
                         });
  const std::string liste = settings::buchungsdatei_bytes(settings::buchungsdatei_zeilen(3, false, 1));
  EXPECT_EQ(liste,
            "20.02.2026;5;1200;10001;119,5;0;0;Bez 1/5001 ;;\r\n"
            "10.02.2026;6;10001;8400;119,5;19;1;Re 1/5001 Z\xF6lle;A12S4711;\r\n"
            "12.02.2026;7;10001;8400;0,01;7;0;knapp;;\r\n");
  const std::string datum = settings::buchungsdatei_bytes(settings::buchungsdatei_zeilen(3, true, 1));
  EXPECT_EQ(datum,
            "10.02.2026;6;10001;8400;119,5;19;1;Re 1/5001 Z\xF6lle;A12S4711;\r\n"
            "12.02.2026;7;10001;8400;0,01;7;0;knapp;;\r\n"
            "20.02.2026;5;1200;10001;119,5;0;0;Bez 1/5001 ;;\r\n");
  // A separator or line break in a text keeps the line's nine fields.
  settings::dpn_ersetzen(company_.c1(), 4,
                         {{EncodeDate(2026, 2, 20), bu, 8, 1200, 10001, "A;B\r\n", 119.5, 119.5, 0, 0, 0,
                           "Re; 1\r\n2;", 1, 3}});
  EXPECT_EQ(settings::buchungsdatei_zeilen(4, false, 1),
            std::vector<std::string>{"20.02.2026;8;1200;10001;119,5;0;0;Re, 1  2,;A,B  ;"});
  // The factor of the chosen currency converts the gross amounts.
  EXPECT_EQ(settings::buchungsdatei_zeilen(3, false, 2)[0], "20.02.2026;5;1200;10001;239;0;0;Bez 1/5001 ;;");
}

}  // namespace

namespace {

// Works on a company without seeded documents. The form is released before TB1, as in the fixture
// above.
class PrimanoteLeer : public ui::test::FormTest {
 protected:
  void TearDown() override {
    form_.reset();
    b1_.reset();
  }
  data::testing::company_fixture company_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA24> form_;
};

using Primanote = PrimanoteIn<0>;
using PrimanoteImSpeichermodus = PrimanoteIn<1>;

TEST_F(PrimanoteLeer, ACompanyWithNothingToBookClosesTheFormByItself) {
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  form_ = CreateForm<TA24>();
  form_->Show();
  ui::test::settle();
  EXPECT_FALSE(form_->isVisible());
  // The list number reserved while opening is given up again, so an empty run leaves no header row
  // behind.
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn_st"), 0);
}

TEST_F(PrimanoteLeer, SteppingShowsStoredListsReadOnly) {
  TC1& c1 = company_.c1();
  for (int nr : {1, 2}) {
    // Art becomes 60 for list 1 and 92 for list 2, the values for QM17 v1 and v2 with all boxes
    // ticked. The account 8400 plus the list number tells below which list's rows are on display.
    buchung_test::satz(c1.DPN_ST, {{"Nummer", nr}, {"Datum", buchung_test::tag(nr)}, {"Art", 28 + 32 * nr}});
    settings::dpn_zeile z;
    z.BeDatum = buchung_test::tag(nr);
    z.Beleg = nr;
    z.Soll = 1000;
    z.Haben = 8400 + nr;
    z.BetragN = z.BetragB = nr;
    settings::dpn_ersetzen(c1, nr, {z});
  }
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  form_ = CreateForm<TA24>();
  form_->Show();
  ui::test::settle();
  TA24& form = *form_;
  // Nothing to book: the new list 3 goes again, list 2 is shown read-only.
  EXPECT_FALSE(form.neu());
  EXPECT_EQ(form.nummer(), 2);
  EXPECT_TRUE(form.alldisabled);
  EXPECT_FALSE(form.DBGrid1.Options() & dgEditing);
  EXPECT_EQ(form.RadioGroup1.text(), "QM17 v2 (->)");
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(form.nummer(), 1);
  EXPECT_EQ(b1_->DPN.FieldByName("Haben").AsInteger(), 8401);
  EXPECT_EQ(form.RadioGroup1.text(), "QM17 v1");
  form.BitBtn5.click();
  ui::test::settle();
  EXPECT_EQ(form.nummer(), 2);
  EXPECT_EQ(b1_->DPN.FieldByName("Haben").AsInteger(), 8402);
  // A stored list is never rebuilt: an option click only shows its options.
  form.RadioButton2.click();
  ui::test::settle();
  // The click on the other option is undone: the stored method is shown again, and neither the
  // single row of list 2 nor the number of lists changes.
  EXPECT_TRUE(form.RadioButton1.isChecked());
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn WHERE nummer=2"), 1);
  EXPECT_EQ(zahl("SELECT COUNT(*) FROM dpn_st"), 2);
}

}  // namespace
