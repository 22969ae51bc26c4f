// The DTAUS form on the fixture company: the run it opens with, writing the
// file to the folder that stands for the diskette with the accompanying
// note printed (recorded) and the written payments flagged, items the file
// cannot hold left unflagged, and the note's number formats.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/MessageRecorder.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/A15_.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/Payments.h"
#include "app/report/testing/ReportTest.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;

data::testing::company_fixture::options im_modus(int datenbankmodus) {
  data::testing::company_fixture::options wie;
  wie.datenbankmodus = datenbankmodus;
  return wie;
}

class DtausFormular : public ui::test::FormTest {
 protected:
  explicit DtausFormular(int datenbankmodus = 0) : company_(im_modus(datenbankmodus)) {}

  void SetUp() override {
    TC1& c1 = company_.c1();
    c1.seteinstellung(1, 0, "Muster GmbH", "");
    c1.seteinstellung(5, 0, "Köln", "");
    c1.seteinstellung(10, 0, "1111111", "");
    c1.seteinstellung(11, 0, "37040044", "");
    c1.seteinstellung(12, 0, "Erste Bank", "");
    c1.seteinstellung(15, 0, "2222222", "");
    c1.seteinstellung(16, 0, "50010517", "");
    c1.seteinstellung(17, 0, "Zweite Bank", "");
    c1.seteinstellung(payments::kDiskettenOrdner, 0, diskette_.string(), "");
    fs::remove_all(diskette_);
  }
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // A payment to supplier nr by transfer of kind art from its account.
  void ueberweisung(int nr, int art, double betrag, const std::string& konto, const std::string& blz) {
    TC1& c1 = company_.c1();
    const int lieferant = 200 + nr;
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(lieferant);
    c1.KK.FieldByName("Art").SetAsInteger(2);
    c1.KK.FieldByName("Name1").SetAsString("Lieferant " + std::to_string(nr));
    c1.KK.Post();
    c1.KBK.Append();
    c1.KBK.FieldByName("Ktonr").SetAsInteger(lieferant);
    c1.KBK.FieldByName("Konto").SetAsString(konto);
    c1.KBK.FieldByName("Blz").SetAsString(blz);
    c1.KBK.Post();
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
    c1.EKZ.FieldByName("Art").SetAsInteger(art);
    c1.EKZ.FieldByName("Zahlung").SetAsFloat(betrag);
    c1.EKZ.FieldByName("Faellig").SetAsDateTime(EncodeDate(2026, 3, 2));
    c1.EKZ.Post();
  }

  // A customer's receipt by direct debit from its account.
  void lastschrift(int nr, double betrag, const std::string& konto, const std::string& blz) {
    TC1& c1 = company_.c1();
    const int kunde = 100 + nr;
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kunde);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Kunde " + std::to_string(nr));
    c1.KK.Post();
    c1.VKZST.Append();
    c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
    c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
    c1.VKZST.FieldByName("Art").SetAsInteger(5);
    c1.VKZST.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 3, 2));
    c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
    c1.VKZST.FieldByName("ZMkto").SetAsString(konto);
    c1.VKZST.FieldByName("ZMbank").SetAsString(blz);
    c1.VKZST.Post();
  }

  TA15& oeffnen() {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    form_ = CreateForm<TA15>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }

  static std::string wert(const std::string& sql) {
    const auto q = data::company_query(sql);
    q->Open();
    return q->Eof() ? "<keiner>" : q->Fields()[0].AsString();
  }

  // The new run goes to a file: its path.
  std::string als_datei(TA15& form) {
    form.RadioGroup1.Button(1).click();
    ui::test::settle();
    return b1_->DTA_ST.FieldByName("Zielpfad").AsString();
  }

  void schliessen() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
    b1_.reset();
  }

  // The account numbers of the C records of a DTAUS file, in order.
  static std::vector<std::string> konten(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(ein), {}};
    std::vector<std::string> nummern;
    for (size_t c = payments::kDtausBlock; c + 2 * payments::kDtausBlock <= bytes.size(); c += 2 * payments::kDtausBlock)
      nummern.push_back(bytes.substr(c + 21, 10));
    return nummern;
  }

  data::testing::company_fixture company_;
  const fs::path diskette_ = company_.folder() / "diskette";
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TA15> form_;
};

TEST_F(DtausFormular, Bank2TransfersMakeATransferRunWhoseNoteRepeatsTheFile) {
  ueberweisung(1, 6, 10, "123456", "10020500");
  ueberweisung(2, 6, 10, "234567", "10020500");
  ueberweisung(3, 6, 10, "345678", "10020500");
  ueberweisung(4, 6, 10, "456789", "1002050");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(A15, &form);
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), "260302U1");
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Art").AsInteger(), 51);
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Konto").AsString(), "2222222");
  EXPECT_EQ(b1_->DTA_ST.FieldByName("BLZ").AsString(), "50010517");
  EXPECT_EQ(form.RadioGroup2.ItemIndex(), 1);
  EXPECT_EQ(form.RadioGroup1.text(), payments::kDiskette);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta WHERE nummer='260302U1'"), "4");

  print::RecordingCanvas* aufnahme = nullptr;
  form.ReportWorks1.SetCanvasWrapper([&aufnahme](std::unique_ptr<print::Canvas> inner) {
    auto r = std::make_unique<print::RecordingCanvas>(std::move(inner));
    aufnahme = r.get();
    return r;
  });
  report_test::printer_to_pdf((company_.folder() / "begleitzettel.pdf").string(), 300);
  {
    ui::DialogScript dialoge;
    dialoge.answer(payments::kDisketteEinlegen, mrOk);
    dialoge.answer("Nicht in die Datei übernommen (bleiben für einen späteren Lauf offen):\r\nLIEFERANT 4: "
                   "Bankleitzahl nicht achtstellig oder mit 0 am Anfang",
                   mrOk);
    dialoge.answer("A:\\DTAUS0 wurde erfolgreich erzeugt.", mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_FALSE(form.neu());
  EXPECT_EQ(form.nr1, 3);
  EXPECT_EQ(form.nr2, 1533);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM ekz WHERE exported='260302U1'"), "3");
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=204"), "");

  // The file in the folder standing for the diskette, kept to look at.
  std::ifstream ein(diskette_ / "DTAUS0", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(ein), {}};
  ASSERT_EQ(bytes.size(), 128u + 3 * 256 + 128);
  fs::create_directories(ZR_ARTEFACTS);
  std::ofstream(std::string(ZR_ARTEFACTS) + "/formular_DTAUS0", std::ios::binary) << bytes;
  const std::string e = bytes.substr(bytes.size() - 128);
  EXPECT_EQ(e.substr(10, 7), "0000003");
  EXPECT_EQ(e.substr(64, 13), "0000000001533");
  EXPECT_EQ(e.substr(30, 17), "00000000000703701");
  EXPECT_EQ(e.substr(47, 17), "00000000030061500");

  ASSERT_NE(aufnahme, nullptr);
  const std::string dump = aufnahme->dump();
  for (const char* text : {"\"Anzahl der Überweisungen\"", "\"3\"", "\"15,33\"", "\"0,00\"", "\"703.701\"",
                           "\"30.061.500\"", "\"Zweite Bank\"", "\"2222222\"", "\"DTAUS0\""})
    EXPECT_NE(dump.find(text), std::string::npos) << text;
}

TEST_F(DtausFormular, DebitRunToAFileWithItsListAndTheRunList) {
  lastschrift(1, 10, "123456", "37040044");
  lastschrift(2, 5.5, "234567", "37040044");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), "260302L1");
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Art").AsInteger(), 5);
  const std::string pfad = als_datei(form);
  EXPECT_EQ(fs::path(pfad).filename(), "dtaus260302L1");

  print::RecordingCanvas* aufnahme = nullptr;
  form.ReportWorks1.SetCanvasWrapper([&aufnahme](std::unique_ptr<print::Canvas> inner) {
    auto r = std::make_unique<print::RecordingCanvas>(std::move(inner));
    aufnahme = r.get();
    return r;
  });
  report_test::printer_to_pdf((company_.folder() / "liste.pdf").string(), 300);
  form.CheckBox2.setChecked(true);
  {
    ui::DialogScript dialoge;
    dialoge.choose(ui::DialogKind::print, std::string());
    dialoge.answer(pfad + " wurde erfolgreich erzeugt.", mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_EQ(fs::file_size(pfad), 128u + 2 * 256 + 128);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='260302L1'"), "2");
  ASSERT_NE(aufnahme, nullptr);
  const std::string liste = aufnahme->dump();
  for (const char* text : {"\"Banküberweisungsliste - Muster GmbH \"", "\"DTA - Nr. 260302L1 vom 02.03.2026\"",
                           "\"KUNDE 1", "\"234567\"", "\"Commerzbank\""})
    EXPECT_NE(liste.find(text), std::string::npos) << text;
  EXPECT_EQ(liste.find("Datenträger-Begleitzettel"), std::string::npos);

  // A stored run: the list of runs opens, and a new run starts only by its button.
  EXPECT_FALSE(form.neu());
  ui::DialogScript dialoge;
  dialoge.form("A18", mrOk);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_TRUE(dialoge.done());
}

TEST_F(DtausFormular, ItemDialogDeletesAnItemOfTheNewRun) {
  lastschrift(1, 10, "123456", "37040044");
  lastschrift(2, 5.5, "234567", "37040044");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  ui::DialogScript dialoge;
  dialoge.form("A16", [](TForm& f) {
    auto& dialog = dynamic_cast<TA16&>(f);
    dialog.BitBtn1.click();
    dialog.BitBtn2.click();
  });
  form.DBGrid1DblClick();
  ui::test::settle();
  EXPECT_TRUE(dialoge.done());
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta WHERE nummer='260302L1'"), "1");
}

// The run is stored before its payments carry its number: a run that
// cannot be stored leaves no payment flagged for it and no file.
TEST_F(DtausFormular, ARunThatCannotBeStoredFlagsNothing) {
  lastschrift(1, 10, "123456", "37040044");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  const std::string pfad = als_datei(form);
  b1_->DTA_ST.BeforePost = [](TDataSet&) { throw Exception("Datenträger voll"); };
  data::testing::message_recorder meldungen;
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(meldungen.messages(), std::vector<std::string>{"Datenträger voll"});
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='260302L1'"), "0");
  EXPECT_FALSE(fs::exists(pfad));
  b1_->DTA_ST.BeforePost = nullptr;
  b1_->DTA_ST.Cancel();
}

// A stored run whose file failed holds its debits until a new run takes
// them over (with a message); the new run's file holds them, the old run
// has nothing left to write, and writing a written run asks first: one
// file holds the two debits, each flagged for that file's run.
TEST_F(DtausFormular, ADebitGoesOutInOneFileOnly) {
  lastschrift(1, 10, "123456", "37040044");
  lastschrift(2, 5.5, "234567", "37040044");
  TA15& f1 = oeffnen();
  const std::string p1 = als_datei(f1);
  fs::create_directories(p1);  // in the way of the file: the run is stored, its file fails, saying why
  {
    ui::DialogScript dialoge;
    dialoge.answer(std::string(payments::kFehlerSchreiben) + "\r\nDie Datei " + p1 +
                       " kann nicht angelegt werden: an ihrer Stelle steht ein Ordner.",
                   mrOk);
    f1.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta_st"), "1");
  schliessen();
  fs::remove_all(p1);

  TA15& f2 = oeffnen();
  ASSERT_FALSE(f2.neu());
  {
    ui::DialogScript dialoge;
    dialoge.answer("Diese Zahlungen gehörten zu gespeicherten Läufen, deren Datei nicht erzeugt wurde, und gehören "
                   "jetzt zum Lauf 260302L2:\r\nLauf 260302L1: Zahlungen 1, 2",
                   mrOk);
    f2.SpeedButton4Click();
    ui::test::settle();
    dialoge.verify();
  }
  ASSERT_TRUE(f2.neu());
  const std::string p2 = als_datei(f2);
  {
    ui::DialogScript dialoge;
    dialoge.answer(p2 + " wurde erfolgreich erzeugt.", mrOk);
    f2.BitBtn2.click();
    ui::test::settle();
    // Written already: asked, and left as it is.
    dialoge.answer(payments::kSchonErzeugt, mrNo);
    f2.BitBtn2.click();
    ui::test::settle();
    // Back to the first run: its payments went out with the second.
    f2.SpeedButton1Click();
    ui::test::settle();
    ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), "260302L1");
    dialoge.answer(payments::kNichtsZuTun, mrOk);
    f2.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_FALSE(fs::exists(p1));
  EXPECT_EQ(konten(p2), (std::vector<std::string>{"0000123456", "0000234567"}));
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='260302L2'"), "2");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta WHERE nummer='260302L1'"), "0");
}

// Two stored runs holding the same debits, as runs stored before a new run
// took its payments over could: once one is written, the other lists them
// as gone out with that run and writes nothing.
TEST_F(DtausFormular, ARunWhoseDebitsWentOutWithAnotherWritesNothing) {
  lastschrift(1, 10, "123456", "37040044");
  lastschrift(2, 5.5, "234567", "37040044");
  TC1& c1 = company_.c1();
  for (const char* nummer : {"260301L1", "260301L2"}) {
    c1.DTA_ST.Append();
    c1.DTA_ST.FieldByName("Nummer").SetAsString(nummer);
    c1.DTA_ST.FieldByName("Art").SetAsInteger(5);
    c1.DTA_ST.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 3, 1));
    c1.DTA_ST.FieldByName("Konto").SetAsString("1111111");
    c1.DTA_ST.FieldByName("BLZ").SetAsString("37040044");
    c1.DTA_ST.FieldByName("Zielpfad").SetAsString((company_.folder() / nummer).string());
    c1.DTA_ST.Post();
    for (const auto& [nr, konto] : {std::pair{1, "123456"}, std::pair{2, "234567"}}) {
      c1.DTA.Append();
      c1.DTA.FieldByName("Nummer").SetAsString(nummer);
      c1.DTA.FieldByName("Referenz").SetAsInteger(nr);
      c1.DTA.FieldByName("Inhaber").SetAsString("KUNDE " + std::to_string(nr));
      c1.DTA.FieldByName("Konto").SetAsString(konto);
      c1.DTA.FieldByName("BLZ").SetAsString("37040044");
      c1.DTA.FieldByName("Betrag").SetAsFloat(10);
      c1.DTA.FieldByName("Verwendung").SetAsString("RE");
      c1.DTA.Post();
    }
  }
  TA15& form = oeffnen();
  ASSERT_FALSE(form.neu());
  form.SpeedButton3Click();
  ui::test::settle();
  ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), "260301L2");
  form.RadioGroup1.SetItemIndex(1);
  ui::DialogScript dialoge;
  dialoge.answer((company_.folder() / "260301L2").string() + " wurde erfolgreich erzeugt.", mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  form.SpeedButton1Click();
  ui::test::settle();
  ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), "260301L1");
  dialoge.answer(std::string(payments::kSchonAusgefuehrt) + "\r\nKUNDE 1: Lauf 260301L2\r\nKUNDE 2: Lauf 260301L2",
                 mrOk);
  dialoge.answer(payments::kNichtsZuTun, mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_FALSE(fs::exists(company_.folder() / "260301L1"));
  EXPECT_EQ(konten(company_.folder() / "260301L2"), (std::vector<std::string>{"0000123456", "0000234567"}));
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='260301L2'"), "2");
}

// Every item left out (no account the record can hold): no file of only
// its A and E records, the items listed, and the run stays new.
TEST_F(DtausFormular, EveryItemLeftOutWritesNoFile) {
  lastschrift(1, 10, "12AB34", "37040044");
  lastschrift(2, 5.5, "234567", "3704004");
  TA15& form = oeffnen();
  const std::string pfad = als_datei(form);
  ui::DialogScript dialoge;
  dialoge.answer(std::string(payments::kNichtUebernommen) +
                     "\r\nKUNDE 1: Kontonummer fehlt, ist länger als 10 Stellen oder enthält andere Zeichen als "
                     "Ziffern\r\nKUNDE 2: Bankleitzahl nicht achtstellig oder mit 0 am Anfang",
                 mrOk);
  dialoge.answer(payments::kNichtsZuTun, mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_FALSE(fs::exists(pfad));
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported<>''"), "0");
}

TEST_F(DtausFormular, NothingOpenClosesAtOnce) {
  TA15& form = oeffnen();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta_st"), "0");
}

TEST_F(DtausFormular, CancelledDisketteWritesAndFlagsNothing) {
  ueberweisung(1, 2, 10, "123456", "10020500");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  ui::DialogScript dialoge;
  dialoge.answer(payments::kDisketteEinlegen, mrCancel);
  dialoge.answer(payments::kFehlerErzeugen, mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  EXPECT_TRUE(dialoge.done());
  EXPECT_TRUE(form.neu());
  EXPECT_FALSE(fs::exists(diskette_ / "DTAUS0"));
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=201"), "");
}

TEST_F(DtausFormular, OpensThroughTheRegistry) {
  ueberweisung(1, 2, 10, "123456", "10020500");
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  payments::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular(mainwindow::kTA15);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Zahlungsverkehr - Datenträgeraustausch");
}

// Memory mode with a company file that cannot take the run: the window
// says why and that nothing was booked, and no part of the copy of the
// company file is left beside it.
class DtausSpeichermodus : public DtausFormular {
 protected:
  DtausSpeichermodus() : DtausFormular(1) {}
};

// Files of this process grow no further than grenze bytes while it lives,
// as on a disk that fills up during the write.
class dateigrenze {
 public:
  explicit dateigrenze(rlim_t grenze) {
    getrlimit(RLIMIT_FSIZE, &vorher_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit neu{grenze, vorher_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &neu);
  }
  ~dateigrenze() {
    setrlimit(RLIMIT_FSIZE, &vorher_);
    std::signal(SIGXFSZ, signal_);
  }
  dateigrenze(const dateigrenze&) = delete;
  dateigrenze& operator=(const dateigrenze&) = delete;

 private:
  rlimit vorher_{};
  void (*signal_)(int) = nullptr;
};

TEST_F(DtausSpeichermodus, ACompanyFileThatCannotBeWrittenShowsWhy) {
  lastschrift(1, 10, "123456", "37040044");
  TA15& form = oeffnen();
  const std::string pfad = als_datei(form);
  const fs::path firma = fs::path(company_.c1().getaliaspath()) / "zr45v2.vdr";
  data::testing::message_recorder meldungen;
  {
    const dateigrenze voll(fs::file_size(firma) / 2);
    form.BitBtn2.click();
    ui::test::settle();
  }
  ASSERT_EQ(meldungen.messages().size(), 1u);
  const std::string meldung = meldungen.messages()[0];
  // The reason comes first; the tables it kept out only by their count.
  const size_t grund = meldung.find(std::strerror(EFBIG)),
               tabellen = meldung.find(" Tabellen konnten deshalb nicht in die Datei zr45v2.vdr zurückgeschrieben werden");
  ASSERT_NE(grund, std::string::npos) << meldung;
  ASSERT_NE(tabellen, std::string::npos) << meldung;
  EXPECT_LT(grund, tabellen) << meldung;
  EXPECT_LT(meldung.size(), 600u) << "no list of table names: " << meldung;
  EXPECT_TRUE(meldung.ends_with(std::string("Die Datei ist unverändert.\r\n") + payments::kNichtsGebucht)) << meldung;
  EXPECT_FALSE(fs::exists(firma.string() + ".schreiben")) << "a part of the copy was left";
  EXPECT_FALSE(fs::exists(pfad));
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported<>''"), "0");
}

TEST(DtausSummen, NoteFormats) {
  const struct {
    double x;
    const char* formstr;
    const char* formstr1;
  } faelle[] = {{0, "0,00", "0"}, {15.33, "15,33", "15"}, {1234567.891, "1.234.567,89", "1.234.568"}};
  for (const auto& f : faelle) {
    EXPECT_EQ(payments::formstr(f.x), f.formstr) << f.x;
    EXPECT_EQ(payments::formstr1(f.x), f.formstr1) << f.x;
  }
}

}  // namespace
