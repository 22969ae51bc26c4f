// The order confirmation: what "Drucken" stores and records, the consumer's
// cancellation policy, closing without output, its names and mail, the
// recorded pages with delivery times and the VAT statement, the delivery
// time of a position, and its text variables.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/mainwindow/Formulare.h"
#include "app/rules/testing/SalesRows.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/sales/Formulare.h"
#include "app/sales/J1_.h"
#include "app/sales/tests/BriefTest.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

// Added to each layout coordinate before it is compared with the PDF: a word laid out at x 1.5 is
// expected with its left edge at 2.5, give or take kToleranz.
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;
constexpr int kVerbraucher = 14;
// Operations by number. kOffen serves two tests, and both expect to end without a confirmation.
// kLieferzeiten serves three tests, none of which clicks "Drucken", so its stored confirmation
// stays as seeded.
constexpr int kLeer = 31, kPrivat = 32, kLieferzeiten = 33, kOffen = 34, kFillin = 35, kPost = 36, kNachtrag = 37;
// Ten days are shown in whole weeks, rounded up: the expected texts below say "2 Wochen".
constexpr int kLieferzeitTage = 10;

// Fixture for the order confirmation form. seed() fills the company once with defaults, a
// consumer, stock and operations; a test then opens the form on one operation, drives it through
// drucken_j1() or pdf_of(), and checks the tables with confirmations() and recorded() or the words
// in the PDF.
class J1 : public n1_test<J1, TJ1, 4> {
 public:
  // Option bits set by default, 14367 in total; the bits from 32 to 1024 stay off. Seeded as the
  // standard for confirmations, the value must come back unchanged in vkbest.positionen when
  // nobody touches an option.
  static constexpr int kVorgabe = 1 | 2 | 4 | 8 | 16 | 2048 | 4096 | 8192;
  static void seed(TC1& c1) {
    brief_company::seed(c1);
    // The last argument becomes an offset on the printed numbers: 1000 for the confirmation here
    // and 500 for the operation below. Operation 36 therefore appears as 536 in file names, and
    // the naming tests depend on both values.
    c1.setStandard(TJ1::kArtBestaetigung, brief_company::kBestEroeffnung, brief_company::kBestSchluss,
                   brief_company::kBestAnlage, kVorgabe, 3, 1, 1000);
    c1.setStandard(TJ1::kArtVorgang, 0, 0, 0, 0, 3, 1, 500);
    // The customer behind kPrivat and kLieferzeiten. The policy checkbox starts checked for this
    // customer and unchecked for kKundeMitMail.
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kVerbraucher);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Privat");
    c1.KK.FieldByName("Status").SetAsInteger(1);
    c1.KK.Post();
    // The article with one piece on stock takes ten days to come.
    rules::testing::set_stock(c1, document_company::kArtikelKnapp, "Lieferzeit", kLieferzeitTage);
    for (int vg : {kLeer, kOffen, kFillin, kPost, kNachtrag}) {
      document_company::add_operation(c1, vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
      document_company::add_position(c1, vg, document_company::kArtikelA, 2, 10);
    }
    document_company::add_operation(c1, kPrivat, kVerbraucher, document_company::kZahlungRechnung);
    document_company::add_position(c1, kPrivat, document_company::kArtikelA, 1, 10);
    // In stock, partly in stock, tax-free.
    document_company::add_operation(c1, kLieferzeiten, kVerbraucher, document_company::kZahlungRechnung);
    document_company::add_position(c1, kLieferzeiten, document_company::kArtikelA, 2, 10, 1);
    // Three pieces wanted with one on stock, so this position is the one that prints a delivery
    // time in weeks.
    document_company::add_position(c1, kLieferzeiten, document_company::kArtikelKnapp, 3, 7.5, 2);
    // The trailing 0 makes the position tax-free; the layout test looks for the "(steuerfrei)" it
    // causes in the VAT statement.
    document_company::add_position(c1, kLieferzeiten, document_company::kArtikelB, 1, 20, 0);
    // Its confirmation is stored, not yet recorded: the recording shows a fixed number.
    c1.VKBEST.Append();
    c1.VKBEST.FieldByName("Vorgang").SetAsInteger(kLieferzeiten);
    c1.VKBEST.FieldByName("Datum").SetAsDateTime(DateOf(data::testing::fixture_now()));
    c1.VKBEST.FieldByName("Eroeffnung").SetAsInteger(brief_company::kBestEroeffnung);
    c1.VKBEST.FieldByName("Schluss").SetAsInteger(brief_company::kBestSchluss);
    c1.VKBEST.FieldByName("Anlage").SetAsInteger(brief_company::kBestAnlage);
    c1.VKBEST.FieldByName("Positionen").SetAsInteger(kVorgabe);
    c1.VKBEST.FieldByName("Formular").SetAsInteger(3);
    c1.VKBEST.Post();
  }

 protected:
  double confirmations(int vg) { return field("SELECT count(*) FROM vkbest WHERE vorgang=" + IntToStr(vg)); }
  // Returns one entry for each tracking row of the operation. A row can exist without a recorded
  // confirmation and then yields an empty text, so tests for "nothing recorded" check that entries
  // are empty, not that there are none. The query sets no order.
  std::vector<std::string> recorded(int vg) {
    std::vector<std::string> out;
    const auto query = data::company_query("SELECT bestaetigung FROM vkart WHERE vk=" + IntToStr(vg));
    for (query->Open(); !query->Eof(); query->Next()) out.push_back(query->Fields()[0].AsString());
    return out;
  }
  // With 0 copies the button still stores and records, so the tests get the bookings without
  // needing a printer. settle() lets pending events run before the caller looks at the result.
  void drucken_j1(int copies) {
    form_->UpDown2.setValue(copies);
    form_->BitBtn20.click();
    ui::test::settle();
  }
  // Renders straight into the form's own file, without the button and its bookings. The
  // destination goes back to dPreview so that later rendering by the form does not write the file
  // again.
  std::vector<Word> pdf_of(TJ1& form) {
    form.RW.Destination = dFile;
    form.printbestaetigung();
    form.RW.Destination = dPreview;
    return kept_pdf_words(form.myFilename);
  }
};

TEST_F(J1, DruckenWithNoCopiesStampsTheOrderDateRecordsTheConfirmationAndCloses) {
  // An order date that was never set reads as 0; this makes sure that the date found later was
  // stamped by the button.
  ASSERT_EQ(field("SELECT bestdatum FROM vk WHERE nr=" + IntToStr(kLeer)), 0);
  TJ1& form = open(kLeer);
  EXPECT_TRUE(form.neuebestaetigung);
  EXPECT_FALSE(form.CheckBox7.isChecked());
  drucken_j1(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  close();
  // DateOf drops the time of day, since the stored dates are whole days and are compared exactly.
  const double heute = DateOf(data::testing::fixture_now());
  EXPECT_EQ(field("SELECT bestdatum FROM vk WHERE nr=" + IntToStr(kLeer)), heute);
  ASSERT_EQ(confirmations(kLeer), 1);
  EXPECT_EQ(field("SELECT datum FROM vkbest WHERE vorgang=" + IntToStr(kLeer)), heute);
  EXPECT_EQ(field("SELECT positionen FROM vkbest WHERE vorgang=" + IntToStr(kLeer)), kVorgabe);
  const std::vector<std::string> entries = recorded(kLeer);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].empty());
  // Everything is confirmed: the row is reused and not recorded again.
  TJ1& again = open(kLeer);
  // neuevorhanden tells whether positions still wait for confirmation, neuebestaetigung whether
  // output would record one. Both must be false here, or the second click would add another
  // record.
  EXPECT_FALSE(again.neuevorhanden);
  EXPECT_FALSE(again.neuebestaetigung);
  drucken_j1(0);
  close();
  EXPECT_EQ(confirmations(kLeer), 1);
  EXPECT_EQ(recorded(kLeer), entries);
}

// One confirmation row per operation is kept: a position added later changes its date and adds a
// tracking record, but no second vkbest row.
TEST_F(J1, TheConfirmationIsRedatedAndRecordedAgainWhilePositionsWait) {
  open(kNachtrag);
  drucken_j1(0);
  close();
  const std::string vg = IntToStr(kNachtrag);
  ASSERT_EQ(confirmations(kNachtrag), 1);
  // Moves the stored date away from the fixture's day, so that the redating by the next output can
  // be seen at all.
  const auto query = data::company_query("UPDATE vkbest SET datum='2026-02-01' WHERE vorgang=" + vg);
  query->ExecSQL();
  ASSERT_EQ(field("SELECT datum FROM vkbest WHERE vorgang=" + vg), EncodeDate(2026, 2, 1));
  // The UPDATE went past the open dataset, which would otherwise still hold the old date.
  module_->VKBEST.Refresh();
  document_company::add_position(c1(), kNachtrag, document_company::kArtikelB, 1, 5);
  TJ1& form = open(kNachtrag);
  EXPECT_TRUE(form.neuevorhanden);
  EXPECT_TRUE(form.neuebestaetigung);
  drucken_j1(0);
  close();
  EXPECT_EQ(confirmations(kNachtrag), 1);
  EXPECT_EQ(field("SELECT datum FROM vkbest WHERE vorgang=" + vg), DateOf(data::testing::fixture_now()));
  const std::vector<std::string> entries = recorded(kNachtrag);
  // One record from the first output and one from the second; the row count above stays at 1.
  ASSERT_EQ(entries.size(), 2u);
  for (const std::string& entry : entries) EXPECT_NE(entry, "");
}

// Order date, confirmation and tracking record stand or fall together: when the tracking row
// fails, what was written before it must be taken back too.
TEST_F(J1, AFailedRecordLeavesNoOrderDateNoConfirmationAndNoRecord) {
  TJ1& form = open(kOffen);
  // The tracking row cannot be stored: a field it leaves empty is required.
  struct required {
    TField& field;
    explicit required(TField& f) : field(f) { field.SetRequired(true); }
    // Lifts the requirement on every way out of the test, an early ASSERT included, before the
    // fixture is torn down.
    ~required() { field.SetRequired(false); }
  } failing(c1().VKART.FieldByName("Lieferung"));
  // Has to be prepared beforehand, because the message appears while the handler below is still
  // running.
  dialogs_.answer("Das Feld „Lieferung“ muss ausgefüllt werden.", mrOk);
  form.UpDown2.setValue(0);
  // The handler is called directly, not through click(), so that its exception reaches the test
  // without passing through Qt's signal delivery.
  EXPECT_ANY_THROW(form.BitBtn20Click());
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_EQ(field("SELECT bestdatum FROM vk WHERE nr=" + IntToStr(kOffen)), 0);
  EXPECT_EQ(confirmations(kOffen), 0);
  for (const std::string& entry : recorded(kOffen)) EXPECT_EQ(entry, "");
  // The form offers the confirmation again.
  EXPECT_EQ(module_->VKBEST.State(), dsInsert);
  EXPECT_TRUE(form.neuebestaetigung);
}

// Opening alone already puts a new confirmation into the dataset in insert state; closing has to
// discard it instead of posting it.
TEST_F(J1, ClosingWithoutOutputLeavesNoConfirmationAndRecordsNothing) {
  open(kOffen);
  close();
  EXPECT_EQ(confirmations(kOffen), 0);
  for (const std::string& entry : recorded(kOffen)) EXPECT_EQ(entry, "");
}

TEST_F(J1, AConsumerGetsTheCancellationPolicyOnANewConfirmation) {
  TJ1& form = open(kPrivat);
  EXPECT_TRUE(form.CheckBox7.isChecked());
  const std::vector<Word> words = pdf_of(form);
  EXPECT_NE(find_word(words, "Widerrufsbelehrung:"), nullptr);
  // Unchecked and stored: with nothing left to confirm the stored choice wins.
  form.CheckBox7.click();
  drucken_j1(0);
  close();
  TJ1& again = open(kPrivat);
  EXPECT_FALSE(again.neuevorhanden);
  EXPECT_FALSE(again.CheckBox7.isChecked());
}

// The quantity is split at the stock. With 1 piece of kArtikelKnapp on stock, 1 is "sofort"; 3
// gives 1 at once and 3 - 1 = 2 later; 3.5 leaves 2.5, written with a decimal comma. What is fully
// covered gets the single word without quantities.
TEST_F(J1, DeliveryTimeOfAPosition) {
  TJ1& form = open(kLieferzeiten);
  struct Case {
    const char* artikel;
    double anzahl;
    std::string expected;
  };
  const Case cases[] = {
      {document_company::kArtikelA, 2, "sofort"},
      {document_company::kArtikelKnapp, 1, "sofort"},
      {document_company::kArtikelKnapp, 3, "1 - sofort; 2 - 2 Wochen"},
      {document_company::kArtikelKnapp, 3.5, "1 - sofort; 2,5 - 2 Wochen"},
      {"9999*0000*0000", 5, "sofort"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(form.lieferfriststr(c.artikel, c.anzahl), c.expected);
  }
}

TEST_F(J1, DeliveryTimesVatStatementAndPolicyLieWhereTheLayoutPutsThem) {
  TJ1& form = open(kLieferzeiten);
  const std::vector<Word> words = pdf_of(form);
  // Only words at fixed places are measured: the title is expected at x 2.5 and y 10.5. The words
  // further down move with the positions, so they are only checked for presence.
  for (const auto& [text, x, y] : {std::tuple{"Auftragsbestätigung", 1.5, 9.5}, std::tuple{"Kundennr.:", 1.5, 10.2}}) {
    SCOPED_TRACE(text);
    const Word* w = find_word(words, text);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_min, kRand + x, kToleranz);
    EXPECT_NEAR(w->y_min, kRand + y, kToleranz);
  }
  EXPECT_NE(find_word(words, "Lieferfrist"), nullptr);
  EXPECT_NE(find_word(words, "Wochen"), nullptr);
  EXPECT_NE(find_word(words, "(steuerfrei)"), nullptr);
  EXPECT_NE(find_word(words, "Umsatzsteuer"), nullptr);
  EXPECT_NE(find_word(words, "Gesamtbetrag"), nullptr);
  EXPECT_NE(find_word(words, "Widerrufsbelehrung:"), nullptr);
  // The attachment page follows under its own page head.
  EXPECT_NE(find_word(words, "Lieferbedingungen", 2), nullptr);
  const Word* seite = find_word(words, "Seite", 2);
  ASSERT_NE(seite, nullptr);
  EXPECT_NEAR(seite->y_min, kRand + 1.4, kToleranz);
}

TEST_F(J1, TheConfirmationMatchesItsRecording) {
  TJ1& form = open(kLieferzeiten);
  // Points into a canvas that the report owns. Read it before the form closes or prints again.
  print::RecordingCanvas* recording = nullptr;
  // Must be installed before printing. The wrapper passes the drawing on to the real canvas and
  // notes it at the same time, so the PDF is still written.
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  form.RW.Destination = dFile;
  form.printbestaetigung();
  form.RW.Destination = dPreview;
  ASSERT_NE(recording, nullptr);
  const std::string actual = recording->dump();
  // Binary on both sides, so that no line ending is translated before the comparison. If the file
  // cannot be opened, the expected text stays empty and the test fails.
  std::ifstream in("golden/confirmation.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("confirmation.txt"), std::ios::binary) << actual;
    // Without this the temporary directory, and the file to compare with, would vanish at the end
    // of the test.
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "recording differs; the actual one is kept as " << path("confirmation.txt");
  }
}

TEST_F(J1, VariablesAreReplacedByTheConfirmationsRule) {
  TJ1& form = open(kFillin);
  const TDateTime bestellt = EncodeDate(2026, 2, 20);
  // Ten days before the zero day of TDateTime, 30.12.1899, so the value is -10. It separates "no
  // date", which is 0, from "date below zero", which the variables treat differently.
  const TDateTime negativ = EncodeDate(1899, 12, 20);
  const std::string vor_1900 = DateToStr(negativ);
  struct Case {
    std::string nummer;
    TDateTime datum;
    std::string besteller, text, expected;
  };
  const std::string datei = fs::path(form.myFilename).filename().string();
  // Cuts the fixed start and the extension off the file name, leaving the two numbers joined by a
  // dash. The lengths are taken from the strings themselves, because size() counts bytes and "ä"
  // has two in UTF-8.
  const std::string nr = datei.substr(std::string("Bestätigung ").size(), datei.size() - std::string("Bestätigung .pdf").size());
  // BESTELLUNG needs a date of 0 or more: with -10 even the number A-17 is dropped. BESTELLDATUM
  // leaves out only 0 and prints -10. An empty value takes the blank before it along, hence "am!".
  // At the start of a text BESTELLDATUM has no blank before it, so only the DATUM inside is
  // replaced, giving "BESTELL20.02.2026". BESTELLNR stays as it is once BESTELLUNG was replaced,
  // and ANREDE is replaced only the first time, DATUM each time.
  const Case cases[] = {
      {"A-17", bestellt, "", "zu Ihrer BESTELLUNG.", "zu Ihrer Nr. A-17 vom 20.02.2026."},
      {"A-17", 0, "", "zu Ihrer BESTELLUNG.", "zu Ihrer Nr. A-17."},
      {"A-17", negativ, "", "zu Ihrer BESTELLUNG.", "zu Ihrer."},
      {"", bestellt, "", "zu Ihrer BESTELLUNG.", "zu Ihrer vom 20.02.2026."},
      {"", negativ, "", "zu Ihrer BESTELLUNG.", "zu Ihrer."},
      {"", 0, "", "zu Ihrer BESTELLUNG.", "zu Ihrer."},
      {"A-17", bestellt, "", "Ihre BESTELLUNG BESTELLNR", "Ihre Nr. A-17 vom 20.02.2026 BESTELLNR"},
      {"", bestellt, "", "am BESTELLDATUM", "am vom 20.02.2026"},
      {"", negativ, "", "am BESTELLDATUM", "am vom " + vor_1900},
      {"", 0, "", "am BESTELLDATUM!", "am!"},
      {"", bestellt, "", "BESTELLDATUM", "BESTELL20.02.2026"},
      {"A-17", 0, "", "Ihre BESTELLNR.", "Ihre Nr. A-17."},
      {"", 0, "", "Ihre BESTELLNR.", "Ihre."},
      {"", 0, "Herr Kunz", "von BESTELLER", "von (Herr Kunz)"},
      {"", 0, "", "von BESTELLER!", "von!"},
      // The company's own name as valid on the order date.
      {"", DateOf(data::testing::fixture_now()), "", "EIGENERNAME/EIGENERNAME", "Muster/Muster"},
      {"", bestellt, "", "DATUM, DATUM", "20.02.2026, 20.02.2026"},
      {"", 0, "", "ANREDE ANREDE", "Sehr geehrte Frau Meier, ANREDE"},
      {"", 0, "", "BESTÄTIGUNG in ANHANG", "Auftragsbestätigung Nr. " + nr + " in " + datei},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Edits the record VK currently stands on, so it must still be the operation opened above.
    TVDRTable& vk = module_->VK;
    vk.Edit();
    vk.FieldByName("BestNummer").SetAsString(c.nummer);
    // A 0 in the table of cases means an empty field, not a stored zero date.
    if (c.datum != 0)
      vk.FieldByName("BestDatum").SetAsDateTime(c.datum);
    else
      vk.FieldByName("BestDatum").Clear();
    vk.FieldByName("Besteller").SetAsString(c.besteller);
    vk.Post();
    EXPECT_EQ(form.fillin(0, c.text), c.expected);
  }
  // Behind the dash stands the operation with its offset: 35 + 500 = 535.
  EXPECT_EQ(nr.substr(nr.find('-') + 1), IntToStr(kFillin + 500));
}

// Adds a local mail server to the fixture, so that the form really sends and the test can read
// what arrived.
class J1Mail : public J1 {
 protected:
  // The order matters: the base opens the company whose settings are changed, the sink needs the
  // certificate, and its port is known only once it exists.
  void SetUp() override {
    J1::SetUp();
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<report_test::MailSink>("starttls", certificate_->certificate(), certificate_->key(),
                                                    "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    mail_ = std::make_unique<TEmail>();
    Email = mail_.get();
  }
  void TearDown() override {
    // The global only borrows the object that mail_ owns, so it is cleared before the members are
    // destroyed.
    Email = nullptr;
    J1::TearDown();
  }

  // The wait after a mail's disconnection passes without sleeping.
  report_test::advancing_clock clock_{data::testing::fixture_now()};
  // Members are destroyed from the bottom up: the mailer goes before the server, and the server
  // before its certificate files.
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  std::unique_ptr<TEmail> mail_;
};

TEST_F(J1Mail, TheConfirmationIsNamedAndMailedByNumberAndOperation) {
  TJ1& form = open(kPost);
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);
  // The row number is known only after storing, so the expected name is built from it: number 5
  // would give "Bestätigung 1005-536".
  const int nr = static_cast<int>(field("SELECT nr FROM vkbest WHERE vorgang=" + IntToStr(kPost)));
  const std::string name = "Bestätigung " + IntToStr(nr + 1000) + "-" + IntToStr(kPost + 500);
  EXPECT_EQ(fs::path(form.myFilename).filename().string(), name + ".pdf");
  EXPECT_EQ(form.RW.Title, "Auftragsbestätigung " + IntToStr(nr + 1000));
  EXPECT_TRUE(fs::exists(form.myFilename));
  close();
  ASSERT_EQ(sink_->count(), 1);
  // The subject is the file name without its extension, while the report title above carries the
  // confirmation number alone.
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: " + name});
  EXPECT_EQ(recorded(kPost).size(), 1u);
}

TEST_F(J1, TheRegistryOpensTheConfirmationForm) {
  // Fills the registry; the form can be created by its key only after this call.
  sales::formulare_registrieren();
  const auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTJ1);
  ASSERT_NE(form, nullptr);
  EXPECT_NE(dynamic_cast<TJ1*>(form.get()), nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Auftragsbestätigung");
  EXPECT_EQ(form->textlisten().size(), 3u);
}

}  // namespace
}  // namespace sales_test
