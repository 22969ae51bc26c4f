// The offer and cost estimate: stored when first shown, reopened as stored,
// its names and mail, the fax address, where its parts lie on the page, the
// recorded pages, and its text variables.

#include <QScrollArea>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/mainwindow/Formulare.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/sales/Formulare.h"
#include "app/sales/I1_.h"
#include "app/sales/tests/BriefTest.h"
#include "app/sales/tests/N1Test.h"
#include "engine/access/VDRQuery.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Placement.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

// Added to a layout coordinate to get the position in the PDF: the town at layout height 5.9 is
// expected at 6.9.
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;
constexpr int kMitAngeboten = 12;  // shown as 512: the third offer
constexpr int kZweiTitel = 21;
constexpr int kVierzig = 22;
constexpr int kNeu = 23;
constexpr int kFillin = 24;
constexpr int kKostenvoranschlag = 25;

// Fixture for the offer form over a seeded company. Operations 10, 11, 12 and 21 have a stored
// offer, so opening them reloads it; 22 to 25 have none, so their first showing stores one.
class I1 : public n1_test<I1, TI1, 1> {
 public:
  static void seed(TC1& c1) {
    brief_company::seed(c1);
    // The option word given here is what a newly stored offer takes over; the first test compares
    // the stored row with kVorgabe.
    c1.setStandard(TI1::kArtAngebot, brief_company::kAngebotEroeffnung, brief_company::kAngebotSchluss, 0,
                   kVorgabe, 3, 1, 1000);
    // The last argument is added to the operation number in file names: operation 12 appears as
    // 512, operation 24 as 524.
    c1.setStandard(TI1::kArtVorgang, 0, 0, 0, 0, 3, 1, 500);
    // Two offers of other operations come first; the operations the
    // recordings and names show have stored offers of fixed numbers.
    for (int vg : {10, 11}) {
      document_company::add_operation(c1, vg, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
      stored_offer(c1, vg);
    }
    document_company::add_operation(c1, kMitAngeboten, document_company::kKundeMitMail,
                                    document_company::kZahlungRechnung);
    document_company::add_position(c1, kMitAngeboten, document_company::kArtikelA, 2, 10);
    // The third offer stored, after those of operations 10 and 11, which makes its number 1003.
    // Storing another one earlier would shift the names the mail test expects.
    stored_offer(c1, kMitAngeboten);
    // The fax test needs this entry: it checks that the fax button is there and that the preview
    // shows this number in the address.
    c1.KTEL.Append();
    c1.KTEL.FieldByName("Ktonr").SetAsInteger(document_company::kKundeMitMail);
    c1.KTEL.FieldByName("TelBez").SetAsString("Fax");
    c1.KTEL.FieldByName("Telefon").SetAsString("0731 998877");
    c1.KTEL.Post();
    // Two titles at two rates, the second with one row; an article with a
    // long description.
    document_company::add_operation(c1, kZweiTitel, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    // Quantity and net price follow the article. The title test repeats these figures in its
    // expected total, so both have to change together.
    document_company::add_position(c1, kZweiTitel, document_company::kArtikelA, 2, 10, 1, 1, "Hardware");
    document_company::add_position(c1, kZweiTitel, document_company::kArtikelB, 3, 5, 1, 1, "Hardware");
    document_company::add_position(c1, kZweiTitel, document_company::kArtikelLang, 1, 20, 1, 1, "Hardware");
    document_company::add_position(c1, kZweiTitel, document_company::kArtikelKnapp, 4, 7.5, 2, 2, "Software");
    stored_offer(c1, kZweiTitel);
    document_company::add_operation(c1, kVierzig, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    // Forty rows overflow the first page with and without the total column, which the test of the
    // row limits relies on.
    for (int i = 0; i < 40; ++i) document_company::add_position(c1, kVierzig, document_company::kArtikelA, 1, 1 + i);
    for (int vg : {kNeu, kFillin, kKostenvoranschlag}) {
      document_company::add_operation(c1, vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
      document_company::add_position(c1, vg, document_company::kArtikelA, 1, 10);
    }
  }

 protected:
  // Adds up to 7071. It holds 4096, the offer, and leaves out 8192, the cost estimate; the test of
  // the reopened estimate checks that pair of bits.
  static constexpr int kVorgabe = 1 | 2 | 4 | 8 | 16 | 128 | 256 | 512 | 2048 | 4096;
  // Writes the row the form would otherwise store at its first showing, with the same texts and
  // options, so that opening the operation finds an offer already there.
  static void stored_offer(TC1& c1, int vg) {
    c1.VKANG.Append();
    c1.VKANG.FieldByName("Vorgang").SetAsInteger(vg);
    c1.VKANG.FieldByName("Angebotdatum").SetAsDateTime(DateOf(data::testing::fixture_now()));
    c1.VKANG.FieldByName("Angeboteroeffnung").SetAsInteger(brief_company::kAngebotEroeffnung);
    c1.VKANG.FieldByName("Angebotschluss").SetAsInteger(brief_company::kAngebotSchluss);
    c1.VKANG.FieldByName("Angebotpositionen").SetAsInteger(kVorgabe);
    c1.VKANG.FieldByName("Formular").SetAsInteger(3);
    c1.VKANG.Post();
  }
  // Renders to the file named by the form, then returns the destination to the preview; otherwise
  // later clicks that render again would still write to the file.
  std::vector<Word> pdf_of(TI1& form) {
    form.RW.Destination = dFile;
    form.printangebot();
    form.RW.Destination = dPreview;
    return kept_pdf_words(form.myFilename);
  }
  double offers(int vg) { return field("SELECT count(*) FROM vkang WHERE vorgang=" + IntToStr(vg)); }
  int option_word(int vg) {
    return static_cast<int>(field("SELECT angebotpositionen FROM vkang WHERE vorgang=" + IntToStr(vg)));
  }
  // The top of the lowest table row on page 1: its numbers below the head.
  static double last_row(const std::vector<Word>& words) {
    // Words down to layout height 12 are skipped, as numbers in the letter's head would count as
    // rows. With no row found the result is -1, which fails the lower bounds of the caller.
    double y = 0;
    for (const Word& w : words) {
      int n = 0;
      if (w.page == 1 && w.y_min > kRand + 12 && TryStrToInt(w.text, n)) y = std::max(y, w.y_min);
    }
    return y - kRand;
  }
};

TEST_F(I1, TheFirstShowStoresTheOfferDatedByTheClockAlsoWhenClosedWithoutOutput) {
  ASSERT_EQ(offers(kNeu), 0);
  TI1& form = open(kNeu);
  EXPECT_TRUE(form.neuesangebot);
  close();
  ASSERT_EQ(offers(kNeu), 1);
  EXPECT_EQ(field("SELECT angebotdatum FROM vkang WHERE vorgang=" + IntToStr(kNeu)),
            DateOf(data::testing::fixture_now()));
  EXPECT_EQ(option_word(kNeu), kVorgabe);
  // A second showing reloads that row and stores no other.
  TI1& again = open(kNeu);
  EXPECT_FALSE(again.neuesangebot);
  // The buttons now come from the stored word 7071: its bit 4096 selects SpeedButton5.
  EXPECT_TRUE(again.SpeedButton5.isChecked());
  EXPECT_TRUE(again.CheckBox10.isChecked());
  EXPECT_FALSE(again.CheckBox7.isChecked());
  close();
  EXPECT_EQ(offers(kNeu), 1);
}

TEST_F(I1, AStoredCostEstimateReopensAsOne) {
  TI1& form = open(kKostenvoranschlag);
  form.SpeedButton6.click();
  form.RadioButton2.click();
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  close();
  // Masking both bits shows that the kind was exchanged and not added: with both set the result
  // would be 12288.
  EXPECT_EQ(option_word(kKostenvoranschlag) & (4096 | 8192), 8192);
  TI1& again = open(kKostenvoranschlag);
  EXPECT_TRUE(again.SpeedButton6.isChecked());
  EXPECT_FALSE(again.SpeedButton5.isChecked());
  EXPECT_TRUE(again.RadioButton2.isChecked());
  // rfind with position 0 matches only at the start, so this is a test for the prefix. The file
  // name carries the long word, the report title the short one.
  EXPECT_EQ(fs::path(again.myFilename).filename().string().rfind("Kostenvoranschlag ", 0), 0u);
  EXPECT_EQ(again.RW.Title.rfind("Voranschlag ", 0), 0u);
}

// Adds a local mail server to the fixture. The base has to be set up first because the settings
// are written to its database, and the server has to exist before its port can be stored.
class I1Mail : public I1 {
 protected:
  void SetUp() override {
    I1::SetUp();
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
    // The global pointer is cleared while mail_ still exists; the members are destroyed only after
    // TearDown, so Email never points to a destroyed object.
    Email = nullptr;
    I1::TearDown();
  }

  // The wait after a mail's disconnection passes without sleeping.
  report_test::advancing_clock clock_{data::testing::fixture_now()};
  // Members are destroyed in reverse order: the mailer goes first, then the server, then the
  // certificate whose files the server was given.
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<report_test::MailSink> sink_;
  std::unique_ptr<TEmail> mail_;
};

TEST_F(I1Mail, OfferAndCostEstimateAreNamedAndMailedByNumberAndOperation) {
  struct Case {
    QToolButton TI1::*art;
    const char* file;
    const char* title;
    const char* subject;
    const char* body;
  };
  // Both cases open the same operation, so number 1003 and operation 512 stay while the words
  // change with the button pressed. The second case starts from what the first one stored.
  const Case cases[] = {
      {&TI1::SpeedButton5, "Angebot 1003-512.pdf", "Angebot 1003", "Subject: Angebot 1003-512",
       "anbei Angebot Nr. 1003-512 als Angebot 1003-512.pdf"},
      {&TI1::SpeedButton6, "Kostenvoranschlag 1003-512.pdf", "Voranschlag 1003", "Subject: Kostenvoranschlag 1003-512",
       "anbei Kostenvoranschlag Nr. 1003-512 als Kostenvoranschlag 1003-512.pdf"},
  };
  int mails = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TI1& form = open(kMitAngeboten);
    (form.*c.art).click();
    ui::test::settle();
    ASSERT_TRUE(form.BitBtn1.isEnabled());
    form.BitBtn1.click();
    ui::test::settle();
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(fs::path(form.myFilename).filename().string(), c.file);
    EXPECT_EQ(fs::path(form.myFilename).parent_path(), fs::path(c1().getpdfpath()));
    EXPECT_EQ(form.RW.Title, c.title);
    EXPECT_TRUE(fs::exists(form.myFilename));
    close();
    // The counter goes up once per case and then serves as the index of the mail just received.
    // The assertion stops the test before a mail that did not arrive is read.
    ASSERT_EQ(sink_->count(), ++mails);
    // Comparing the whole list also fails when the mail carries a second subject line.
    EXPECT_EQ(sink_->with(mails, "header=Subject:"), std::vector<std::string>{std::string("header=") + c.subject});
    std::string parts;
    // Joining the first four parts leaves open which of them holds the mail text.
    for (int k = 0; k < 4; ++k) parts += sink_->part(mails, k);
    EXPECT_NE(parts.find(c.body), std::string::npos) << parts;
  }
  // Two outputs under different names still belong to one stored offer.
  EXPECT_EQ(offers(kMitAngeboten), 1);
}

TEST_F(I1, AFaxAddressedOfferShowsTheFaxInThePreviewAndThePostalAddressInItsPdf) {
  TI1& form = open(kMitAngeboten);
  ASSERT_TRUE(form.SpeedButton4.isVisibleTo(&form));
  print::RecordingCanvas* recording = nullptr;
  // The wrapper runs whenever the report makes a canvas, so the pointer follows the latest one.
  // The report owns that canvas; the pointer is good only while the canvas exists, hence the dump
  // is copied into a string before anything else is rendered.
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  form.SpeedButton4.click();
  ui::test::settle();
  ASSERT_NE(recording, nullptr);
  const std::string preview = recording->dump();
  EXPECT_NE(preview.find("\"FAX 0731 998877\""), std::string::npos);
  EXPECT_EQ(preview.find("\"88000 Ulm\""), std::string::npos);
  // Removes the recorder, so the PDF is made on the plain canvas.
  form.RW.SetCanvasWrapper({});
  const std::vector<Word> words = pdf_of(form);
  // The PDF is split into words, so "FAX" is searched alone, while the recording above holds the
  // address line as one string.
  EXPECT_EQ(find_word(words, "FAX"), nullptr);
  const Word* ort = find_word(words, "Ulm");
  ASSERT_NE(ort, nullptr);
  EXPECT_NEAR(ort->y_min, kRand + 5.9, kToleranz);
}

TEST_F(I1, TitlesSalutationSubtotalsAndGrandTotalLieWhereTheLayoutPutsThem) {
  TI1& form = open(kZweiTitel);
  // Switches to prices including tax; the expected total below is therefore gross.
  form.RadioButton2.click();
  ui::test::settle();
  const std::vector<Word> words = pdf_of(form);
  struct Case {
    const char* text;
    double x, y;
  };
  for (const Case& c : {Case{"Angebot", 1.5, 9.5}, Case{"Kundennr.:", 1.5, 10.2}, Case{"Sehr", 1.5, 11.5}}) {
    SCOPED_TRACE(c.text);
    const Word* w = find_word(words, c.text);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_min, kRand + c.x, kToleranz);
    EXPECT_NEAR(w->y_min, kRand + c.y, kToleranz);
  }
  // The first title has three rows and closes with its subtotal in brackets,
  // the second has one row and none; the gross grand total follows.
  EXPECT_NE(find_word(words, "1."), nullptr);
  EXPECT_NE(find_word(words, "Hardware"), nullptr);
  EXPECT_NE(find_word(words, "Software"), nullptr);
  // Subtotals are the words that begin with a bracket. Exactly one is expected, as the second
  // title has a single row.
  int brackets = 0;
  for (const Word& w : words)
    if (w.text.front() == '(') ++brackets;
  EXPECT_EQ(brackets, 1);
  const Word* summe = find_word(words, "Gesamtsumme");
  ASSERT_NE(summe, nullptr);
  EXPECT_NEAR(summe->x_min, kRand + 1.5, kToleranz);
  // Gross: 2 × 10 + 3 × 5 + 1 × 20 at 19 %, 4 × 7.5 at 7 %, in the company's
  // currency, each line its gross unit price as shown times the quantity.
  const TDateTime d = DateOf(data::testing::fixture_now());
  // The rounding of the unit price matters in the last line: 7.5 at 7 % is 8.025, and rounding
  // that to two decimals before multiplying by 4 does not give 32.10. Summing the net amounts and
  // adding the tax at the end could miss the printed total.
  const double gross = line_amount_at(10 * 1.19, 2, d) + line_amount_at(5 * 1.19, 3, d) +
                       line_amount_at(20 * 1.19, 1, d) + line_amount_at(7.5 * 1.07, 4, d);
  const std::string betrag = formfloat(gross, d);
  // Cuts the amount at its first blank because the PDF yields single words; without a blank,
  // substr keeps the whole text.
  const Word* total = find_word(words, betrag.substr(0, betrag.find(' ')));
  ASSERT_NE(total, nullptr) << betrag;
  // The same height as the label shows that the amount found is the one on the total's line.
  EXPECT_NEAR(total->y_min, summe->y_min, kToleranz);
}

TEST_F(I1, WithoutTheTotalColumnRowsRunTo25AndWithItTo23) {
  TI1& form = open(kVierzig);
  // A row follows the one before only while that one ends (0.7 below its
  // top) above the limit.
  const double with_total = last_row(pdf_of(form));
  // Together the two bounds put the top of the last row between 22.25 and 22.8. A lower value
  // would mean that another row should still have followed.
  EXPECT_LT(with_total, 23 - 0.2);
  EXPECT_GE(with_total, 23 - 0.7 - kToleranz);
  // The total column is on by default, so this click removes it. The limit moves to 25 and the
  // last top has to lie between 24.25 and 24.8.
  form.CheckBox10.click();
  ui::test::settle();
  const std::vector<Word> words = pdf_of(form);
  const double without = last_row(words);
  EXPECT_LT(without, 25 - 0.2);
  EXPECT_GE(without, 25 - 0.7 - kToleranz);
  // The note at the foot and the head of the next page.
  const Word* weiter = find_word(words, "weiter");
  ASSERT_NE(weiter, nullptr);
  EXPECT_NEAR(weiter->y_min, kRand + 27.5, kToleranz);
  const Word* seite = find_word(words, "Seite", 2);
  ASSERT_NE(seite, nullptr);
  EXPECT_NEAR(seite->y_min, kRand + 1.4, kToleranz);
  // The table head is repeated on page 2; the net price without the total price there confirms
  // that the column is gone.
  EXPECT_NE(find_word(words, "Nettopreis", 2), nullptr);
  EXPECT_EQ(find_word(words, "Gesamtpreis", 2), nullptr);
}

TEST_F(I1, TheOfferMatchesItsRecording) {
  TI1& form = open(kZweiTitel);
  // The recording belongs to these two clicks and to the seeded rows of this operation; changing
  // either, or the layout, calls for a new golden file.
  form.RadioButton2.click();
  form.CheckBox6.click();
  ui::test::settle();
  print::RecordingCanvas* recording = nullptr;
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    recording = wrapped.get();
    return wrapped;
  });
  // The recorder is in place before the file output starts, so the dump describes the document as
  // written to the file, not the preview.
  form.RW.Destination = dFile;
  form.printangebot();
  form.RW.Destination = dPreview;
  ASSERT_NE(recording, nullptr);
  const std::string actual = recording->dump();
  // The path is relative, so the test has to run in the directory that holds golden. A file that
  // cannot be opened leaves the expected text empty and shows up as a difference. Binary mode
  // keeps line ends as they are.
  std::ifstream in("golden/offer.txt", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("offer.txt"), std::ios::binary) << actual;
    // The temporary directory would otherwise be deleted with the actual recording in it.
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "recording differs; the actual one is kept as " << path("offer.txt");
  }
}

TEST_F(I1, VariablesAreReplacedByTheOffersRule) {
  TI1& form = open(kFillin);
  const TDateTime anfrage = EncodeDate(2026, 2, 20);
  struct Case {
    std::string nummer;
    TDateTime datum, freibleibend;
    std::string text, expected;
  };
  const std::string datei = fs::path(form.myFilename).filename().string();
  // Takes the number out of the file name: "Angebot " has 8 characters and ".pdf" has 4, so
  // "Angebot 1003-512.pdf" with its 20 characters gives the 8 characters "1003-512".
  const std::string nr = datei.substr(8, datei.size() - 12);
  const std::string heute = DateToStr(DateOf(data::testing::fixture_now()));
  // A date of 0 stands for an empty field. A variable without a value also takes the blank before
  // it away, so "Gilt FREIBLEIBENDBIS." becomes "Gilt."; INKLEXKL is replaced once, while DATUM
  // and EIGENERNAME are replaced at each place.
  const Case cases[] = {
      {"A-9", anfrage, 0, "Anfrage ANFRAGENRDATUM.", "Anfrage Nr. A-9 vom 20.02.2026."},
      {"A-9", 0, 0, "Anfrage ANFRAGENRDATUM.", "Anfrage Nr. A-9."},
      {"", anfrage, 0, "Anfrage ANFRAGENRDATUM.", "Anfrage vom 20.02.2026."},
      {"", 0, 0, "Anfrage ANFRAGENRDATUM.", "Anfrage."},
      // Only the first of the three request words the text holds counts.
      {"A-9", anfrage, 0, "Anfrage ANFRAGEDATUM ANFRAGENR", "Anfrage vom 20.02.2026 ANFRAGENR"},
      {"A-9", anfrage, 0, "Anfrage ANFRAGENR", "Anfrage Nr. A-9"},
      {"", 0, 0, "Gilt FREIBLEIBENDBIS.", "Gilt."},
      {"", 0, EncodeDate(2026, 3, 31), "Gilt FREIBLEIBENDBIS.", "Gilt freibleibend bis zum 31.03.2026."},
      {"", 0, 0, "INKLEXKL INKLEXKL", "zuzüglich INKLEXKL"},
      {"", 0, 0, "am DATUM, DATUM", "am " + heute + ", " + heute},
      {"", 0, 0, "ANREDE", "Sehr geehrte Frau Meier,"},
      {"", 0, 0, "EIGENERNAME/EIGENERNAME", "Muster/Muster"},
      {"", 0, 0, "ANGEBOT in ANHANG", "Angebot Nr. " + nr + " in " + datei},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TVDRTable& ang = module_->VKANG;
    // The record stays in edit mode from case to case and is not posted here, so fillin has to
    // read the values from the current record's buffer.
    if (ang.State() != dsEdit) ang.Edit();
    ang.FieldByName("Anfragenummer").SetAsString(c.nummer);
    for (const auto& [name, value] : {std::pair{"Anfragedatum", c.datum}, std::pair{"Freibleibend", c.freibleibend}}) {
      // Clearing makes the field null; setting 0 would store a date value instead.
      if (value > 0)
        ang.FieldByName(name).SetAsDateTime(value);
      else
        ang.FieldByName(name).Clear();
    }
    EXPECT_EQ(form.fillin(0, c.text), c.expected);
  }
  // What follows the hyphen is the operation number plus 500, here 524.
  EXPECT_EQ(nr.substr(nr.find('-') + 1), IntToStr(kFillin + 500));
  form.RadioButton2.click();
  EXPECT_EQ(form.fillin(0, "INKLEXKL"), "inklusive");
  form.SpeedButton6.click();
  ui::test::settle();
  const std::string kv = fs::path(form.myFilename).filename().string();
  // The same cut for the longer word: "Kostenvoranschlag " has 18 characters, and with the 4 of
  // ".pdf" that makes 22.
  EXPECT_EQ(form.fillin(0, "ANGEBOT"), "Kostenvoranschlag Nr. " + kv.substr(18, kv.size() - 22));
}

// On a screen lower than its column of options the form still fits: the
// column scrolls, while copies, "Drucken", "EMail (PDF)" and the page stay
// in sight below it.
TEST_F(I1, TheFormFitsASmallScreenWhereItsOptionsScroll) {
  TI1& form = open(kNeu);
  const QRect area(0, 0, 1366, 768 - 30);
  ui::place_on_screen(form, form.ClientBounds(), area);
  // Waits for the window to take its new geometry. Running out of time is not reported here but by
  // the check of the frame below.
  ui::test::run_until([&] { return area.contains(form.frameGeometry()); }, 3000);
  const QRect frame = form.frameGeometry();
  EXPECT_TRUE(area.contains(frame)) << frame.width() << "x" << frame.height();
  // QScrollArea puts its widget into a viewport, so the scroll area is the grandparent of the
  // panel. The null checks turn a panel outside any scroll area into a failed assertion.
  QWidget* viewport = form.Panel4.parentWidget();
  auto* rahmen = viewport == nullptr ? nullptr : qobject_cast<QScrollArea*>(viewport->parentWidget());
  ASSERT_NE(rahmen, nullptr);
  EXPECT_TRUE(form.BitBtn20.isVisible());
  EXPECT_TRUE(form.BitBtn1.isVisible());
  for (QWidget* w : std::initializer_list<QWidget*>{&form.Label7, &form.Kopien, &form.BitBtn20, &form.BitBtn1,
                                                    &form.Seite}) {
    SCOPED_TRACE(w->metaObject()->className());
    EXPECT_FALSE(rahmen->isAncestorOf(w));
    // Hidden controls skip the geometry checks but still must not lie in the scroll area. The two
    // output buttons were checked for visibility above, so they do not slip through here.
    if (!w->isVisible()) continue;
    EXPECT_TRUE(form.rect().contains(QRect(w->mapTo(&form, QPoint(0, 0)), w->size())));
    // A visible region as large as the control means that nothing covers or clips it.
    EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect());
  }
}

TEST_F(I1, TheRegistryOpensTheOfferForm) {
  // Registration has to come first, since the factory is asked for the form by its key.
  sales::formulare_registrieren();
  const auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTI1);
  ASSERT_NE(form, nullptr);
  const auto* offer = dynamic_cast<TI1*>(form.get());
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(form->textlisten().size(), 2u);
  // The form has no caption: its title bar stays empty rather than showing
  // the program's name.
  EXPECT_EQ(offer->Caption(), "");
  // The window title has to differ from the empty caption: it must hold some text, or the
  // program's name could take its place.
  EXPECT_FALSE(offer->windowTitle().isEmpty());
}

}  // namespace
}  // namespace sales_test
