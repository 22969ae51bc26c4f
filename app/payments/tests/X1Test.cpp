// The dunning form offscreen on the document company: the letter's text
// variables, the stored letterhead of a stage, the cancelled printer dialog,
// the letter mailed to a local mail sink or left due when the mail fails,
// and the court stage that goes to paper.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QToolButton>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/Formulare.h"
#include "app/payments/Mahnbrief.h"
#include "app/payments/Payments.h"
#include "app/payments/X1_.h"
#include "app/report/Email_.h"
#include "app/report/testing/DocumentCompany.h"
#include "app/report/testing/MailSink.h"
#include "app/session/Sitzungsmodule.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/UiTest.h"

namespace {

using report_test::document_company;

// The customer with a mail address; the special characters in the name serve the escaping check.
constexpr int kHuber = 14;
constexpr const char* kHuberMail = "huber@co.example";
constexpr const char* kNichtsMarkiert = "Anzufertigende Mahnungen müssen zunächst markiert werden";

// Fixture for the dunning form. Tests add items with item(), open the form with open(), mark rows
// and then read the stored item and the recorded print calls. TearDown empties only the dunning
// table, while operations and invoices stay, so each test uses invoice numbers of its own.
class Mahnungen : public report_test::document_test<Mahnungen> {
 public:
  static void seed(TC1& c1) {
    document_company::seed(c1);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kHuber);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(3);
    c1.KK.FieldByName("Name1").SetAsString("Huber & <Co>");
    c1.KK.FieldByName("Email").SetAsString(kHuberMail);
    c1.KK.Post();
    // These words make up the phrases around the amounts, as in "Verzugszinsen (10 %p.a.)
    // betragen" and "zzgl. Retourengebühr".
    document_company::word(c1, 7, 1, "zzgl. Retourengebühr");
    document_company::word(c1, 7, 2, "Verzugszinsen");
    document_company::word(c1, 7, 3, "p.a.");
    document_company::word(c1, 7, 4, "betragen");
    document_company::word(c1, 7, 5, "bei");
    // The capitalised words are variables that get replaced when the letter is made.
    document_company::text_block(c1, "Erinnerung", 950, 32, "ANREDE\r\nbitte begleichen Sie RECHNUNGSNUMMER.");
    document_company::text_block(c1, "1.Mahnung", 951, 33, "ANREDE\r\nerste Mahnung: MAHNSUMME.");
    document_company::text_block(c1, "2.Mahnung", 952, 34, "ANREDE\r\nzweite Mahnung: MAHNSUMME.");
    document_company::text_block(c1, "ZR45V2(03)", 953, 0, "ANREDE\r\nanbei ANHANG.");
    // At FALSE the letters are printed without a printer dialog; the test of the cancelled dialog
    // switches this to TRUE.
    c1.seteinstellung(92, Date(), "FALSE", "");
  }

 protected:
  // Takes down in the reverse order of open(): the form is hidden, its pending events are handled,
  // then it is destroyed, and the tables of b1_ go last. A test that never opened a form skips the
  // first part.
  void TearDown() override {
    if (form_) {
      form_->fenster().Hide();
      ui::test::settle();
      form_.reset();
    }
    b1_.reset();
    data::testing::run_sql("DELETE FROM mahn");
    for (int n : {30, 31, 98}) setting(n, "");
    // Back to the values the other tests start from: no printer dialog, and an interest rate of 0.
    setting(92, "FALSE");
    setting(35, "0");
  }

  // The setting is stored with today's date.
  static void setting(int number, const std::string& value) { c1().seteinstellung(number, Date(), value, ""); }

  // A due dunning item of invoice re at stage stufe (the earlier stages
  // sent), with the letter options of that stage.
  void item(int re, int kunde, int stufe, double betrag, int optionen = 0) {
    // The operation number is derived from the invoice number, so invoice 3005 belongs to
    // operation 8005, and the invoice record below refers to it.
    document_company::add_operation(c1(), re + 5000, kunde, document_company::kZahlungRechnung);
    c1().VKRECH.Append();
    c1().VKRECH.FieldByName("Vorgang").SetAsInteger(re + 5000);
    c1().VKRECH.FieldByName("Nr").SetAsInteger(re);
    c1().VKRECH.FieldByName("Datum").SetAsDateTime(Date() - 90);
    c1().VKRECH.FieldByName("Forderung").SetAsFloat(betrag);
    c1().VKRECH.Post();
    TVDRTable& mahn = c1().MAHN;
    mahn.Append();
    mahn.FieldByName("Re").SetAsInteger(re);
    mahn.FieldByName("Kunde").SetAsInteger(kunde);
    mahn.FieldByName("Verzug").SetAsDateTime(Date() - 73);
    const char* betraege[] = {"Ebetr", "1Mbetr", "2Mbetr", "MBbetr"};
    const char* daten[] = {"Edat", "1Mdat", "2Mdat", "MBdat"};
    // Every stage up to the due one gets the amount: with stufe 2 these are Ebetr and 1Mbetr.
    // stufe indexes arrays of four entries and must lie between 1 and 4.
    for (int s = 0; s < stufe; ++s) mahn.FieldByName(betraege[s]).SetAsFloat(betrag);
    // Only stages before the due one are dated. With stufe 3, Edat is 40 days ago and 1Mdat 30
    // days ago, while 2Mdat stays empty until the letter goes out. With stufe 1 nothing is dated.
    for (int s = 0; s + 1 < stufe; ++s) mahn.FieldByName(daten[s]).SetAsDateTime(Date() - 40 + 10 * s);
    const char* formen[] = {"Eform", "1Mform", "2Mform"};
    // The fourth stage has no column for letter options, so optionen is ignored there and the
    // array is not read past its end.
    if (stufe <= 3) mahn.FieldByName(formen[stufe - 1]).SetAsInteger(optionen);
    // The due mark is what lets the item through the filter that open() sets.
    mahn.FieldByName("Faellig").SetAsBoolean(true);
    mahn.FieldByName("Erledigt").SetAsBoolean(false);
    mahn.Post();
  }

  // The form as the main window opens it: through the registry, the
  // dunning table filtered to the due items.
  TX1& open() {
    // The tables are created and filtered before the form, so that its grid shows the due items
    // from the start.
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    b1_->MAHN.SetFiltered(true);
    session::registrierung_sichern registry;
    payments::formulare_registrieren();
    form_ = mainwindow::erzeuge_formular(mainwindow::kTX1);
    // EXPECT and not ASSERT, because the fatal macros can only be used in functions returning
    // void.
    EXPECT_NE(form_, nullptr);
    auto& form = dynamic_cast<TX1&>(form_->fenster());
    // Each canvas the report asks for is wrapped, so drawing reaches the real one and is recorded
    // too. recording_ stays null until the first canvas is made, which the tests use as proof that
    // no letter was started.
    form.RW.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
    form.Show();
    ui::test::settle();
    return form;
  }

  // Marks the grid row of invoice re.
  static void mark(TX1& form, int re) {
    // The grid shows the invoice number with the offset of setting 73 added, while tests pass the
    // bare number. If no row matches, the selection stays as it was and nothing fails here.
    for (int row = 0; row < form.DBGrid1.rowCount(); ++row)
      if (form.DBGrid1.item(row, TX1::cRechnung)->text().toInt() == re + c1().getOffset(73))
        form.DBGrid1.selectRow(row);
  }

  // A field of the stored dunning item.
  static TVariant stored(int re, const char* field) {
    // Refreshed first, so that the values the form has written are read. The search also moves the
    // record of the shared MAHN table.
    c1().MAHN.Refresh();
    EXPECT_TRUE(c1().MAHN.FindKey({TVariant(re)})) << re;
    return c1().MAHN.FieldByName(field).AsVariant();
  }

  // Keeps just the text calls of the dump, one to a line; without a canvas the result is empty, so
  // a search for expected text fails instead of crashing.
  std::string recorded_texts() const {
    std::string out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);)
      if (line.find(" text ") != std::string::npos) out += line + "\n";
    return out;
  }
  // Adds 1 for each image call. A letterhead picture shows up here, whereas the drawn standard
  // letterhead counts 0.
  int recorded_images() const {
    int images = 0;
    if (recording_ != nullptr)
      for (const print::RecordedCall& call : recording_->calls()) images += call.kind == print::RecordedCall::Kind::image;
    return images;
  }
  // Must run before the button is clicked, as the letter goes to whatever printer is set then.
  void print_to_pdf() { report_test::printer_to_pdf(dir_.path().toStdString() + "/mahnung.pdf", 100); }

  // Declared before form_, so that it also outlives the form when the members are destroyed.
  std::unique_ptr<TB1> b1_;
  std::unique_ptr<mainwindow::formular> form_;
  // Not owned: the canvas belongs to the report that received it. Tests set this to null before a
  // second letter to look at that letter alone.
  print::RecordingCanvas* recording_ = nullptr;
};

TEST_F(Mahnungen, FillinReplacesTheLetterVariables) {
  // The fee of the first dunning is 5, that of the second 7, and the interest rate is 0,1, which
  // is 10 percent a year.
  setting(30, "5");
  setting(31, "7");
  setting(35, "0,1");
  item(3001, kHuber, 2, 100);
  payments::mahnposten p;
  p.re = 3001;
  p.kunde = kHuber;
  p.mahnart = payments::kErsteMahnung;
  p.mahnbetrag = 100;
  p.mahndatum = Date();
  p.tage = 73;  // 10 % a year on 100 for 73 days: 2
  p.verzug = Date() - 73;
  p.m1dat = Date() - 3;
  // Differs from p in the return fee alone, so the rows using it show what that fee adds.
  payments::mahnposten retoure = p;
  retoure.retourengebuehr = 8.5;
  // Formats the expected amounts with the program's own function, so the rows depend on the sums
  // and not on the currency format.
  const auto eur = [](double x) { return formfloat(x, Date()); };
  const std::string zinsen = "Verzugszinsen (10 %p.a.) betragen " + eur(2);
  // posten is a reference, so p and retoure must outlive the rows and stay unchanged until the
  // loop has run.
  struct row {
    const char* text;
    const payments::mahnposten& posten;
    std::string expected;
  };
  // MAHNSUMME depends on the other variables in the text: alone it is 100, with interest 102, with
  // the first fee 105, and with both fees 107, not 112. The return fee joins the dunning fee: 100
  // + 5 + 8,50 = 113,50. VERZUGDATUM is the day after verzug, hence 72 days ago and not 73. DATUM
  // is replaced at both places, ANREDE only at the first.
  const row rows[] = {
      {"Summe MAHNSUMME", p, "Summe " + eur(100)},
      {"ZINSENPLUS, Summe MAHNSUMME", p, zinsen + ", Summe " + eur(102)},
      {"GEBUEHR1MAHNUNG; MAHNSUMME", p, eur(5) + "; " + eur(105)},
      // The last fee variable counts: the second dunning's.
      {"GEBUEHR1MAHNUNG GEBUEHR2MAHNUNG MAHNSUMME", p, eur(5) + " " + eur(7) + " " + eur(107)},
      {"GEBUEHR1MAHNUNG; MAHNSUMME", retoure, eur(5) + " zzgl. Retourengebühr " + eur(8.5) + "; " + eur(113.5)},
      {"RETOURENGEBUEHR", retoure, eur(8.5)},
      {"am DATUM und DATUM", p, "am " + datetostring(p.m1dat) + " und " + datetostring(p.m1dat)},
      {"seit VERZUGDATUM", p, "seit " + datetostring(Date() - 72)},
      {"ANREDE, ANREDE", p, c1().getBriefAnrede(kHuber, 0) + ", ANREDE"},
  };
  for (const row& r : rows) EXPECT_EQ(payments::mahn_fillin(r.posten, 0, "", r.text), r.expected) << r.text;
  // Only the file name of the attachment appears in the text, without its folder.
  EXPECT_EQ(payments::mahn_fillin(p, 0, "/x/y/Erste Mahnung.pdf", "siehe ANHANG"), "siehe Erste Mahnung.pdf");
  // An HTML text gets its values escaped.
  const std::string html = payments::mahn_fillin(p, 0, "", "<HTML>ANREDE</HTML>");
  // Looks for the escaped name and then for the absence of the raw one, since a text holding both
  // would pass the first check.
  EXPECT_NE(html.find("Huber &amp; &lt;Co&gt;"), std::string::npos) << html;
  EXPECT_EQ(html.find("<Co>"), std::string::npos) << html;

  // Without interest the variable goes with its blank.
  setting(35, "0");
  EXPECT_EQ(payments::mahn_fillin(p, 0, "", "Betrag ZINSENPLUS. MAHNSUMME"), "Betrag. " + eur(100));
}

TEST_F(Mahnungen, AStoredLetterheadIsUsedForItsStageAndTheChoiceRestored) {
  setting(92, "FALSE");
  // This item carries letter option 2 for its stage, the next one carries 0, so only this one
  // should get the letterhead picture.
  item(3002, document_company::kKundeOhneMail, 3, 200, 2);
  item(3003, document_company::kKundeOhneMail, 2, 150);
  TX1& form = open();
  ASSERT_EQ(form.DBGrid1.rowCount(), 2);
  EXPECT_EQ(form.Label1.text().toStdString(), "0 von 2 Datensätzen markiert");
  ASSERT_TRUE(form.SpeedButton3.isChecked());

  // Nothing marked: the message, no letter.
  dialogs_.answer(kNichtsMarkiert, mrOk);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  // No canvas was ever requested, so the message came before any printing.
  EXPECT_EQ(recording_, nullptr);

  form.Button1.click();
  EXPECT_EQ(form.Label1.text().toStdString(), "2 von 2 Datensätzen markiert");
  EXPECT_EQ(form.markiert().size(), 2u);
  // The counter follows the selection itself, not just the button.
  form.DBGrid1.clearSelection();
  EXPECT_EQ(form.Label1.text().toStdString(), "0 von 2 Datensätzen markiert");

  print_to_pdf();
  // The item without a stored option goes first, to show the standard letterhead before the stored
  // one is used.
  mark(form, 3003);
  EXPECT_EQ(form.Label1.text().toStdString(), "1 von 2 Datensätzen markiert");
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_NE(recorded_texts().find("1. Mahnung"), std::string::npos) << recorded_texts();
  EXPECT_EQ(recorded_images(), 0) << "the standard letterhead is drawn, not a picture";
  EXPECT_EQ(stored(3003, "1Mdat").AsDateTime(), Date());
  // The item was created with 0 here; making the letter writes the option back along with the
  // date.
  EXPECT_EQ(stored(3003, "1Mform").AsInt64(), 4);
  // The finished item has left the list, which leaves one row.
  ASSERT_EQ(form.DBGrid1.rowCount(), 1);

  // Otherwise the checks below could be met by the first letter's recording.
  recording_ = nullptr;
  mark(form, 3002);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_NE(recorded_texts().find("2. Mahnung"), std::string::npos);
  EXPECT_EQ(recorded_images(), 1) << "the letterhead picture of the stored choice";
  // The stored option applied to that one letter, and the form's own choice is still checked
  // afterwards.
  EXPECT_TRUE(form.SpeedButton3.isChecked());
  EXPECT_EQ(stored(3002, "2Mform").AsInt64(), 4);
  EXPECT_EQ(stored(3002, "2Mdat").AsDateTime(), Date());
  EXPECT_FALSE(stored(3002, "Faellig").AsBoolean());
  // The list is empty: the grid goes and "Mahnen" with it.
  EXPECT_EQ(form.DBGrid1.rowCount(), 0);
  EXPECT_FALSE(form.DBGrid1.isVisible());
  EXPECT_FALSE(form.BitBtn1.isEnabled());
}

TEST_F(Mahnungen, ACancelledPrinterDialogMakesNoLetterAndChangesNoItem) {
  setting(92, "TRUE");
  item(3004, document_company::kKundeOhneMail, 1, 80);
  TX1& form = open();
  mark(form, 3004);
  // nullopt stands for a dialog closed without a choice.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(recording_, nullptr);
  EXPECT_TRUE(stored(3004, "Faellig").AsBoolean());
  // An undated item may read as null or as a day number below 1; both count as empty.
  EXPECT_TRUE(stored(3004, "Edat").IsNull() || stored(3004, "Edat").AsDateTime() < 1);
  EXPECT_EQ(form.DBGrid1.rowCount(), 1);
  EXPECT_TRUE(form.BitBtn1.isEnabled());
}

TEST_F(Mahnungen, ALetterThePrinterRefusesLeavesItsItemDueAndSaysSo) {
  setting(92, "FALSE");
  item(3009, document_company::kKundeOhneMail, 1, 80);
  // The folder is not created, so the PDF file cannot be opened for writing.
  const std::string refused = path("fehlt/mahnung.pdf");
  report_test::printer_to_pdf(refused, 300);
  TX1& form = open();
  mark(form, 3009);
  // The whole message is compared, including the path, so the user learns which file failed and
  // that nothing was booked.
  dialogs_.answer("Das Dokument konnte nicht ausgegeben werden: Die PDF-Datei \"" + refused +
                      "\" kann nicht geschrieben werden. Es wurde nichts gebucht.",
                  mrOk);
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  // Unlike the cancelled dialog, printing was attempted here, and still neither the due mark nor
  // the date may change.
  EXPECT_TRUE(stored(3009, "Faellig").AsBoolean());
  EXPECT_TRUE(stored(3009, "Edat").IsNull() || stored(3009, "Edat").AsDateTime() < 1);
  EXPECT_EQ(form.DBGrid1.rowCount(), 1);
}

// Answers every message box with OK and keeps its text, while it lives.
class error_boxes : public ui::DialogHandler {
 public:
  // Installs itself and keeps the handler it replaces; the destructor puts that one back, so
  // objects of this class have to end in the reverse order of their creation.
  error_boxes() : previous_(ui::set_dialog_handler(this)) {}
  ~error_boxes() override { ui::set_dialog_handler(previous_); }
  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    shown.push_back(request.text);
    return {mrOk, "", 1};
  }
  std::vector<std::string> shown;

 private:
  ui::DialogHandler* previous_;
};

// Adds a local mail server and a mail object to the fixture. The global Email points to mail_
// while a test runs.
class MahnungenPerMail : public Mahnungen {
 protected:
  void SetUp() override {
    // The settings are written before TEmail is created; one that changes later needs a call to
    // setSMTP.
    setting(168, IntToStr(sink_.port()));
    setting(report::kMailZertifikatsdatei, certificate_.certificate().string());
    setting(report::kMailAnmeldungOhneTls, "FALSE");
    setting(92, "FALSE");
    mail_ = std::make_unique<TEmail>();
    Email = mail_.get();
  }
  void TearDown() override {
    // Cleared before the base class destroys the form, and long before mail_ itself goes with the
    // fixture.
    Email = nullptr;
    Mahnungen::TearDown();
    setting(report::kMailAnmeldungOhneTls, "TRUE");
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  // Must stay above sink_, whose initialiser already asks it for the certificate and key.
  report_test::sink_certificate certificate_;
  report_test::MailSink sink_{"starttls", certificate_.certificate(), certificate_.key(), "konto:geheim"};
  std::unique_ptr<TEmail> mail_;
};

TEST_F(MahnungenPerMail, TheLetterIsMailedOrStaysDueWhenTheMailFails) {
  // Two items for a mailed first dunning, one to succeed and one to fail, and one at the court
  // stage.
  item(3005, kHuber, 2, 120);
  item(3006, kHuber, 2, 130);
  item(3007, kHuber, 4, 140);
  TX1& form = open();
  ASSERT_EQ(form.DBGrid1.rowCount(), 3);
  ASSERT_TRUE(form.BitBtn2.isEnabled());

  mark(form, 3005);
  form.BitBtn2.click();
  ui::test::settle();
  // Fatal, because the checks below read message 1.
  ASSERT_EQ(sink_.count(), 1);
  // The subject joins the displayed invoice number and the order number with a dash, and it is
  // also the name of the PDF file.
  const std::string betreff = "Erste Mahnung zur Rechnung " + IntToStr(3005 + c1().getOffset(73)) + "-" +
                              IntToStr(c1().getauftragfromrechnung(3005));
  // Comparing the complete list also fails on a second subject line.
  EXPECT_EQ(sink_.with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: " + betreff});
  EXPECT_EQ(sink_.with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + kHuberMail});
  // The letter is a one-page PDF in the PDF folder and the mail's attachment.
  const std::filesystem::path pdf = std::filesystem::path(c1().getpdfpath()) / (betreff + ".pdf");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(report_test::pdf_info(pdf.string(), "Pages"), "1");
  const std::string text = report_test::run("pdftotext -layout '" + pdf.string() + "' -");
  EXPECT_NE(text.find("1. Mahnung"), std::string::npos) << text;
  // The attachment is looked for in the first four parts joined together, so its position does not
  // matter; the bytes must equal those of the stored PDF.
  std::string parts;
  for (int k = 0; k < 4; ++k) parts += sink_.part(1, k);
  EXPECT_NE(parts.find(report_test::read_file(pdf)), std::string::npos);
  std::filesystem::create_directories(ZR_ARTEFACTS);
  std::filesystem::copy_file(pdf, std::filesystem::path(ZR_ARTEFACTS) / "Erste_Mahnung.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(stored(3005, "1Mdat").AsDateTime(), Date());
  EXPECT_FALSE(stored(3005, "Faellig").AsBoolean());
  EXPECT_EQ(form.DBGrid1.rowCount(), 2);

  // No server listens: the item stays due and undated. The error box
  // names the system's reason, so only its start is checked.
  setting(168, "1");
  // Makes the mail object take over the changed port.
  mail_->setSMTP();
  mark(form, 3006);
  {
    // Stands in for the scripted dialogs during this one click, since the full text of the message
    // is not known in advance.
    error_boxes boxes;
    form.BitBtn2.click();
    ui::test::settle();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // rfind from position 0 matches only at the start of the text.
    EXPECT_EQ(boxes.shown[0].rfind("Fehler: ", 0), 0u) << boxes.shown[0];
  }
  // The count is unchanged, so the failed letter did not reach the server either.
  EXPECT_EQ(sink_.count(), 1);
  EXPECT_TRUE(stored(3006, "Faellig").AsBoolean());
  EXPECT_TRUE(stored(3006, "1Mdat").IsNull() || stored(3006, "1Mdat").AsDateTime() < 1);
  EXPECT_EQ(form.DBGrid1.rowCount(), 2);

  // A court-stage item goes to paper, not to the mail.
  print_to_pdf();
  mark(form, 3007);
  form.BitBtn2.click();
  ui::test::settle();
  // The mail button was clicked, yet the letter's text arrives on the recorded canvas, and the
  // mail count stays at 1.
  EXPECT_NE(recorded_texts().find("Entwurf für Mahnbescheid"), std::string::npos);
  EXPECT_EQ(sink_.count(), 1);
  EXPECT_EQ(stored(3007, "MBdat").AsDateTime(), Date());
}

}  // namespace
