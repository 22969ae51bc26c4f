// The DTAUS form on the fixture company: the run it opens with, writing the
// file to the folder that stands for the diskette with the accompanying
// note printed (recorded) and the written payments flagged, items the file
// cannot hold left unflagged, a stored run shown read-only however it is
// reached and written again as the kind and to the place it was made with,
// an item still in edit paid as last typed, and the note's number formats.

#include <gtest/gtest.h>

#include <QApplication>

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
#include "app/payments/Zahlungsliste.h"
#include "app/report/testing/ReportTest.h"
#include "engine/access/VDRQuery.h"
#include "engine/sql/parse/VDRSQLQuote.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Strings.h"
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

  static std::string inhalt(const fs::path& datei) {
    std::ifstream ein(datei, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
  }

  // The C records of a DTAUS file, in order.
  static std::vector<std::string> c_saetze(const std::string& bytes) {
    std::vector<std::string> saetze;
    for (size_t c = payments::kDtausBlock; c + 2 * payments::kDtausBlock <= bytes.size(); c += 2 * payments::kDtausBlock)
      saetze.push_back(bytes.substr(c, 2 * payments::kDtausBlock));
    return saetze;
  }

  // The account numbers of the C records of a DTAUS file, in order.
  static std::vector<std::string> konten(const fs::path& datei) {
    std::vector<std::string> nummern;
    for (const std::string& c : c_saetze(inhalt(datei))) nummern.push_back(c.substr(21, 10));
    return nummern;
  }

  // The A record's kind ("LK", "GK") and each C record's text key and
  // account: "GK 51:0001234567 51:0002345678".
  static std::string saetze(const fs::path& datei) {
    const std::string bytes = inhalt(datei);
    if (bytes.size() < payments::kDtausBlock) return "<keine Datei>";
    std::string s = bytes.substr(5, 2);
    for (const std::string& c : c_saetze(bytes)) s += " " + c.substr(44, 2) + ":" + c.substr(21, 10);
    return s;
  }

  // A stored run is shown as it was made: nothing of it can be changed.
  static void nur_lesen(TA15& form) {
    EXPECT_FALSE(form.neu());
    for (const QWidget* w : std::initializer_list<const QWidget*>{&form.DBRadioGroup1, &form.RadioGroup1,
                                                                  &form.RadioGroup2, &form.GroupBox1, &form.GroupBox2,
                                                                  &form.GroupBox3})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << " " << form.DBEdit1.text().toStdString();
    EXPECT_FALSE(form.DBGrid1.Options() & dgEditing);
    EXPECT_TRUE(form.DBGrid1.toolTip().isEmpty());
  }

  // The new run stored unwritten, as an edit in the item dialog stores it.
  void im_dialog_speichern(TA15& form) {
    ui::DialogScript dialoge;
    dialoge.form("A16", [](TForm& f) {
      auto& dialog = dynamic_cast<TA16&>(f);
      ui::test::focus(dialog.DBEdit5);
      ui::test::type_text(dialog.DBEdit5, " erledigt");
      dialog.BitBtn2.click();
    });
    form.DBGrid1DblClick();
    ui::test::settle();
    dialoge.verify();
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
    dialoge.answer((diskette_ / "DTAUS0").string() + " wurde erfolgreich erzeugt.", mrOk);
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

// A bank run pays what it holds once, in both database modes: an item it
// left out goes, an item's deletion frees only its own run's payment, and
// a payment deleted since the run was stored is not paid.
class DtausLaeufe : public DtausFormular, public ::testing::WithParamInterface<int> {
 protected:
  DtausLaeufe() : DtausFormular(GetParam()) {}

  // The run in hand stored without its file, as the item dialog stores it.
  std::string gespeichert(TA15& form) {
    const std::string pfad = als_datei(form);
    b1_->DTA_ST.Post();
    return pfad;
  }
  // "Datei erzeugen", answering the dialogs expected in this order with OK.
  void erzeugen(TA15& form, const std::vector<std::string>& meldungen) {
    ui::DialogScript dialoge;
    for (const std::string& m : meldungen) dialoge.answer(m, mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  // As the window lists it.
  std::string inhaber(int referenz) {
    return Trim(wert("SELECT inhaber FROM dta WHERE referenz=" + std::to_string(referenz)));
  }
  static int ekz_nr(int lieferant) {
    return std::stoi(wert("SELECT nr FROM ekz WHERE lieferant=" + std::to_string(lieferant)));
  }
  static std::string flag(int lieferant) {
    return wert("SELECT exported FROM ekz WHERE lieferant=" + std::to_string(lieferant));
  }
};

TEST_P(DtausLaeufe, APaymentAPrintedListTookIsLeftOutAndLeavesTheRun) {
  ueberweisung(1, 2, 100, "1234567", "37040044");
  ueberweisung(2, 2, 200, "2345678", "37040044");
  data::company_query("UPDATE ekz SET faellig=" + vdr::sql_date_literal(EncodeDate(2026, 3, 4)) +
                      " WHERE lieferant=202")->ExecSQL();
  TA15& f1 = oeffnen();
  const std::string lauf = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = gespeichert(f1);
  schliessen();
  // A payment list takes payment 1 (the other is due later) and is printed.
  TC1& c1 = company_.c1();
  const std::string liste = c1.DZLgetnextnr();
  c1.DZL_ST.Append();
  c1.DZL_ST.FieldByName("Nummer").SetAsString(liste);
  c1.DZL_ST.Post();
  ASSERT_EQ(c1.makeDZL(liste, Date()), 1);
  EXPECT_EQ(payments::liste_markieren(c1, liste).frei.size(), 1u);

  TA15& f2 = oeffnen();
  ASSERT_FALSE(f2.neu());
  ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), lauf);
  erzeugen(f2, {std::string(payments::kSchonAusgefuehrt) + "\r\n" + inhaber(ekz_nr(201)) + ": Lauf " + liste,
                pfad + " wurde erfolgreich erzeugt."});
  EXPECT_EQ(konten(pfad), (std::vector<std::string>{"0002345678"}));
  EXPECT_EQ(flag(201), liste);
  EXPECT_EQ(flag(202), lauf);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta WHERE nummer='" + lauf + "'"), "1");
  EXPECT_EQ(wert("SELECT referenz FROM dta WHERE nummer='" + lauf + "'"), std::to_string(ekz_nr(202)));
  // Nothing is left for a new run.
  f2.SpeedButton4Click();
  ui::test::settle();
  EXPECT_FALSE(f2.neu());
  EXPECT_EQ(flag(201), liste);
}

TEST_P(DtausLaeufe, DeletingALeftOutItemLeavesTheFlagOfTheRunThatPaidIt) {
  ueberweisung(1, 2, 100, "12AB34", "37040044");
  ueberweisung(2, 2, 200, "2345678", "37040044");
  TA15& form = oeffnen();
  const std::string l1 = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string p1 = als_datei(form);
  erzeugen(form, {std::string(payments::kNichtUebernommen) + "\r\n" + inhaber(ekz_nr(201)) +
                      ": Kontonummer fehlt, ist länger als 10 Stellen oder enthält andere Zeichen als Ziffern",
                  p1 + " wurde erfolgreich erzeugt."});
  EXPECT_EQ(konten(p1), (std::vector<std::string>{"0002345678"}));
  EXPECT_EQ(flag(201), "");
  // The account mended, a second run pays payment 1.
  data::company_query("UPDATE kbk SET konto='1234567' WHERE ktonr=201")->ExecSQL();
  form.SpeedButton4Click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  const std::string l2 = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string p2 = als_datei(form);
  erzeugen(form, {p2 + " wurde erfolgreich erzeugt."});
  EXPECT_EQ(konten(p2), (std::vector<std::string>{"0001234567"}));
  EXPECT_EQ(flag(201), l2);

  // The first run's item of payment 1 is deleted: the second run's flag stays.
  ASSERT_TRUE(b1_->DTA_ST.Locate("Nummer", TVariant(l1), {}));
  ASSERT_TRUE(b1_->DTA.Locate("Referenz", TVariant(ekz_nr(201)), {}));
  b1_->DTA.Delete();
  EXPECT_EQ(flag(201), l2);
  EXPECT_EQ(flag(202), l1);
  form.SpeedButton4Click();
  ui::test::settle();
  EXPECT_FALSE(form.neu()) << "nothing is open for a third run";
}

TEST_P(DtausLaeufe, APaymentDeletedWithItsInvoiceIsLeftOutAndListed) {
  ueberweisung(1, 2, 100, "1234567", "37040044");
  ueberweisung(2, 2, 200, "2345678", "37040044");
  data::company_query("UPDATE ekz SET rechnung=50 WHERE lieferant=201")->ExecSQL();
  TA15& f1 = oeffnen();
  const std::string lauf = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = gespeichert(f1);
  const std::string name = inhaber(ekz_nr(201));
  schliessen();
  company_.c1().deleteekz(50);
  ASSERT_EQ(wert("SELECT COUNT(*) FROM ekz"), "1");

  TA15& f2 = oeffnen();
  ASSERT_FALSE(f2.neu());
  erzeugen(f2, {std::string(payments::kSchonAusgefuehrt) + "\r\n" + name + ": " + payments::kZahlungGeloescht,
                pfad + " wurde erfolgreich erzeugt."});
  EXPECT_EQ(konten(pfad), (std::vector<std::string>{"0002345678"}));
  EXPECT_EQ(flag(202), lauf);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM dta WHERE nummer='" + lauf + "'"), "1");
}

INSTANTIATE_TEST_SUITE_P(Modi, DtausLaeufe, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("Speichermodus") : std::string("Dateimodus");
                         });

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

// What the window does to a run, in both database modes.
class DtausLauf : public DtausFormular, public ::testing::WithParamInterface<int> {
 protected:
  DtausLauf() : DtausFormular(GetParam()) {}

  // The amount of the first C record in the window's currency (the euro
  // layout).
  static std::string betrag(const fs::path& datei) {
    const std::vector<std::string> c = c_saetze(inhalt(datei));
    return c.empty() ? "<keine Datei>" : c[0].substr(79, 11);
  }

  // "Datei erzeugen" clicked, as a person clicks it, for a file to pfad.
  static void erzeugen(TA15& form, const std::string& pfad) {
    ui::DialogScript dialoge;
    dialoge.answer(pfad + " wurde erfolgreich erzeugt.", mrOk);
    ui::test::click(form.BitBtn2);
    ui::test::settle();
    dialoge.verify();
  }

  void wieder_wohin_er_ging(int medium) {
    lastschrift(1, 7, "9999999", "37040044");
    TA15& form = oeffnen();
    ASSERT_TRUE(form.neu());
    const std::string ziel = medium == 1 ? als_datei(form) : std::string(payments::kDiskettenPfad);
    const std::string datei = medium == 1 ? ziel : (diskette_ / "DTAUS0").string();
    const auto schreiben = [&](bool wieder) {
      report_test::printer_to_pdf((company_.folder() / "begleitzettel.pdf").string(), 300);
      ui::DialogScript dialoge;
      if (wieder) dialoge.answer(payments::kSchonErzeugt, mrYes);
      if (medium == 0) dialoge.answer(payments::kDisketteEinlegen, mrOk);
      dialoge.answer(datei + " wurde erfolgreich erzeugt.", mrOk);
      form.BitBtn2.click();
      ui::test::settle();
      dialoge.verify();
    };
    schreiben(false);
    fs::remove(datei);
    form.SpeedButton4Click();
    ui::test::settle();
    nur_lesen(form);
    EXPECT_EQ(form.RadioGroup1.ItemIndex(), medium);
    EXPECT_EQ(b1_->DTA_ST.FieldByName("Zielpfad").AsString(), ziel);
    schreiben(true);
    EXPECT_TRUE(fs::exists(datei));
    EXPECT_EQ(fs::exists(diskette_ / "DTAUS0"), medium == 0);
    schliessen();
    TA15& wieder = oeffnen();
    nur_lesen(wieder);
    EXPECT_EQ(wieder.RadioGroup1.ItemIndex(), medium);
  }
};

// A stored transfer run reached again, whichever way, is shown read-only:
// its kind cannot be switched, and it is written as the transfers it holds,
// with no customer's debit flagged for it.
TEST_P(DtausLauf, AStoredRunReachedAgainKeepsItsKind) {
  ueberweisung(1, 2, 100, "1234567", "37040044");
  ueberweisung(2, 2, 200, "2345678", "37040044");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  const std::string nummer = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = als_datei(form);
  im_dialog_speichern(form);
  ASSERT_EQ(wert("SELECT art FROM dta_st WHERE nummer='" + nummer + "'"), "51");
  nur_lesen(form);
  lastschrift(1, 7, "9999999", "37040044");
  lastschrift(2, 8, "8888888", "37040044");

  const std::pair<const char*, void (TA15::*)()> wege[] = {{"Zurück", &TA15::SpeedButton1Click},
                                                            {"Nächster", &TA15::SpeedButton2Click},
                                                            {"Letzter", &TA15::SpeedButton3Click},
                                                            {"Liste...", &TA15::BitBtn1Click}};
  for (const auto& [weg, klick] : wege) {
    SCOPED_TRACE(weg);
    form.SpeedButton4Click();
    ui::test::settle();
    ASSERT_TRUE(form.neu());
    ASSERT_EQ(b1_->DTA_ST.FieldByName("Art").AsInteger(), payments::kDtausLastschriften);
    (form.*klick)();
    ui::test::settle();
    ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), nummer);
    nur_lesen(form);
    EXPECT_EQ(form.RadioGroup1.ItemIndex(), 1);
  }
  // Grabbing checks the layout: nothing overlaps, no caption is cut.
  fs::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(form, std::string(ZR_ARTEFACTS) + "/DTAUS_gespeicherter_Lauf.png"));
  form.DBRadioGroup1.Button(0).click();
  form.RadioGroup1.Button(0).click();
  ui::test::settle();
  EXPECT_EQ(b1_->DTA_ST.FieldByName("Art").AsInteger(), 51);
  EXPECT_EQ(b1_->DTA_ST.State(), dsBrowse);

  ui::DialogScript dialoge;
  dialoge.answer(pfad + " wurde erfolgreich erzeugt.", mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_EQ(saetze(pfad), "GK 51:0001234567 51:0002345678");
  EXPECT_EQ(wert("SELECT art FROM dta_st WHERE nummer='" + nummer + "'"), "51");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM ekz WHERE exported='" + nummer + "'"), "2");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported<>''"), "0");
}

// A run whose file failed is stored: the window shows it read-only at once.
TEST_P(DtausLauf, ARunWhoseFileFailedIsShownStored) {
  ueberweisung(1, 2, 100, "1234567", "37040044");
  TA15& form = oeffnen();
  const std::string nummer = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = als_datei(form);
  fs::create_directories(pfad);  // in the way of the file
  {
    data::testing::message_recorder meldungen;
    form.BitBtn2.click();
    ui::test::settle();
    EXPECT_EQ(meldungen.messages().size(), 1u);
  }
  EXPECT_EQ(wert("SELECT art FROM dta_st WHERE nummer='" + nummer + "'"), "51");
  nur_lesen(form);
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=201"), "");
}

// A written debit run reached again and written once more (after the
// question) is the same debit file; the supplier due since is not paid.
TEST_P(DtausLauf, AWrittenDebitRunWrittenAgainStaysADebitRun) {
  lastschrift(1, 7, "9999999", "37040044");
  lastschrift(2, 8, "8888888", "37040044");
  TA15& form = oeffnen();
  const std::string nummer = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = als_datei(form);
  ui::DialogScript dialoge;
  dialoge.answer(pfad + " wurde erfolgreich erzeugt.", mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  ueberweisung(9, 2, 50, "5555555", "37040044");
  form.SpeedButton4Click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  ASSERT_EQ(b1_->DTA_ST.FieldByName("Art").AsInteger(), 51);
  form.SpeedButton1Click();
  ui::test::settle();
  ASSERT_EQ(b1_->DTA_ST.FieldByName("Nummer").AsString(), nummer);
  nur_lesen(form);
  form.DBRadioGroup1.Button(1).click();
  ui::test::settle();
  dialoge.answer(payments::kSchonErzeugt, mrYes);
  dialoge.answer(pfad + " wurde erfolgreich erzeugt.", mrOk);
  form.BitBtn2.click();
  ui::test::settle();
  dialoge.verify();
  EXPECT_EQ(saetze(pfad), "LK 05:0009999999 05:0008888888");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='" + nummer + "'"), "2");
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=209"), "");
}

// An item still in edit when "Datei erzeugen" is pressed: the file pays the
// account and amount last typed, and the stored item says the same.
TEST_P(DtausLauf, TheFilePaysAnItemEditedInTheDataset) {
  lastschrift(1, 46.56, "1234567", "37040044");
  TA15& form = oeffnen();
  ASSERT_TRUE(form.neu());
  const std::string nummer = b1_->DTA_ST.FieldByName("Nummer").AsString();
  const std::string pfad = als_datei(form);
  // As the item dialog leaves an item it was closed over.
  b1_->DTA.First();
  b1_->DTA.Edit();
  b1_->DTA.FieldByName("Konto").SetAsString("7777777");
  b1_->DTA.FieldByName("Betrag").SetAsFloat(50);
  erzeugen(form, pfad);
  EXPECT_EQ(saetze(pfad), "LK 05:0007777777");
  EXPECT_EQ(betrag(pfad), payments::nullplus(50 * 100 * form.waehrungsfaktor, 11));
  EXPECT_EQ(wert("SELECT konto FROM dta WHERE nummer='" + nummer + "'"), "7777777");
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), nummer);
}

// The account typed into the grid, its cell left with Return or still
// open when the button is clicked.
TEST_P(DtausLauf, TheFilePaysTheAccountTypedIntoTheGrid) {
  for (const bool mit_return : {true, false}) {
    SCOPED_TRACE(mit_return ? "Return" : "offen");
    lastschrift(mit_return ? 1 : 2, 46.56, "1234567", "37040044");
    TA15& form = oeffnen();
    if (!form.neu()) form.SpeedButton4Click();
    ASSERT_TRUE(form.neu());
    const std::string nummer = b1_->DTA_ST.FieldByName("Nummer").AsString();
    const std::string pfad = als_datei(form);
    QTableView& raster = form.DBGrid1.View();
    raster.setCurrentIndex(raster.model()->index(0, 1));
    ui::test::focus(raster);
    ui::test::press_key(raster, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, &raster);
    ui::test::press_key(*editor, Qt::Key_A, Qt::ControlModifier);
    ui::test::type_text(*editor, "7777777");
    if (mit_return) ui::test::press_key(*editor, Qt::Key_Return);
    ui::test::settle();
    erzeugen(form, pfad);
    EXPECT_EQ(saetze(pfad), "LK 05:0007777777");
    EXPECT_EQ(betrag(pfad), payments::nullplus(46.56 * 100 * form.waehrungsfaktor, 11));
    EXPECT_EQ(wert("SELECT konto FROM dta WHERE nummer='" + nummer + "'"), "7777777");
    schliessen();
  }
}

// A written run goes again where it went: "Neuer DTAUS" with nothing open,
// and opening the window again, leave its medium and target as they were,
// and the message names the file written.
TEST_P(DtausLauf, AWrittenDisketteRunGoesAgainToTheDiskette) { wieder_wohin_er_ging(0); }

TEST_P(DtausLauf, AWrittenFileRunGoesAgainToItsFile) { wieder_wohin_er_ging(1); }

INSTANTIATE_TEST_SUITE_P(Datenbankmodus, DtausLauf, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Datei") : std::string("Speicher");
                         });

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
