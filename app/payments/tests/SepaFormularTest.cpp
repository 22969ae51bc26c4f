// The SEPA form driven as a person drives it on the fixture company: which
// run it opens with, its message when nothing is due, writing the file
// (validated against the published schema) with the payments flagged, the
// cancelling after its question, "Neue SEPA-Einreichung" finding what is
// due in any kind, a file already there replaced only after a question, and
// the refusal of a tenth run of the day.

#include <gtest/gtest.h>

#include <QAbstractItemModel>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>
#include <memory>
#include <string>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/CompanyData.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/data/testing/MessageRecorder.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Laufabschluss.h"
#include "app/payments/Payments.h"
#include "app/payments/SEPA_.h"
#include "app/report/testing/ReportTest.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/UiTest.h"

namespace {

namespace fs = std::filesystem;

// The fixture takes its database mode in the constructor's initializer list, so the options are
// built in a function; fields other than the mode keep their defaults. The tests use 0 and 1,
// which the suite at the end names Dateimodus and Speichermodus.
data::testing::company_fixture::options im_modus(int datenbankmodus) {
  data::testing::company_fixture::options wie;
  wie.datenbankmodus = datenbankmodus;
  return wie;
}

// The tenth-run test scripts this text twice, once before the form opens and once before the
// click, so it has to match the form's wording exactly.
constexpr const char* kNeunLaeufe =
    "Heute wurden bereits neun Läufe dieser Art angelegt. Ein weiterer Lauf ist erst morgen möglich.";

// A test books what is due first, then calls oeffnen(), because the form chooses its run and
// collects the entries while it opens. Settings and stored submissions also have to be in place by
// then, and so does the answer to a message expected during opening.
class SepaFormular : public ui::test::FormTest {
 protected:
  // The mode is a constructor argument because company_ is built before SetUp runs; derived
  // fixtures pass 1 or their test parameter.
  explicit SepaFormular(int datenbankmodus = 0) : company_(im_modus(datenbankmodus)) {}

  // The values come back in the expectations: the name of setting 1 heads the printed list, and
  // the IBAN of setting 14 is the bank the form offers. Setting 172 admits debits; the transfer
  // test sets it to FALSE before it opens the form.
  void SetUp() override {
    TC1& c1 = company_.c1();
    c1.seteinstellung(1, 0, "Muster & Söhne GmbH", "");
    c1.seteinstellung(14, 0, "DE89370400440532013000", "");
    c1.seteinstellung(13, 0, "COBADEFFXXX", "");
    c1.seteinstellung(172, 0, "TRUE", "");
    c1.seteinstellung(175, 0, "DE98ZZZ09999999999", "");
    c1.seteinstellung(176, 0, "NW", "");
    c1.seteinstellung(44, 0, (company_.folder() / "zv").string(), "");
  }
  // The form goes before b1_, whose tables it works on, and pending events are run while the form
  // still exists. form_ is null when a test did not go through oeffnen(), as in the registry test.
  void TearDown() override {
    if (form_) {
      form_->Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
  }

  // A customer's receipt by direct debit under a mandate of kind mart.
  void lastschrift(int nr, const std::string& name, const std::string& iban, double betrag, int mart) {
    TC1& c1 = company_.c1();
    // Customers are numbered from 100 and suppliers from 200, so debit 1 (customer 101) and
    // transfer 1 (supplier 201) can share the KK table. This holds while nr stays below 100.
    const int kunde = 100 + nr;
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kunde);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString(name);
    c1.KK.Post();
    c1.KMANDATE.Append();
    c1.KMANDATE.FieldByName("Nr").SetAsInteger(kunde);
    c1.KMANDATE.FieldByName("Art").SetAsInteger(mart);
    // Tests find the mandate by this text: receipt 1 runs under M-1.
    c1.KMANDATE.FieldByName("Mandat").SetAsString("M-" + std::to_string(nr));
    c1.KMANDATE.FieldByName("SignDate").SetAsDateTime(EncodeDate(2025, 1, 10));
    c1.KMANDATE.Post();
    c1.VKZST.Append();
    c1.VKZST.FieldByName("Nr").SetAsInteger(nr);
    c1.VKZST.FieldByName("Kunde").SetAsInteger(kunde);
    c1.VKZST.FieldByName("Art").SetAsInteger(5);
    c1.VKZST.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 3, 1));
    c1.VKZST.FieldByName("Betrag").SetAsFloat(betrag);
    // An empty IBAN is allowed here; it gives a receipt that is collected but left out of the
    // file.
    c1.VKZST.FieldByName("ZMiban").SetAsString(iban);
    // MNr is not set above but read back from the mandate just posted. The mandate therefore has
    // to be posted first and still be the current record of KMANDATE when the receipt is filled
    // in.
    c1.VKZST.FieldByName("ZMMandat").SetAsInteger(c1.KMANDATE.FieldByName("MNr").AsInteger());
    c1.VKZST.Post();
  }

  // A payment to a supplier by transfer to its account, from bank 1 (art 2)
  // or bank 2 (art 6).
  void ueberweisung(int nr, const std::string& iban, const std::string& bic, double betrag, int art = 2) {
    TC1& c1 = company_.c1();
    // The tests query ekz by this number: transfer 1 is lieferant 201, transfer 2 is 202.
    const int lieferant = 200 + nr;
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(lieferant);
    c1.KK.FieldByName("Art").SetAsInteger(2);
    c1.KK.FieldByName("Name1").SetAsString("Lieferant " + std::to_string(nr));
    c1.KK.Post();
    c1.KBK.Append();
    c1.KBK.FieldByName("Ktonr").SetAsInteger(lieferant);
    c1.KBK.FieldByName("IBAN").SetAsString(iban);
    // The BIC may be empty. That is enough for a German IBAN, while a foreign one is then left out
    // of the file with a message.
    c1.KBK.FieldByName("Bic").SetAsString(bic);
    c1.KBK.Post();
    c1.EKZ.Append();
    c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
    c1.EKZ.FieldByName("Art").SetAsInteger(art);
    c1.EKZ.FieldByName("Zahlung").SetAsFloat(betrag);
    // This date is three days after the day the runs are numbered for, 2026-03-02, and the tests
    // still expect the payment to be collected.
    c1.EKZ.FieldByName("Faellig").SetAsDateTime(EncodeDate(2026, 3, 5));
    c1.EKZ.Post();
  }

  // Checks a file the form wrote against the published schema, keeping a
  // copy to look at.
  static void pruefe_schema(const std::string& pfad, const std::string& name, const std::string& schema) {
    fs::create_directories(ZR_ARTEFACTS);
    const std::string kopie = std::string(ZR_ARTEFACTS) + "/" + name;
    // The copy has a fixed name, so one left by an earlier test run must be overwritten; without
    // the option copy_file would throw.
    fs::copy_file(pfad, kopie, fs::copy_options::overwrite_existing);
    // The validator's messages go to a log beside the copy, and the failure text names that log. A
    // nonzero exit fails the check, whether the file is invalid or xmllint could not be started.
    const std::string befehl =
        "xmllint --noout --schema " + std::string(ZR_SCHEMAS) + "/" + schema + " " + kopie + " 2>" + kopie + ".log";
    EXPECT_EQ(std::system(befehl.c_str()), 0) << kopie << ".log";
  }

  // Creates the data module before the form, shows the form and lets its events finish, so the
  // caller sees the run it settled on. The reference stays valid until TearDown, even if the form
  // has closed itself by then.
  TSEPA& oeffnen() {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    form_ = CreateForm<TSEPA>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }

  // Returns the first column of the first row as text. A query without rows gives "<keiner>",
  // which keeps a missing row apart from an empty field: an empty "exported" means that the
  // payment exists and is not flagged.
  static std::string wert(const std::string& sql) {
    const auto q = data::company_query(sql);
    q->Open();
    return q->Eof() ? "<keiner>" : q->Fields()[0].AsString();
  }

  // Members are destroyed in reverse order, so the company outlives both the tables and the form
  // that use it.
  data::testing::company_fixture company_;
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<TSEPA> form_;
};

TEST_F(SepaFormular, OnlyBusinessDebitsDueOpensABusinessRun) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 13);
  TSEPA& form = oeffnen();
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Art").AsInteger(), 15);
  // A number is the day, a letter for the kind and a counter within the day: 20260302F1 is the
  // first run of kind 15 on 2026-03-02. Kind 5 has the letter L and kind 51 the letter U.
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302F1");
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kDateiErzeugen);
  EXPECT_EQ(form.DBRadioGroup1.Value(), "15");
  // The entry is in sepa_e as soon as the form has opened, before a file is written.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e WHERE nummer='20260302F1'"), "1");
  EXPECT_TRUE(form.isVisible());
  // A click on the file-name label goes to the file name.
  ui::test::click(form.Label4);
  EXPECT_TRUE(form.DBEdit2.hasFocus());
}

// The grid of a new submission shows the debits it collected, as they go
// into the file.
TEST_F(SepaFormular, TheNewSubmissionsGridShowsItsDebits) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  lastschrift(2, "Firma Zwei", "DE89370400440532013000", 20, 3);
  TSEPA& form = oeffnen();
  ASSERT_TRUE(form.neu());
  // Reads the model behind the grid's view, so the check covers what the rows display and not just
  // what the table holds.
  const QAbstractItemModel* model = form.DBGrid1.View().model();
  ASSERT_NE(model, nullptr);
  std::vector<std::string> inhaber;
  for (int row = 0; row < model->rowCount(); ++row)
    inhaber.push_back(model->index(row, 0).data().toString().trimmed().toStdString());
  // Comparing the whole list also checks the order and that there is no further row.
  EXPECT_EQ(inhaber, (std::vector<std::string>{"Firma Eins", "Firma Zwei"}));
}

// An entry's IBAN and BIC are checked where they are typed, by the check
// the file writer makes later: what a bank would refuse stays out of the
// entry with the reason, a sound value is stored in its normal form.
TEST_F(SepaFormular, AnEntrysBankDataIsCheckedWhereItIsTyped) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  oeffnen();
  const auto dialog = CreateForm<TSepaa>();
  dialog->Show();
  ui::test::settle();
  struct fall {
    TDBEdit* feld;
    const char* getippt;
    const char* meldung;  // nullptr: taken
  };
  // Check digits 99 need a test of their own. The IBAN check takes a remainder modulo 97, and 99
  // leaves 2 just as 02 does, so DE99120300000000202051 would pass wherever DE02120300000000202051
  // passes. DE01 with the same account fails the remainder itself. The last two cases are typed in
  // lower case and must be taken.
  const fall faelle[] = {
      {&dialog->DBEdit2, "DE99120300000000202051",
       "Die IBAN DE99120300000000202051 wurde nicht übernommen: Prüfziffern 99 der IBAN gibt es nicht, sie liegen "
       "zwischen 02 und 98."},
      {&dialog->DBEdit2, "DE01120300000000202051",
       "Die IBAN DE01120300000000202051 wurde nicht übernommen: Prüfziffer der IBAN falsch."},
      {&dialog->DBEdit3, "COBADEFFX", "Die BIC COBADEFFX wurde nicht übernommen: BIC hat nicht 8 oder 11 Zeichen."},
      {&dialog->DBEdit2, "de02500105170137075030", nullptr},
      {&dialog->DBEdit3, "cobadeffxxx", nullptr},
  };
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.getippt);
    ui::DialogScript dialoge;
    if (f.meldung != nullptr) dialoge.answer(f.meldung, mrOk);
    f.feld->setFocus();
    // The field already holds the entry's value; with everything selected, typing replaces it
    // instead of adding to it.
    f.feld->selectAll();
    ui::test::type_text(*f.feld, f.getippt);
    ui::test::press_key(*f.feld, Qt::Key_Return);
    ui::test::settle();
    dialoge.verify();
    if (f.meldung != nullptr) {
      // Drops the refused edit, so the next case starts again from the stored entry.
      b1_->SEPA_E.Cancel();
      ui::test::settle();
    }
  }
  dialog->BitBtn2.click();
  ui::test::settle();
  // The company has one entry only, so the query needs no condition. Both values come back in
  // capitals although they were typed in lower case.
  EXPECT_EQ(wert("SELECT iban FROM sepa_e"), "DE02500105170137075030");
  EXPECT_EQ(wert("SELECT bic FROM sepa_e"), "COBADEFFXXX");
}

TEST_F(SepaFormular, TheShownFormFitsItsCaptionsAndColumns) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  TSEPA& form = oeffnen();
  // Comparing with an empty list makes a failure print the faults found.
  EXPECT_EQ(ui::test::layout_faults(form), std::vector<std::string>{});
}

TEST_F(SepaFormular, NothingDueShowsTheMessageAndCloses) {
  ui::DialogScript dialoge;
  // The message comes while the form opens, so its answer has to be scripted before oeffnen().
  dialoge.answer(payments::kSepaSchliessenText, mrOk);
  TSEPA& form = oeffnen();
  EXPECT_TRUE(dialoge.done());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "0");
}

TEST_F(SepaFormular, FileFlagsOnlyWrittenPaymentsAndCancellingUndoesIt) {
  // The ampersand and the non-ASCII characters in the names must be escaped and encoded properly,
  // or the schema check further down fails.
  lastschrift(1, "Müller & Co", "DE02120300000000202051", 10, 3);
  lastschrift(2, "Zweite °C", "DE02500105170137075030", 5.5, 4);
  lastschrift(3, "Ohne IBAN", "", 7, 4);
  TSEPA& form = oeffnen();
  ASSERT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302L1");
  const std::string pfad = b1_->SEPA_ST.FieldByName("Zielpfad").AsString();
  // A file left at this path would bring up the question about replacing it, which is not scripted
  // here. Removing a file that does not exist is no error.
  fs::remove(pfad);
  print::RecordingCanvas* liste = nullptr;
  // The recorder wraps the real canvas and belongs to the report; liste only points to it. It
  // stays null if nothing is printed, which is why it is asserted before use.
  form.ReportWorks1.SetCanvasWrapper([&liste](std::unique_ptr<print::Canvas> inner) {
    auto r = std::make_unique<print::RecordingCanvas>(std::move(inner));
    liste = r.get();
    return r;
  });
  report_test::printer_to_pdf((company_.folder() / "liste.pdf").string(), 300);
  // Ticked, the form prints the list along with writing the file; the tests that leave the box
  // alone script no print dialog.
  form.CheckBox1.setChecked(true);
  {
    ui::DialogScript dialoge;
    dialoge.answer("Nicht in die Datei übernommen (bleiben für einen späteren Lauf offen):\r\nOhne IBAN: IBAN fehlt",
                   mrOk);
    dialoge.answer("Datei wurde korrekt erzeugt!", mrOk);
    // Setting 92 of a new company asks for the printer first.
    dialoge.choose(ui::DialogKind::print, std::string());
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  // The same button now cancels, so the second click further down undoes what the first one did.
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kSepaStornieren);
  EXPECT_FALSE(form.DBRadioGroup1.isEnabled());
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "20260302L1");
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=2"), "20260302L1");
  // The receipt without an IBAN stays unflagged and can be collected by a later run.
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=3"), "");
  // Writing the file moves the mandate from kind 3 to kind 4, and cancelling has to bring it back
  // to 3. M-2 was of kind 4 from the start, so only M-1 shows the change.
  EXPECT_EQ(wert("SELECT art FROM kmandate WHERE mandat='M-1'"), "4");
  // The list holds what the file holds.
  ASSERT_NE(liste, nullptr);
  const std::string druck = liste->dump();
  for (const char* text : {"\"Liste der SEPA-Basislastschriften - Muster & Söhne GmbH \"",
                           "\"SEPA - Nr. 20260302L1 vom 02.03.2026\"", "\"DE02120300000000202051\"",
                           "\"DE02500105170137075030\""})
    EXPECT_NE(druck.find(text), std::string::npos) << text;
  // A payment left out of the file must not appear in the list either.
  EXPECT_EQ(druck.find("Ohne IBAN"), std::string::npos);

  ASSERT_TRUE(fs::exists(pfad));
  pruefe_schema(pfad, "formular_lastschriften.xml", "pain.008.003.02.xsd");

  {
    ui::DialogScript dialoge;
    dialoge.answer("Soll die SEPA-Einreichung 20260302L1 storniert werden?\r\nDie Datei " + pfad +
                       " wurde schon erzeugt. Sie bleibt erhalten, darf aber nicht mehr an die Bank gesendet werden.",
                   mrYes);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "");
  EXPECT_EQ(wert("SELECT art FROM kmandate WHERE mandat='M-1'"), "3");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "0");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e"), "0");
  EXPECT_TRUE(fs::exists(pfad));
  // No submission is left to show, so the window closes. In the SepaStorno sequence another one is
  // still stored and the window stays open.
  EXPECT_FALSE(form.isVisible());
}

TEST_F(SepaFormular, TransfersWithoutDebitAdmissionGoToTheTransferFile) {
  company_.c1().seteinstellung(172, 0, "FALSE", "");
  // Both transfers lack a BIC. The German one is written without it, the Austrian one is reported
  // and stays open.
  ueberweisung(1, "DE02120300000000202051", "", 100);
  ueberweisung(2, "AT611904300234573201", "", 50);
  TSEPA& form = oeffnen();
  ASSERT_TRUE(form.neu());
  // Only one bank is offered, as setting 19 with the second bank's IBAN is not set here.
  EXPECT_EQ(form.RadioGroup2.eintraege(), std::vector<std::string>{"DE89370400440532013000"});
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302U1");
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Art").AsInteger(), 51);
  const std::string pfad = b1_->SEPA_ST.FieldByName("Zielpfad").AsString();
  {
    ui::DialogScript dialoge;
    dialoge.answer("Nicht in die Datei übernommen (bleiben für einen späteren Lauf offen):\r\nLieferant 2: BIC fehlt "
                   "bei ausländischer IBAN",
                   mrOk);
    dialoge.answer("Datei wurde korrekt erzeugt!", mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  pruefe_schema(pfad, "formular_ueberweisungen.xml", "pain.001.003.03.xsd");
  std::ifstream ein(pfad, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(ein), {}};
  // The execution date is the day after the run's, not the payment's own due date of 2026-03-05.
  EXPECT_NE(text.find("<ReqdExctnDt>2026-03-03</ReqdExctnDt>"), std::string::npos);
  // The one payment written has no BIC, so the element for the creditor's bank is left out
  // altogether.
  EXPECT_EQ(text.find("<CdtrAgt>"), std::string::npos);
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=201"), "20260302U1");
  EXPECT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=202"), "");
}

TEST_F(SepaFormular, LeavingANewSubmissionShowsTheStoredOneAsStored) {
  TC1& c1 = company_.c1();
  // With a submission already stored the form opens on that one, although a debit is due; a new
  // one is started only by BitBtn7.
  c1.SEPA_ST.Append();
  c1.SEPA_ST.FieldByName("Nummer").SetAsString("20260301L1");
  c1.SEPA_ST.FieldByName("Art").SetAsInteger(5);
  c1.SEPA_ST.Post();
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  TSEPA& form = oeffnen();
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kSepaStornieren);
  form.BitBtn7.click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kDateiErzeugen);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e WHERE nummer='20260302L1'"), "1");
  form.BitBtn4.click();
  ui::test::settle();
  EXPECT_FALSE(form.neu());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kSepaStornieren);
  EXPECT_FALSE(form.RadioGroup2.isEnabled());
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260301L1");
  // The stored submission was posted without entries, so zero shows that the entry collected for
  // the abandoned one is gone as well.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e"), "0");
}

TEST_F(SepaFormular, TenthRunOfTheDayIsRefused) {
  TC1& c1 = company_.c1();
  // Fills the day's numbers for this kind, 20260302L1 to 20260302L9.
  for (int i = 1; i <= 9; ++i) {
    c1.SEPA_ST.Append();
    c1.SEPA_ST.FieldByName("Nummer").SetAsString("20260302L" + std::to_string(i));
    c1.SEPA_ST.FieldByName("Art").SetAsInteger(5);
    c1.SEPA_ST.Post();
  }
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  ui::DialogScript dialoge;
  dialoge.answer(kNeunLaeufe, mrOk);
  TSEPA& form = oeffnen();
  EXPECT_FALSE(form.neu());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kSepaStornieren);
  dialoge.answer(kNeunLaeufe, mrOk);
  form.BitBtn7.click();
  ui::test::settle();
  // Both scripted messages must have been shown by now.
  EXPECT_TRUE(dialoge.done());
  EXPECT_FALSE(form.neu());
  // The refusal leaves neither a tenth submission nor collected entries behind.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "9");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e"), "0");
}

// A stored submission whose file failed holds its debits; a new one takes
// them over with a message, and the stored one has nothing left to write.
TEST_F(SepaFormular, ANewSubmissionTakesOverTheDebitsOfAnUnwrittenOne) {
  lastschrift(1, "Erste", "DE02120300000000202051", 10, 4);
  lastschrift(2, "Zweite", "DE02500105170137075030", 5.5, 4);
  TSEPA& form = oeffnen();
  const std::string pfad = b1_->SEPA_ST.FieldByName("Zielpfad").AsString();
  // Creating a folder at the file's own path makes writing it fail.
  fs::create_directories(pfad);
  {
    ui::DialogScript dialoge;
    dialoge.answer("Datei konnte nicht erzeugt werden!\r\nDie Datei " + pfad +
                       " kann nicht angelegt werden: an ihrer Stelle steht ein Ordner.",
                   mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  fs::remove_all(pfad);
  {
    ui::DialogScript dialoge;
    // The failed submission stays stored and keeps its number L1, so the new one becomes L2 and
    // takes payments 1 and 2 from it.
    dialoge.answer("Diese Zahlungen gehörten zu gespeicherten Läufen, deren Datei nicht erzeugt wurde, und gehören "
                   "jetzt zum Lauf 20260302L2:\r\nLauf 20260302L1: Zahlungen 1, 2",
                   mrOk);
    dialoge.answer("Datei wurde korrekt erzeugt!", mrOk);
    form.BitBtn7Click();
    ui::test::settle();
    ASSERT_TRUE(form.neu());
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported='20260302L2'"), "2");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e WHERE nummer='20260302L1'"), "0");
  // The second run writes to its own path. Nothing may appear at the first one's, where only the
  // folder had been.
  EXPECT_FALSE(fs::exists(pfad));
}

// Memory mode with a company file that cannot take the submission: the
// window says why and that nothing was booked.
class SepaSpeichermodus : public SepaFormular {
 protected:
  SepaSpeichermodus() : SepaFormular(1) {}
};

TEST_F(SepaSpeichermodus, ACompanyFileThatCannotBeWrittenShowsWhy) {
  lastschrift(1, "Erste", "DE02120300000000202051", 10, 4);
  TSEPA& form = oeffnen();
  const std::string pfad = b1_->SEPA_ST.FieldByName("Zielpfad").AsString();
  // A folder where the copy of the company file goes.
  const fs::path kopie = fs::path(company_.c1().getaliaspath()) / "zr45v2.vdr.schreiben";
  // The subfolder keeps the folder from being empty, so it cannot simply be removed as an empty
  // folder could.
  fs::create_directories(kopie / "belegt");
  // The message is recorded instead of scripted, as only parts of its text are compared.
  data::testing::message_recorder meldungen;
  form.BitBtn2.click();
  ui::test::settle();
  // Cleared before the assertions, since a failing ASSERT leaves the test at once.
  fs::remove_all(kopie);
  ASSERT_EQ(meldungen.messages().size(), 1u);
  const std::string meldung = meldungen.messages()[0];
  EXPECT_NE(meldung.find(" Tabellen konnten deshalb nicht in die Datei zr45v2.vdr zurückgeschrieben werden"),
            std::string::npos)
      << meldung;
  EXPECT_FALSE(meldung.starts_with("Die Tabelle")) << "the reason comes first: " << meldung;
  EXPECT_LT(meldung.size(), 600u) << "no list of table names: " << meldung;
  EXPECT_TRUE(meldung.ends_with(std::string("Die Datei ist unverändert.\r\n") + payments::kNichtsGebucht)) << meldung;
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kDateiErzeugen);
  EXPECT_FALSE(fs::exists(pfad));
  // After the failed booking no receipt is flagged, the button still offers to write the file, and
  // no payment file exists.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM vkzst WHERE exported<>''"), "0");
}

// "Neue SEPA-Einreichung" on a stored submission of another kind finds what
// is due, with the bank it is due on.
struct rueckfall {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* gezeigt;  // the stored submission shown
  int gezeigt_art;
  int mandat;           // a debit under a mandate of this kind, 0 none
  int ueberweisung;     // a transfer of this payment kind, 0 none
  const char* nummer;   // the new submission
  int art;
  const char* bank;     // its own IBAN
};

// Only the parameter interface is added, because SepaFormular already brings in the test base
// class.
class SepaRueckfall : public SepaFormular, public ::testing::WithParamInterface<rueckfall> {};

TEST_P(SepaRueckfall, ANewSubmissionFindsWhatIsDue) {
  const rueckfall& fall = GetParam();
  TC1& c1 = company_.c1();
  // Gives the company a second bank, which the case with payment kind 6 expects to find in the new
  // submission.
  c1.seteinstellung(19, 0, "DE02500105170137075030", "");
  c1.SEPA_ST.Append();
  c1.SEPA_ST.FieldByName("Nummer").SetAsString(fall.gezeigt);
  c1.SEPA_ST.FieldByName("Art").SetAsInteger(fall.gezeigt_art);
  c1.SEPA_ST.Post();
  if (fall.mandat != 0) lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, fall.mandat);
  if (fall.ueberweisung != 0) ueberweisung(1, "DE02120300000000202051", "", 100, fall.ueberweisung);
  TSEPA& form = oeffnen();
  // The form must open on the stored submission, or the click below would not test the change from
  // one kind to another.
  ASSERT_FALSE(form.neu());
  form.BitBtn7.click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), fall.nummer);
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Art").AsInteger(), fall.art);
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("IBAN").AsString(), fall.bank);
  EXPECT_EQ(form.RadioGroup2.text(), fall.bank);
  EXPECT_EQ(form.DBRadioGroup1.Value(), std::to_string(fall.art));
  EXPECT_EQ(wert(std::string("SELECT COUNT(*) FROM sepa_e WHERE nummer='") + fall.nummer + "'"), "1");
}

// The stored submissions carry the day before, so each new number ends in 1. In the third case
// debits of kind 5 are shown and a transfer of kind 6 is due: the click must give 20260302U1 of
// kind 51 on the second bank's IBAN.
INSTANTIATE_TEST_SUITE_P(
    Faelle, SepaRueckfall,
    ::testing::Values(
        rueckfall{"FirmenlastschriftNachUeberweisungen", "20260301U1", 51, 13, 0, "20260302F1", 15,
                  "DE89370400440532013000"},
        rueckfall{"BasislastschriftNachFirmenlastschriften", "20260301F1", 15, 3, 0, "20260302L1", 5,
                  "DE89370400440532013000"},
        rueckfall{"UeberweisungBank2NachLastschriften", "20260301L1", 5, 0, 6, "20260302U1", 51,
                  "DE02500105170137075030"}),
    [](const ::testing::TestParamInfo<rueckfall>& info) { return std::string(info.param.name); });

// The same sequence in both database modes: a written debit submission
// cancelled after its question is collected again by the next one, which
// replaces the cancelled one's file only when the user says so.
class SepaStorno : public SepaFormular, public ::testing::WithParamInterface<int> {
 protected:
  // GetParam() can be used here because googletest sets the parameter before it constructs the
  // test object.
  SepaStorno() : SepaFormular(GetParam()) {}

  // Writes the shown submission; the questions passed in are answered with yes ahead of the
  // success message.
  void schreiben(TSEPA& form, const std::vector<std::string>& fragen = {}) {
    ui::DialogScript dialoge;
    for (const auto& frage : fragen) dialoge.answer(frage, mrYes);
    dialoge.answer("Datei wurde korrekt erzeugt!", mrOk);
    form.BitBtn2.click();
    ui::test::settle();
    dialoge.verify();
  }
  void klicken(QPushButton& knopf, const std::string& meldung, TModalResult antwort) {
    ui::DialogScript dialoge;
    dialoge.answer(meldung, antwort);
    knopf.click();
    ui::test::settle();
    dialoge.verify();
  }
  // Reads the raw bytes; a file that cannot be opened gives an empty string.
  static std::string inhalt(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    return {std::istreambuf_iterator<char>(ein), {}};
  }
};

TEST_P(SepaStorno, ACancelledDebitIsCollectedAgainAndItsFileReplacedOnlyAfterTheQuestion) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  ueberweisung(1, "DE02500105170137075030", "", 100);
  TSEPA& form = oeffnen();
  ASSERT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302L1");
  const std::string pfad = b1_->SEPA_ST.FieldByName("Zielpfad").AsString();
  schreiben(form);

  // The window shows the written debits: the new submission falls back to
  // the transfers due.
  form.BitBtn7.click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302U1");
  EXPECT_EQ(form.DBRadioGroup1.Value(), "51");
  schreiben(form);
  ASSERT_EQ(wert("SELECT exported FROM ekz WHERE lieferant=201"), "20260302U1");

  form.BitBtn4.click();
  ui::test::settle();
  ASSERT_EQ(form.DBEdit1.text().toStdString(), "20260302L1");
  const std::string frage = "Soll die SEPA-Einreichung 20260302L1 storniert werden?\r\nDie Datei " + pfad +
                            " wurde schon erzeugt. Sie bleibt erhalten, darf aber nicht mehr an die Bank gesendet "
                            "werden.";
  // Answering no must leave both submissions and the flag untouched. The same question is then
  // asked again and answered with yes.
  klicken(form.BitBtn2, frage, mrNo);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "2");
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "20260302L1");
  klicken(form.BitBtn2, frage, mrYes);
  EXPECT_EQ(wert("SELECT nummer FROM sepa_st"), "20260302U1");
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "");
  EXPECT_EQ(wert("SELECT art FROM kmandate WHERE mandat='M-1'"), "3");
  ASSERT_TRUE(fs::exists(pfad));
  {
    // Marks the old file, so that the later checks can tell whether it was kept or replaced. The
    // block closes the stream before the form uses the path again.
    std::ofstream alt(pfad, std::ios::binary | std::ios::trunc);
    alt << "storniert";
  }

  // The transfers are shown: the debit is found again, under the cancelled
  // submission's number and file name.
  form.BitBtn7.click();
  ui::test::settle();
  ASSERT_TRUE(form.neu());
  // Cancelling removed the row of L1, so the number is free again. The new submission gets the
  // same file path with it, which leads to the question about replacing the file.
  EXPECT_EQ(b1_->SEPA_ST.FieldByName("Nummer").AsString(), "20260302L1");
  EXPECT_EQ(form.DBRadioGroup1.Value(), "5");
  EXPECT_EQ(form.RadioGroup2.text(), "DE89370400440532013000");
  EXPECT_EQ(wert("SELECT referenz FROM sepa_e WHERE nummer='20260302L1'"), "1");
  ASSERT_EQ(b1_->SEPA_ST.FieldByName("Zielpfad").AsString(), pfad);

  const std::string ersetzen = "Die Datei " + pfad + " ist bereits vorhanden. Soll sie ersetzt werden?";
  // After a no the submission stays new and can still be written: the file is unchanged, nothing
  // is flagged, and the one stored row is that of the transfers.
  klicken(form.BitBtn2, ersetzen, mrNo);
  EXPECT_TRUE(form.neu());
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kDateiErzeugen);
  EXPECT_EQ(inhalt(pfad), "storniert");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "1");
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "");
  EXPECT_EQ(wert("SELECT art FROM kmandate WHERE mandat='M-1'"), "3");

  schreiben(form, {ersetzen});
  EXPECT_EQ(wert("SELECT exported FROM vkzst WHERE nr=1"), "20260302L1");
  EXPECT_EQ(wert("SELECT art FROM kmandate WHERE mandat='M-1'"), "4");
  EXPECT_NE(inhalt(pfad).find("<IBAN>DE02120300000000202051</IBAN>"), std::string::npos);
  // The mode is part of the name, so the two instances do not overwrite each other's copy.
  pruefe_schema(pfad, "storno_neu_" + std::to_string(GetParam()) + ".xml", "pain.008.003.02.xsd");

  // Debit and transfer are both flagged now, so there is nothing to collect. The form reports it,
  // goes on showing L1 and must leave no entries of an abandoned submission.
  klicken(form.BitBtn7, payments::kNichtsZuTun, mrOk);
  EXPECT_FALSE(form.neu());
  EXPECT_EQ(form.DBEdit1.text().toStdString(), "20260302L1");
  EXPECT_EQ(form.BitBtn2.text().toStdString(), payments::kSepaStornieren);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_st"), "2");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM sepa_e WHERE nummer NOT IN ('20260302L1', '20260302U1')"), "0");
  EXPECT_TRUE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Modi, SepaStorno, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("Dateimodus") : std::string("Speichermodus");
                         });

TEST_F(SepaFormular, OpensThroughTheRegistry) {
  lastschrift(1, "Firma Eins", "DE02120300000000202051", 10, 3);
  b1_ = std::make_unique<TB1>();
  b1_->B1Create();
  // The forms have to be registered before one can be created by its key. The local form is
  // destroyed at the end of the test body, before TearDown releases b1_.
  payments::formulare_registrieren();
  auto form = mainwindow::erzeuge_formular(mainwindow::kTSEPA);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->fenster().Caption(), "SEPA Zahlungsverkehr");
}

}  // namespace
