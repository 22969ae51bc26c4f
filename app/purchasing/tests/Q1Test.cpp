// The purchase order: what an output stores and books and what closing
// leaves alone, the "Fax" bit, the defaults, the mail under the order's
// numbers, the printed order's totals, groups, copies and text variables,
// a booking that fails, an output that fails or is cancelled, and its
// opening from the purchase page.

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/Q1_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/report/testing/TableDump.h"
#include "platform/rtl/DateTime.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

// These numbers are keys of EK records, and tests that store an order mostly take an operation of
// their own, because the suite shares one seeded company. Operation 101 serves two tests, which
// works because the first leaves it without an order.
constexpr int kOhneBestellung = 101;  // no order yet, two positions
// Inside the fixture this name means operation 102; the supplier number 99 has to be written
// p::kUnbekannt.
constexpr int kUnbekannt = 102;       // of a supplier not in the parties' table
constexpr int kPreislos = 103;        // one position without price
constexpr int kGruppen = 104;         // two groups of three positions
constexpr int kVersand = 105;         // reduced rate only, taxed shipping
constexpr int kMail = 5;              // order 17 of it is mailed
constexpr int kGescheitert = 106;     // its booking fails
constexpr int kOhneVorgaben = 107;    // new, no defaults of kind 76
constexpr int kKopie = 108;           // with an attachment text
constexpr int kRegister = 109;        // opened from the purchase page
constexpr int kAngebot = 110;         // without offer date
constexpr int kAusgabe = 111;         // its output fails
constexpr int kVorschau = 112;        // a new order previewed, then printed
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;

// Holds at most one order form at a time. Tests change defaults and records of the shared company,
// so amounts are compared with a value read at the start of the test instead of a fixed figure.
class Q1 : public purchasing_fixture<Q1> {
 public:
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    using p = purchase_company;
    for (const int vg : {kOhneBestellung, kPreislos, kGruppen, kVersand, kMail, kGescheitert, kOhneVorgaben, kKopie, kRegister, kAngebot, kAusgabe, kVorschau}) {
      p::add_operation(c1, vg);
    }
    // The address is copied into the operation as for the others, but supplier 99 has no record in
    // KK, so what the form looks up there is not found.
    p::add_operation(c1, kUnbekannt, p::kUnbekannt);
    // The quantities 4 and 2 come back in the tracking texts and in the ordered stock, so changing
    // them here changes those expectations too.
    p::add_position(c1, kOhneBestellung, document_company::kArtikelA, 4, 10);
    p::add_position(c1, kOhneBestellung, document_company::kArtikelB, 2, 5);
    p::add_position(c1, kAusgabe, document_company::kArtikelA, 3, 10);
    p::add_position(c1, kUnbekannt, document_company::kArtikelA, 1, 10);
    p::add_position(c1, kPreislos, document_company::kArtikelA, 2, 10);
    p::add_position(c1, kPreislos, document_company::kArtikelB, 1, 0);
    // Articles alternate, prices run from 10 to 15, and i / 3 splits the six positions: i = 0 to 2
    // form group 1 "Werkzeug", i = 3 to 5 group 2 "Material".
    for (int i = 0; i < 6; ++i)
      p::add_position(c1, kGruppen, i % 2 ? document_company::kArtikelA : document_company::kArtikelB, 1, 10 + i,
                      1 + i / 3, i < 3 ? "Werkzeug" : "Material");
    // The last argument puts the position on tax code 2, so that the 19 % rate can come into this
    // order through the shipping costs alone.
    p::add_position(c1, kVersand, document_company::kArtikelB, 2, 50, 1, "", 2);
    // Edit changes the record the cursor stands on, so the operation has to be located first.
    c1.EK.Locate("Nr", TVariant(kVersand), {});
    c1.EK.Edit();
    c1.EK.FieldByName("VK").SetAsFloat(11.9);
    c1.EK.Post();
    p::add_position(c1, kMail, document_company::kArtikelA, 3, 10);
    p::add_position(c1, kGescheitert, document_company::kArtikelA, 3, 10);
    for (const int vg : {kOhneVorgaben, kKopie, kRegister, kAngebot, kVorschau})
      p::add_position(c1, vg, document_company::kArtikelA, 1, 10);
    // Order 16 belongs elsewhere, so that the mailed one gets 17.
    rules::testing::add_document(c1.EKBEST, 900, 16, data::testing::fixture_now());
  }

 protected:
  // The form goes first, while the module whose records it was opened on still exists; the base
  // class then destroys the module.
  void TearDown() override {
    if (form_) close();
    // Defaults live in the shared company and would reach the next test's new order. The arguments
    // after the kind include, in third to fifth place, closing text, attachment text and option
    // bits, then the form mode and, last, the offset added to printed numbers.
    c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 0, 0, 0, 0);
    c1().setStandard(TQ1::kArtVorgang, 0, 0, 0, 0, 0, 0, 0);
    purchasing_fixture<Q1>::TearDown();
  }
  // Opens the order form on operation vg as the purchase page does.
  TQ1& open(int vg) {
    // The cursors must stand on the operation before the form is created, since the form gets no
    // operation number of its own.
    stand_on(vg);
    form_ = CreateForm<TQ1>();
    const std::vector<TStrings*> lists = form_->textlisten();
    // List i takes the texts of usage 21 + i, so the seeded closing text (22) lands in the second
    // list and the attachment text (23) in the third. The lists are filled before the form is
    // shown.
    for (size_t i = 0; i < lists.size(); ++i) c1().MakeTextItemsDB(*lists[i], 21 + static_cast<int>(i));
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Needs an open form. Pending events are worked off while the form still exists, and the reset
  // tells TearDown that nothing is left to close.
  void close() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // Goes through the form's own button, so storing and booking run as for a user. With 0 copies
  // the order is stored and booked without a printout; the caller checks ModalResult.
  void drucken(int copies) {
    form_->UpDown1.setValue(copies);
    form_->BitBtn20.click();
    ui::test::settle();
  }
  // The order of the open form as a PDF, kept among the artefacts; its words.
  // Nothing printed is painted over on paper.
  std::vector<Word> pdf(int numkopie = 1) {
    // Stays null until a document is actually drawn: record_documents keeps a reference to this
    // pointer and fills it later.
    print::RecordingCanvas* recording = nullptr;
    report_test::record_documents(form_->RW, recording);
    form_->RW.Destination = dFile;
    // Prints directly, without the button and its closing of the form, so a test can call this
    // repeatedly on one open form.
    form_->printbestellung(numkopie);
    form_->RW.Destination = dPreview;
    // The wrapper refers to the local pointer above, so it must be gone before this function
    // returns.
    form_->RW.SetCanvasWrapper(nullptr);
    if (recording) {
      EXPECT_EQ(recording->covered_text(), "");
    }
    EXPECT_TRUE(fs::exists(form_->myfilename));
    const fs::path kept = fs::path(ZR_ARTEFACTS) / fs::path(form_->myfilename).filename();
    fs::create_directories(kept.parent_path());
    // Overwriting is needed because a second run, or a second call in one test, can produce the
    // same file name, on which copy_file would otherwise fail.
    fs::copy_file(form_->myfilename, kept, fs::copy_options::overwrite_existing);
    return report_test::pdf_words(form_->myfilename);
  }
  // Words whose top lies within 0.15 of y count as one line; they are ordered from left to right
  // and joined by single blanks. Texts of different columns at the same height therefore end up in
  // one string.
  static std::string line_at(const std::vector<Word>& words, int page, double y) {
    std::vector<Word> on;
    for (const Word& w : words)
      if (w.page == page && std::abs(w.y_min - y) < 0.15) on.push_back(w);
    std::sort(on.begin(), on.end(), [](const Word& a, const Word& b) { return a.x_min < b.x_min; });
    std::string text;
    for (const Word& w : on) text += (text.empty() ? "" : " ") + w.text;
    return text;
  }
  // Page and height are packed into one number, page * 100 + y, so that one sort gives reading
  // order: page 2 at 7.5 becomes 207.5. This relies on heights below 100. Page 0 takes the whole
  // document.
  static std::vector<std::string> lines(const std::vector<Word>& words, int page = 0) {
    std::vector<std::string> out;
    std::vector<double> ys;
    for (const Word& w : words)
      if ((page == 0 || w.page == page) &&
          std::none_of(ys.begin(), ys.end(), [&](double y) { return std::abs(y - (w.page * 100 + w.y_min)) < 0.15; }))
        ys.push_back(w.page * 100 + w.y_min);
    std::sort(ys.begin(), ys.end());
    // Unpacks the number again: 207.5 gives page 207 / 100 = 2 and height 207.5 - 200 = 7.5.
    for (double y : ys) out.push_back(line_at(words, static_cast<int>(y) / 100, y - 100 * (static_cast<int>(y) / 100)));
    return out;
  }
  // Compares whole lines, including what other columns print at that height; tests that know just
  // a part of a line search with find instead.
  static bool has_line(const std::vector<std::string>& all, const std::string& text) {
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  std::string tracking(int vg, const std::string& artikel) {
    return rules::testing::purchase_tracking(c1(), vg, 1, artikel, "Order");
  }

  // Set from open until close; TearDown closes whatever a test or a failed assertion left open.
  std::unique_ptr<TQ1> form_;
};

TEST_F(Q1, ClosingANewOrderWithoutOutputStoresAndBooksNothing) {
  const double bestellt = stock(document_company::kArtikelA, "EKbestellt");
  // Taken before the form opens, so that anything written by merely opening it would show up as a
  // difference as well.
  const auto before = report_test::tables({"EKBEST", "EKART", "AEI", "EK"});
  TQ1& form = open(kOhneBestellung);
  EXPECT_TRUE(form.neuebestellung);
  close();
  EXPECT_EQ(report_test::tables({"EKBEST", "EKART", "AEI", "EK"}), before);
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekbest WHERE vorgang=" + IntToStr(kOhneBestellung)), 0);
  EXPECT_EQ(stock(document_company::kArtikelA, "EKbestellt"), bestellt);
}

TEST_F(Q1, PrintingNoCopiesStoresTheOrderBooksItAndCloses) {
  const double bestellt = stock(document_company::kArtikelA, "EKbestellt");
  TQ1& form = open(kOhneBestellung);
  // Check box n stands for bit 2^(n-1): box 4 gives 8, box 12 gives 2048. Box 3 is left off, which
  // the reopened form must show too.
  for (QCheckBox* box : {&form.CheckBox1, &form.CheckBox2, &form.CheckBox4, &form.CheckBox5, &form.CheckBox6,
                         &form.CheckBox11, &form.CheckBox12})
    box->setChecked(true);
  form.SpeedButton2.click();
  form.ComboBox2.setCurrentIndex(2);
  form.spr = 2;
  drucken(0);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // Refreshes the module's tables, which were last read before the form stored the order.
  stand_on(kOhneBestellung);
  TVDRTable& best = module_->EKBEST;
  ASSERT_FALSE(best.IsEmpty());
  EXPECT_EQ(best.FieldByName("Datum").AsDateTime(), Date());
  EXPECT_EQ(best.FieldByName("Positionen").AsInteger(), 1 | 2 | 8 | 16 | 32 | 1024 | 2048);
  // 514 holds two values: the mode 2 in the low byte and another 2 in the byte above it.
  EXPECT_EQ(best.FieldByName("Formular").AsInteger(), 2 + 256 * 2);
  // The expected text is a blank, the operation number and the quantity in parentheses, here "
  // 101(4)".
  EXPECT_EQ(tracking(kOhneBestellung, document_company::kArtikelA), " " + IntToStr(kOhneBestellung) + "(4)");
  EXPECT_EQ(tracking(kOhneBestellung, document_company::kArtikelB), " " + IntToStr(kOhneBestellung) + "(2)");
  EXPECT_EQ(stock(document_company::kArtikelA, "EKbestellt"), bestellt + 4);
  close();
  // A second opening shows the stored options and books no more.
  TQ1& again = open(kOhneBestellung);
  EXPECT_FALSE(again.CheckBox3.isChecked());
  EXPECT_TRUE(again.CheckBox11.isChecked());
  EXPECT_TRUE(again.SpeedButton2.isChecked());
  EXPECT_EQ(again.spr, 2);
}

// A new order gets its number from the engine only when it is stored; its
// preview reads already as its print, number, title and file name alike.
TEST_F(Q1, TheNewOrdersPreviewReadsAsItsPrint) {
  // The last argument is the offset of the printed number: a stored order 18 would read 1018.
  c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 2 | 8 | 32 | 2048, 3, 1, 1000);
  TQ1& form = open(kVorschau);
  print::RecordingCanvas* recording = nullptr;
  report_test::record_documents(form.RW, recording);
  form.SpeedButton3.click();
  ui::test::settle();
  ASSERT_NE(recording, nullptr);
  // Copied now, because the print below draws a new document and redirects the recording pointer
  // to it.
  const std::vector<print::RecordingCanvas::TextRun> preview = recording->text_runs(1);
  // Copies again, since printing sets title and file name anew on the same form.
  const std::string title = form.RW.Title, file = form.myfilename;
  dialogs_.print_to_file(path("bestellung.pdf"));
  drucken(1);
  ASSERT_EQ(form.ModalResult(), mrOk);
  EXPECT_EQ(report_test::reading_difference(preview, recording->text_runs(1)), "");
  EXPECT_EQ(form.RW.Title, title);
  EXPECT_EQ(form.myfilename, file);
  stand_on(kVorschau);
  // The preview's title is checked against the number the table really assigned, which is known
  // only after storing.
  EXPECT_EQ(title, "Bestellung Nr " + IntToStr(module_->EKBEST.FieldByName("Nr").AsInteger() + 1000));
}

TEST_F(Q1, TheFaxBitIsStoredOnlyWhileTheToggleIsOfferedAndDefaultsStartTheOrder) {
  // The last two cases use the same operation, so the order stored by one has to be deleted before
  // the next, or the form would show its stored options.
  const struct {
    int vg;
    bool defaults;
    int positionen, mode;
  } cases[] = {
      // The supplier is not a party: the toggle is hidden, its default bit lost.
      {kUnbekannt, true, 1 | 2048, 2},
      // A known supplier keeps it.
      {kOhneVorgaben, true, 1 | 2048 | TQ1::kFax, 2},
      // Without defaults every option is off and the letterhead is generated.
      {kOhneVorgaben, false, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vg);
    if (c.defaults) c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 2048 | TQ1::kFax, 2, 1, 0);
    TQ1& form = open(c.vg);
    EXPECT_EQ(form.SpeedButton4.isVisible(), c.vg != kUnbekannt);
    EXPECT_EQ(form.mode(), c.mode);
    EXPECT_EQ(form.options(), c.positionen);
    drucken(0);
    // Also puts EKBEST on the order just stored, which is the record the Delete below removes.
    stand_on(c.vg);
    EXPECT_EQ(module_->EKBEST.FieldByName("Positionen").AsInteger(), c.positionen);
    EXPECT_EQ(module_->EKBEST.FieldByName("Formular").AsInteger(), c.mode);
    close();
    // The next case starts afresh.
    module_->EKBEST.Delete();
    // Clears the defaults for the third case, which sets none itself and expects options 0.
    c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 0, 0, 0, 0);
  }
}

TEST_F(Q1, APositionWithoutPriceDropsTheTotalsAndTheAmountOfThePaymentText) {
  c1().IZA.First();
  c1().IZA.Edit();
  c1().IZA.FieldByName("Text2").SetAsString("Zahlbar BETRAG sofort.");
  c1().IZA.Post();
  // The operation refers to the payment term by its index, so the changed text reaches the printed
  // order through ZA.
  const int za = c1().IZA.FieldByName("Index").AsInteger();
  c1().EK.Locate("Nr", TVariant(kPreislos), {});
  c1().EK.Edit();
  c1().EK.FieldByName("ZA").SetAsInteger(za);
  c1().EK.Post();
  c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 2 | 8 | 32 | 256 | 2048, 3, 1, 0);
  open(kPreislos);
  const std::vector<std::string> all = lines(pdf());
  EXPECT_FALSE(std::any_of(all.begin(), all.end(),
                           [](const std::string& l) { return l.find("Gesamtsumme") != std::string::npos; }));
  // The whole line has to match, so BETRAG must vanish without an amount in its place. Spacing is
  // not tested, as line_at joins words with one blank.
  EXPECT_TRUE(has_line(all, "Zahlbar sofort.")) << ::testing::PrintToString(all);
  // The priced position shows its prices, the other none.
  const std::string zwanzig = formfloat(line_amount_at(10, 2, data::testing::fixture_now()), data::testing::fixture_now());
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(zwanzig) != std::string::npos; }));
}

TEST_F(Q1, GroupsNumberTheirPositionsAndCloseWithASubtotal) {
  c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 32 | 2048, 3, 1, 0);
  open(kGruppen);
  const std::vector<std::string> all = lines(pdf());
  EXPECT_TRUE(has_line(all, "1. Werkzeug"));
  EXPECT_TRUE(has_line(all, "2. Material"));
  // Matches the start of a line: the third position of the second group, so numbering restarts
  // with the group.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& l) { return l.rfind("2.3 ", 0) == 0; }))
      << ::testing::PrintToString(all);
  // 10 + 11 + 12 and 13 + 14 + 15, each line in whole cents of the Euro.
  // The closing parenthesis stands at the column's right edge.
  const TDateTime d = data::testing::fixture_now();
  // Adds amounts already rounded per line. At 1.95583 to the Euro, 13, 14 and 15 give 6,65 + 7,16
  // + 7,67 = 21,48, while 42 converted at once would give 21,47.
  const auto sum = [&](int from) {
    double s = 0;
    for (int i = from; i < from + 3; ++i) s += line_amount_at(i, 1, d);
    return s;
  };
  const std::string first = "(" + formfloat(sum(10), d) + " )";
  const std::string second = "(" + formfloat(sum(13), d) + " )";
  EXPECT_TRUE(has_line(all, first)) << first << ::testing::PrintToString(all);
  EXPECT_TRUE(has_line(all, second)) << second;
}

TEST_F(Q1, TheCopyAfterAMailHasNoAttachmentPage) {
  c1().setStandard(TQ1::kArtBestellung, 0, purchase_company::kSchlussNr, purchase_company::kAnlageNr, 2048, 3, 1, 0);
  open(kKopie);
  // Without a selected attachment text the page counts below would say nothing about the
  // attachment.
  ASSERT_EQ(form_->DBComboBox3.currentText().toStdString(), "Bestellanlage");
  pdf(1);
  // Read before the second run, which may write to the same file.
  const std::string first = report_test::pdf_info(form_->myfilename, "Pages");
  pdf(2);
  EXPECT_EQ(first, "2");
  EXPECT_EQ(report_test::pdf_info(form_->myfilename, "Pages"), "1");
}

TEST_F(Q1, ShippingVatWithoutANormalRatePositionStillHasItsLine) {
  c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 2 | 8 | 32 | 2048 | 8192, 3, 1, 0);
  open(kVersand);
  const std::vector<std::string> all = lines(pdf());
  // In Euro: 2 × 25,56 at 7 %, shipping 6,08 gross at 19 %: 5,11 net and
  // 0,97 VAT, which has a line of its own although no position bears that
  // rate; the parts add up to the total.
  EXPECT_TRUE(has_line(all, "Versand (19% USt) 5,11 Euro")) << ::testing::PrintToString(all);
  EXPECT_TRUE(has_line(all, "Umsatzsteuer (19%) 0,97 Euro"));
  EXPECT_TRUE(has_line(all, "(7%) 3,58 Euro"));
  // 51,12 for the goods + 3,58 + 5,11 + 0,97 = 60,78.
  EXPECT_TRUE(has_line(all, "Bruttobetrag 60,78 Euro"));
}

TEST_F(Q1, AnOfferDateVariableWithoutOfferBecomesOneBlank) {
  open(kAngebot);
  drucken(0);
  close();
  stand_on(kAngebot);
  // Created without open, as fillin is called on a form that is never shown; the stored order
  // supplies the date.
  form_ = CreateForm<TQ1>();
  EXPECT_EQ(form_->fillin("Angebot: ANGEBOTSDATUM, bestellt am DATUM."),
            "Angebot: , bestellt am " + datetostring(Date()) + ".");
}

TEST_F(Q1, AFailingBookingLeavesNoOrderAndNoDate) {
  c1().EK.Locate("Nr", TVariant(kGescheitert), {});
  c1().EK.Edit();
  // With the date empty beforehand, a date left behind by the failed booking would show in the EK
  // comparison. The snapshot is therefore taken after this change.
  c1().EK.FieldByName("Datum").Clear();
  c1().EK.Post();
  const auto before = report_test::tables({"EKBEST", "EKART", "AEI", "EK"});
  {
    // The stock failure is tied to this block, so the form is opened, used and closed inside it.
    rules::testing::failing_stock_post failing(c1(), {document_company::kArtikelA}, document_company::kArtikelA);
    TQ1& form = open(kGescheitert);
    // The data layer names the field the booking could not store.
    dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
    form.UpDown1.setValue(0);
    form.BitBtn20.click();
    ui::test::settle();
    EXPECT_NE(form.ModalResult(), mrOk);
    close();
  }
  // Compares EKBEST, EKART and EK; the AEI part of the snapshot is not used.
  EXPECT_EQ(report_test::tables({"EKBEST", "EKART", "EK"}), report_test::table_state({{"EKBEST", before.at("EKBEST")},
                                                                                        {"EKART", before.at("EKART")},
                                                                                        {"EK", before.at("EK")}}));
}

// A cancelled printer dialog, a printer that refuses the job and a mail
// that does not go out: the order is neither stored nor booked, the form
// says so and stays open; the next print that works books it.
TEST_F(Q1, AnOutputThatFailsOrIsCancelledBooksNothing) {
  const double bestellt = stock(document_company::kArtikelA, "EKbestellt");
  const auto before = report_test::tables({"EKBEST", "EKART", "AEI", "EK"});
  const std::string refused = path("fehlt/bestellung.pdf");
  const auto cases = failed_outputs(dialogs_, refused, 300);
  // One form goes through all failures and the final print, which shows that a failed output
  // leaves it usable.
  TQ1& form = open(kAusgabe);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Queued after arrange, because a scripted printer dialog comes up before the message.
    dialogs_.answer(c.message, mrOk);
    form.UpDown1.setValue(1);
    ui::guarded([&] { c.mail ? form.BitBtn1Click() : form.BitBtn20Click(); });
    ui::test::settle();
    // Fails if a scripted dialog never appeared, for example when the form kept silent about the
    // failure.
    EXPECT_TRUE(dialogs_.done());
    EXPECT_NE(form.ModalResult(), mrOk);
    EXPECT_EQ(report_test::tables({"EKBEST", "EKART", "AEI", "EK"}), before);
    EXPECT_EQ(stock(document_company::kArtikelA, "EKbestellt"), bestellt);
    EXPECT_TRUE(form.BitBtn20.isEnabled());
  }
  const std::string printed = path("bestellung.pdf");
  // Setting 92 is still "FALSE" from the "printer refuses" case, so this print goes to the new
  // file without a dialog.
  report_test::printer_to_pdf(printed, 300);
  drucken(1);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // Exactly the 3 pieces of one booking: the failed attempts before it added nothing.
  EXPECT_EQ(stock(document_company::kArtikelA, "EKbestellt"), bestellt + 3);
  EXPECT_NE(report_test::run("pdftotext '" + printed + "' -").find("Bestellung"), std::string::npos);
}

// A company of its own, so that the mailed order gets number 17.
class Q1Mail : public Q1 {
 public:
  // Replaces the inherited suite setup with a freshly seeded company, whose highest order number
  // is the 16 from seed.
  static void SetUpTestSuite() {
    company_ = new data::testing::company_fixture();
    Q1::seed(company_->c1());
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }
};

TEST_F(Q1Mail, AnOrderIsMailedAsAPdfUnderItsNumbers) {
  report_test::advancing_clock clock{data::testing::fixture_now()};
  report_test::sink_certificate certificate;
  // Uses the certificate's files, so it is declared after the certificate and destroyed before it.
  report_test::MailSink sink("starttls", certificate.certificate(), certificate.key(), "konto:geheim");
  document_company::set(c1(), 168, IntToStr(sink.port()));
  document_company::set(c1(), report::kMailZertifikatsdatei, certificate.certificate().string());
  document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
  TEmail mail;
  // Email is a global pointer to a local object here and has to be cleared before the test ends.
  Email = &mail;
  c1().setStandard(TQ1::kArtBestellung, 0, 0, 0, 1 | 2 | 8 | 32 | 2048, 3, 1, 1000);
  // Both offsets show in the name: order 17 + 1000 and operation 5 + 2000 give "1017-2005".
  c1().setStandard(TQ1::kArtVorgang, 0, 0, 0, 0, 3, 1, 2000);
  TQ1& form = open(kMail);
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  form.BitBtn1.click();
  ui::test::settle();
  Email = nullptr;
  EXPECT_EQ(form.ModalResult(), mrOk);
  const fs::path file = fs::path(c1().getpdfpath()) / "Bestellung 1017-2005.pdf";
  ASSERT_TRUE(fs::exists(file)) << form.myfilename;
  EXPECT_EQ(form.myfilename, file.string());
  const fs::path kept = fs::path(ZR_ARTEFACTS) / file.filename();
  fs::create_directories(kept.parent_path());
  fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
  EXPECT_NE(report_test::run("pdftotext '" + file.string() + "' -").find("Bestellung 1017-2005"), std::string::npos);
  ASSERT_EQ(sink.count(), 1);
  EXPECT_EQ(sink.with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + purchase_company::kMailLieferant});
  EXPECT_EQ(sink.with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Bestellung 1017-2005"});
  std::string parts;
  // Joins the first four parts, so the checks do not depend on which one holds the text and which
  // the PDF.
  for (int k = 0; k < 4; ++k) parts += sink.part(1, k);
  EXPECT_NE(parts.find(report_test::read_file(file)), std::string::npos);
  EXPECT_NE(parts.find("anbei unsere Bestellung Nr. 1017-2005 vom"), std::string::npos) << parts.substr(0, 300);
}

TEST_F(Q1, ThePurchasePageOpensTheOrderAndTheReceiptThroughTheRegistry) {
  // Must run before the page's buttons are clicked, since they find the forms through this
  // registration.
  purchasing::formulare_registrieren();
  const auto window = CreateForm<TA1>();
  window->Show();
  ui::test::settle();
  stand_on(kRegister);
  ui::test::settle();
  std::vector<std::string> opened;
  // Set up before the click, because the form runs modally inside it; the handler's mrCancel ends
  // it again.
  dialogs_.form("Q1", [&](TForm& form) {
    if (dynamic_cast<TQ1*>(&form) != nullptr) opened.push_back("TQ1");
    form.SetModalResult(mrCancel);
  });
  window->Bestellung.click();
  ui::test::settle();
  dialogs_.form("T1", [&](TForm& form) {
    // This form is recognised by its caption, not by its type as the one above.
    if (form.Caption() == "Lieferungseingang") opened.push_back("TT1");
    form.SetModalResult(mrCancel);
  });
  window->Lieferungseingang.click();
  ui::test::settle();
  EXPECT_EQ(opened, (std::vector<std::string>{"TQ1", "TT1"}));
  // Opening and cancelling both forms must leave neither an order nor a receipt.
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekbest WHERE vorgang=" + IntToStr(kRegister)), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM eklief WHERE vorgang=" + IntToStr(kRegister)), 0);
}

}  // namespace
}  // namespace purchasing_test
