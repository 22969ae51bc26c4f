// "EMail (PDF)": the note's PDF under its numbers, mailed with the
// accompanying text, without a signing program; and the text variables.

#include <filesystem>

#include "app/data/CompanyData.h"
#include "app/report/Email_.h"
#include "app/report/testing/SignerStandIn.h"
#include "app/sales/tests/K1Test.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::MailSink;

// Mails a new delivery note as a PDF to a mail sink and checks how the text variables of the
// accompanying text are replaced. The fixture seeds three operations, starts the sink with its
// certificate, points the company settings at it and puts a mailer into the global Email, which
// must be in place before the form's button is clicked. One test clicks that button and follows
// the note through file, mail, notice and booking. The other writes order data into the
// operation's record and compares what fillin makes of it. Notices are collected instead of shown,
// so that a test can compare their texts.
class Notices : public report::notice_port {
 public:
  void show_notice(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

class K1Output : public k1_test<K1Output> {
 public:
  static void seed(TC1& c1) {
    delivery_company::seed(c1);
    // The last argument is added to the number shown: note 5 appears as 1005. The base seed set 0
    // here, so this call has to follow it.
    c1.setStandard(TK1::kArtLieferung, delivery_company::kEroeffnungNr, delivery_company::kSchlussNr,
                   delivery_company::kAnlageNr, delivery_company::kAlleSpalten, 3, 1, 1000);
    // The same offset for operations: 12 appears as 512, which gives "1005-512" together with the
    // note.
    c1.setStandard(TK1::kArtVorgang, 0, 0, 0, 0, 3, 1, 500);
    // Note numbers run on from the highest: the next one is 5.
    document_company::add_operation(c1, 11, document_company::kKundeOhneMail, document_company::kZahlungRechnung);
    rules::testing::add_delivery_note(c1, 11, 4, data::testing::fixture_now());
    document_company::add_operation(c1, 12, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 12, document_company::kArtikelA, 2, 10);
    document_company::add_operation(c1, 13, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 13, document_company::kArtikelA, 1, 10);
  }

 protected:
  void SetUp() override {
    k1_test::SetUp();
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<MailSink>("starttls", certificate_->certificate(), certificate_->key(), "konto:geheim");
    // The port is known once the sink runs, so the sink has to be built before the settings are
    // written.
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    document_company::set(c1(), 110, "TRUE");
    // A signing program is configured on purpose: without one, finding that it did not run would
    // prove nothing.
    document_company::set(c1(), 111, signer_.program().string());
    mail_ = std::make_unique<TEmail>();
    mail_->SetNotice(&notices_);
    Email = mail_.get();
  }
  void TearDown() override {
    // Email is a bare pointer to the object mail_ owns; left set, it would dangle once the fixture
    // is destroyed.
    Email = nullptr;
    k1_test::TearDown();
  }
  std::string all_parts(int mail) const {
    std::string parts;
    // Joins parts 0 to 3, so that a check need not know which part carries the text and which the
    // PDF.
    for (int k = 0; k < 4; ++k) parts += sink_->part(mail, k);
    return parts;
  }
  // Edits the record VK currently stands on, so the form must be open on the operation first. A
  // datum of 0 clears the field to null instead of storing day zero.
  void order(const std::string& nummer, TDateTime datum, const std::string& besteller) {
    module_->VK.Edit();
    module_->VK.FieldByName("BestNummer").SetAsString(nummer);
    if (datum > 0)
      module_->VK.FieldByName("BestDatum").SetAsDateTime(datum);
    else
      module_->VK.FieldByName("BestDatum").Clear();
    module_->VK.FieldByName("Besteller").SetAsString(besteller);
    module_->VK.Post();
  }

  // Members are destroyed in reverse order: mail_ goes before notices_, to which it was given a
  // pointer, and sink_ before its certificate.
  report_test::advancing_clock clock_{data::testing::fixture_now()};
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<MailSink> sink_;
  report_test::signer_stand_in signer_;
  Notices notices_;
  std::unique_ptr<TEmail> mail_;
};

TEST_F(K1Output, TheNoteGoesOutAsAPdfUnderItsNumbersWithoutSigning) {
  TK1& form = open(12);
  ASSERT_TRUE(form.BitBtn1.isEnabled());
  EXPECT_EQ(form.RW.Title, "Lieferschein Nr. 1005");
  form.BitBtn1.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);

  const fs::path pdf = fs::path(c1().getpdfpath()) / "Lieferung 1005-512.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(form.myfilename, pdf.string());
  EXPECT_NE(report_test::pdf_info(pdf.string(), "Pages"), "");
  EXPECT_TRUE(signer_.runs().empty());
  ASSERT_EQ(sink_->count(), 1);
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + document_company::kMailKunde});
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{"header=Subject: Lieferung 1005-512"});
  // The attachment must hold the same bytes as the file kept on disk.
  EXPECT_NE(all_parts(1).find(report_test::read_file(pdf)), std::string::npos);
  EXPECT_NE(all_parts(1).find("anbei Lieferschein/ Versandanzeige Nr. 1005-512 als Lieferung 1005-512.pdf."),
            std::string::npos)
      << all_parts(1).substr(0, 400);
  EXPECT_EQ(notices_.shown,
            std::vector<std::string>{std::string("Die Email an ") + document_company::kMailKunde + " wurde versandt."});
  // A new note is booked also when it is mailed.
  EXPECT_EQ(delivered(12, document_company::kArtikelA), " 5(2)");
}

TEST_F(K1Output, VariablesAreReplacedByTheNotesRule) {
  TK1& form = open(13);
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  // The note number is read from the open record; 513 is operation 13 plus 500.
  const std::string shown = IntToStr(module_->VKLIEF.FieldByName("Nr").AsInteger() + 1000) + "-513";
  // A new note has no date yet.
  EXPECT_EQ(form.fillin(document_company::kKundeMitMail, "am DATUM"), "am ");
  const TDateTime bestellt = EncodeDate(2026, 2, 20);
  struct Case {
    std::string nummer;
    TDateTime datum;
    std::string besteller;
    std::string text, expected;
  };
  // An empty value also takes the blank before its variable: "Ihre BESTELLNR." becomes "Ihre.",
  // unlike DATUM above, which leaves "am ". A repeated BESTELLNR is replaced once, a repeated
  // EIGENERNAME both times. In an HTML text the inserted value is escaped.
  const Case cases[] = {
      {"", bestellt, "", "Ihre BESTELLDATUM.", "Ihre vom 20.02.2026."},
      {"", 0, "", "Ihre BESTELLDATUM.", "Ihre."},
      // Without an order date the order number is asked for.
      {"A-17", 0, "", "Ihre BESTELLNR und BESTELLNR", "Ihre Nr. A-17 und BESTELLNR"},
      {"", 0, "", "Ihre BESTELLNR.", "Ihre."},
      {"A-17", bestellt, "", "zu BESTELLDATUM BESTELLNR", "zu vom 20.02.2026 BESTELLNR"},
      {"A-17", 0, "", "zu Ihrer BESTELLUNG.", "zu Ihrer Nr. A-17."},
      {"", bestellt, "", "zu Ihrer BESTELLUNG.", "zu Ihrer vom 20.02.2026."},
      {"", 0, "", "zu Ihrer BESTELLUNG.", "zu Ihrer."},
      {"", 0, "Herr Kunz", "von BESTELLER", "von (Herr Kunz)"},
      {"", 0, "", "von BESTELLER", "von"},
      {"", 0, "", "EIGENERNAME/EIGENERNAME", "Muster/Muster"},
      {"", 0, "", "LIEFERUNG, ANHANG", "Lieferschein/ Versandanzeige Nr. " + shown + ", Lieferung " + shown + ".pdf"},
      {"<b>&", 0, "", "<HTML>Ihre BESTELLNR</HTML>", "<HTML>Ihre Nr. &lt;b&gt;&amp;</HTML>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Rewrites the three order fields for each case, so no value of the case before carries over
    // into the replacement.
    order(c.nummer, c.datum, c.besteller);
    EXPECT_EQ(form.fillin(document_company::kKundeMitMail, c.text), c.expected);
  }
}

}  // namespace
}  // namespace sales_test
