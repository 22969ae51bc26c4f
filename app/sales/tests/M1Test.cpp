// The shipping notice: its XHTML body against the checked-in one, escaped
// data that keeps it well-formed, the optional paragraphs, label numbers in
// both tables; sending a new note (booked; nothing booked when the server
// refuses) and re-sending a stored one (nothing booked).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/data/CompanyData.h"
#include "app/report/Email_.h"
#include "app/sales/Formulare.h"
#include "app/sales/M1_.h"
#include "app/sales/tests/K1Test.h"
#include "platform/rtl/Format.h"

namespace sales_test {
namespace {

namespace fs = std::filesystem;
using report_test::MailSink;
using report_test::table_state;
using report_test::tables;

// Answers every message box with OK and keeps its text.
class boxes : public ui::DialogHandler {
 public:
  // Keeps the handler that was active before, so the destructor can put it back and the
  // replacement lasts only as long as the object's scope. A copy would restore it a second time,
  // hence the deleted copy operations.
  boxes() : previous_(ui::set_dialog_handler(this)) {}
  ~boxes() override { ui::set_dialog_handler(previous_); }
  boxes(const boxes&) = delete;
  boxes& operator=(const boxes&) = delete;
  ui::DialogAnswer answer(const ui::DialogRequest& request) override {
    shown.push_back(request.text);
    return {mrOk, "", 1};
  }
  std::vector<std::string> shown;

 private:
  ui::DialogHandler* previous_;
};

// The operations are shared out so that bookings do not disturb other tests: 801 for the
// checked-in body, 802 for the split delivery, 803 for tests that only build a body, 804 and 805
// for sending, where the operation must still have no note.
class M1Notice : public k1_test<M1Notice, TM1> {
 public:
  static void seed(TC1& c1) {
    delivery_company::seed(c1);
    document_company::add_operation(c1, 801, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 801, document_company::kArtikelA, 2, 10);
    document_company::add_position(c1, 801, document_company::kArtikelB, 3, 5);
    // Edit changes the current row, so the table has to stand on 801 first; otherwise the order
    // number would land in another operation.
    c1.VK.Locate("Nr", TVariant(801), {});
    c1.VK.Edit();
    c1.VK.FieldByName("BestNummer").SetAsString("B-801");
    c1.VK.Post();
    // Two labels; 6 of the article with 4 on stock follow later.
    document_company::add_operation(c1, 802, document_company::kKundeMitMail, document_company::kZahlungRechnung);
    document_company::add_position(c1, 802, document_company::kArtikelA, 2, 10, 1, 1, "Hardware");
    // Ten ordered with four on stock: 4 belong in the first table and 10 - 4 = 6 in the table of
    // what follows.
    document_company::add_position(c1, 802, delivery_company::kArtikelVier, 10, 7.5, 1, 1, "Hardware");
    document_company::add_position(c1, 802, document_company::kArtikelB, 4, 5, 2, 2, "Software");
    for (const int vg : {803, 804, 805}) {
      document_company::add_operation(c1, vg, document_company::kKundeMitMail, document_company::kZahlungRechnung);
      document_company::add_position(c1, vg, document_company::kArtikelA, 1, 10);
    }
  }

 protected:
  // Builds the text by calling the form's method directly, without the send button, so nothing is
  // mailed. It may be called repeatedly on one form; the tests rely on each call starting the text
  // afresh.
  std::string body(TM1& form, const std::string& carrier, const std::string& tracking) {
    form.ComboBox2.setEditText(QString::fromStdString(carrier));
    form.Edit1.setText(QString::fromStdString(tracking));
    form.makeversandmitteilung();
    return form.Memo1.toPlainText().toStdString();
  }
  // xmllint's exit status for the body, kept under the artefacts as name.
  int xmllint(const std::string& text, const std::string& name) {
    const fs::path kept = fs::path(ZR_ARTEFACTS) / name;
    // An output stream does not create missing folders, so they are made first.
    fs::create_directories(kept.parent_path());
    // The stream is a temporary and closes at the end of this statement, so xmllint reads a
    // complete file. Binary mode keeps the line ends as the form wrote them.
    std::ofstream(kept, std::ios::binary) << text;
    int status = -1;
    // xmllint reports on the error stream; 2>&1 brings those messages into the captured text so
    // that they can be examined below.
    const std::string said = report_test::run("xmllint --noout --nonet '" + kept.string() + "' 2>&1", &status);
    // Without the DTD, which --nonet does not fetch, xmllint names the
    // XHTML entities the data layer writes; it may name nothing else.
    const std::regex xhtml_entity("parser error : Entity '(uuml|szlig|auml|ouml|Auml|Ouml|Uuml|euro)' not defined");
    // Complaints are checked here line by line, while the exit status is left to the caller. An
    // undefined 'uuml' passes; an undefined 'nbsp' or an unclosed tag fails the test and shows the
    // line.
    for (const std::string& line : report_test::lines_of(said)) {
      if (line.find("error") != std::string::npos) {
        EXPECT_TRUE(std::regex_search(line, xhtml_entity)) << line;
      }
    }
    return status;
  }
  // The position numbers of the rows in order, both tables.
  static std::vector<std::string> numbers(const std::string& text) {
    std::vector<std::string> out;
    // Matches centred cells that hold nothing but digits and dots, such as 1.2. Quantities stand
    // in right-aligned cells and are therefore not picked up.
    const std::regex cell("<td><div align=\"center\">([0-9.]+)</div></td>");
    // The iterator refers to both text and cell, so the expression must be a named object that
    // outlives the loop. The second element of a match, index 1, is the number without its tags.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it)
      out.push_back((*it)[1]);
    return out;
  }
  // A snapshot of the sales tables for comparison before and after. Each VKPOS row is cut at
  // AktAnzahl, because building a body writes the rendered quantity there without booking
  // anything. A row without that field stays whole, since substr then gets npos as its length.
  static table_state stored() {
    table_state state = tables(report_test::sales_tables());
    for (std::string& row : state["VKPOS"]) row = row.substr(0, row.find("|AktAnzahl="));
    return state;
  }
};

TEST_F(M1Notice, TheBodyOfAnOperationIsTheCheckedInOne) {
  TM1& form = open(801);
  ASSERT_EQ(form.ComboBox1.currentText(), "neu");
  const std::string actual = body(form, "DHL (Paket)", "0034 1234");
  // The path is relative, so the test depends on the working directory. If the file cannot be
  // opened, expected stays empty and the comparison below reports a difference.
  std::ifstream in("golden/shipping_notice.html", std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::ofstream(path("shipping_notice.html"), std::ios::binary) << actual;
    // The temporary folder would otherwise be deleted with the fixture, and the actual body with
    // it. The failure is not fatal, so the body still goes through xmllint.
    dir_.setAutoRemove(false);
    ADD_FAILURE() << "body differs; the actual one is kept as " << path("shipping_notice.html");
  }
  EXPECT_EQ(xmllint(actual, "Versandmitteilung.html"), 0);
}

TEST_F(M1Notice, DataThatLooksLikeMarkupIsEscapedAndTheBodyStaysWellFormed) {
  const std::string firma = c1().geteinstellungstr(1, 0, Date());
  document_company::set(c1(), 1, "A&B");
  TM1& form = open(803);
  const std::string text = body(form, "<DHL>", "1&2");
  // The company name is put back as soon as the body exists, before the checks, so whatever uses
  // this company afterwards sees the original.
  document_company::set(c1(), 1, firma);
  EXPECT_EQ(xmllint(text, "Versandmitteilung-maskiert.html"), 0) << text;
  // The whole paragraph is compared, which catches missing and doubled escaping alike: 1&2 must
  // become 1&amp;2, and 1&amp;amp;2 would not be found.
  for (const char* escaped : {"<title>A&amp;B - Versandmitteilung</title>", "<p>A&amp;B",
                              "<p>Der Versand erfolgt durch &lt;DHL&gt;</p>", "<p>Die Trackingnummer lautet 1&amp;2</p>"})
    EXPECT_NE(text.find(escaped), std::string::npos) << escaped;
  EXPECT_EQ(text.find("<DHL>"), std::string::npos);
}

TEST_F(M1Notice, CarrierAndTrackingParagraphsAppearOnlyWhenSet) {
  struct Case {
    const char* carrier;
    const char* tracking;
  };
  TM1& form = open(803);
  // All four combinations run on the same form. Going from GLS without a number to a number
  // without a carrier also shows that a paragraph disappears again once its field is emptied.
  for (const Case& c : {Case{"", ""}, Case{"GLS", ""}, Case{"", "77"}, Case{"GLS", "77"}}) {
    SCOPED_TRACE(std::string(c.carrier) + "/" + c.tracking);
    const std::string text = body(form, c.carrier, c.tracking);
    EXPECT_EQ(text.find("<p>Der Versand erfolgt durch GLS</p>") != std::string::npos, *c.carrier != 0);
    EXPECT_EQ(text.find("<p>Die Trackingnummer lautet 77</p>") != std::string::npos, *c.tracking != 0);
    // The shorter search finds what the exact one above would miss: a paragraph that is written
    // although its value is empty.
    EXPECT_EQ(text.find("Der Versand") != std::string::npos, *c.carrier != 0);
    EXPECT_EQ(text.find("Trackingnummer") != std::string::npos, *c.tracking != 0);
  }
}

TEST_F(M1Notice, TwoLabelsNumberTheDeliveredAndTheFollowingRows) {
  // Registered before the form opens, so that an answer is ready whenever the shortage message
  // appears.
  dialogs_.answer(sales::kNichtLieferbar, mrOk);
  TM1& form = open(802);
  ASSERT_TRUE(form.CheckBox10.isChecked());
  const std::string text = body(form, "", "");
  const size_t later = text.find("<p>Folgende Artikel werden nachgeliefert:</p>");
  // Fatal on purpose: with npos as the start, the substr below would throw instead of reporting a
  // failed check.
  ASSERT_NE(later, std::string::npos);
  // The heading divides the text into delivered rows and rows to follow. The article with too
  // little stock is delivered in part, so it appears in both and keeps its number 1.2; numbering
  // restarts under the second label with 2.1.
  EXPECT_EQ(numbers(text.substr(0, later)), (std::vector<std::string>{"1.1", "1.2", "2.1"}));
  EXPECT_EQ(numbers(text.substr(later)), std::vector<std::string>{"1.2"});
  EXPECT_NE(text.find("<td><div align=\"right\">6</div></td>"), std::string::npos);
  // Building the body also stores the quantity it shows for the position: 4 of the 10 ordered.
  EXPECT_EQ(aktanzahl(802, delivery_company::kArtikelVier), 4);
}

TEST_F(M1Notice, TheRegistryOpensTheNotice) {
  sales::formulare_registrieren();
  const auto form = mainwindow::erzeuge_formular<mainwindow::formular>(mainwindow::kTM1);
  ASSERT_NE(form, nullptr);
  // The factory hands back the base type, so the cast is what proves that the registered class was
  // created.
  EXPECT_NE(dynamic_cast<TM1*>(form.get()), nullptr);
  EXPECT_EQ(form->fenster().Caption(), "Versandmitteilung");
}

class M1Sending : public M1Notice {
 protected:
  // The order matters: the base opens the company, the sink needs the certificate, and its port is
  // known only once it exists. The mail object comes last, when the settings already name the port
  // and certificate file.
  void SetUp() override {
    M1Notice::SetUp();
    certificate_ = std::make_unique<report_test::sink_certificate>();
    sink_ = std::make_unique<MailSink>("starttls", certificate_->certificate(), certificate_->key(), "konto:geheim");
    document_company::set(c1(), 168, IntToStr(sink_->port()));
    document_company::set(c1(), report::kMailZertifikatsdatei, certificate_->certificate().string());
    document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
    mail_ = std::make_unique<TEmail>();
    // Email is a plain global pointer; mail_ keeps the ownership.
    Email = mail_.get();
  }
  void TearDown() override {
    // Cleared first, because mail_ is destroyed with the fixture after TearDown and the global
    // would then point at a dead object.
    Email = nullptr;
    M1Notice::TearDown();
  }
  // The subject joins note, operation and customer number with hyphens. The note number is read
  // from the database, so this works only after the note has been stored.
  std::string subject_of(int vg) {
    return "header=Subject: Versandmitteilung Nr. " +
           IntToStr(static_cast<int>(field("SELECT nr FROM vklief WHERE vorgang=" + IntToStr(vg)))) + "-" +
           IntToStr(vg) + "-" + IntToStr(document_company::kKundeMitMail);
  }

  report_test::advancing_clock clock_{data::testing::fixture_now()};
  // Members are destroyed in reverse order: the mail object goes first, then the sink, and the
  // certificate the sink was given goes last.
  std::unique_ptr<report_test::sink_certificate> certificate_;
  std::unique_ptr<MailSink> sink_;
  std::unique_ptr<TEmail> mail_;
};

TEST_F(M1Sending, ANewNoteIsMailedAsHtmlAndBookedAStoredOneIsResentWithoutBooking) {
  const double a = stock(document_company::kArtikelA);
  TM1& form = open(804);
  ASSERT_TRUE(form.BitBtn20.isEnabled());
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);
  ASSERT_EQ(sink_->count(), 1);
  // Comparing the whole list also rules out a second recipient.
  EXPECT_EQ(sink_->with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + document_company::kMailKunde});
  EXPECT_EQ(sink_->with(1, "header=Subject:"), std::vector<std::string>{subject_of(804)});
  const std::vector<std::string> parts = sink_->with(1, "part=");
  // One HTML part is enough; the message may carry other parts besides it.
  EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.starts_with("part=text/html"); }))
      << parts.size();
  EXPECT_EQ(stock(document_company::kArtikelA), a - 1);
  EXPECT_NE(delivered(804, document_company::kArtikelA), "");
  close();

  // Taken after the first sending, so its booking is already included and any further change must
  // come from the second.
  const table_state before = stored();
  TM1& again = open(804);
  // The operation's single unit has been delivered, so the stored note is the only choice and no
  // new one is offered.
  ASSERT_EQ(again.ComboBox1.count(), 1);
  ASSERT_NE(again.ComboBox1.currentText(), "neu");
  again.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(again.ModalResult(), mrOk);
  ASSERT_EQ(sink_->count(), 2);
  // The same subject means the same note number: the stored note went out again.
  EXPECT_EQ(sink_->with(2, "header=Subject:"), std::vector<std::string>{subject_of(804)});
  EXPECT_EQ(stored(), before);
}

TEST_F(M1Sending, ANoticeTheServerRefusesBooksNoNoteAndSaysSo) {
  // A port that was just free: nothing listens there.
  sink_.reset();
  const double a = stock(document_company::kArtikelA);
  // Both starting values are read before the form opens, so a row left behind by merely opening it
  // would show up as well.
  const double notes = field("SELECT count(*) FROM vklief WHERE vorgang=805");
  TM1& form = open(805);
  {
    // The refusal's wording is the mail library's; then what it means here.
    const boxes refused;
    form.BitBtn20.click();
    ui::test::settle();
    // Fatal, because the lines below index the list. Leaving the test here still restores the
    // previous dialog handler.
    ASSERT_EQ(refused.shown.size(), 2u);
    EXPECT_TRUE(refused.shown[0].starts_with("Fehler: ")) << refused.shown[0];
    EXPECT_EQ(refused.shown[1], std::string("Die E-Mail an \"") + document_company::kMailKunde +
                                    "\" wurde nicht versandt. Es wurde nichts gebucht.");
  }
  EXPECT_NE(form.ModalResult(), mrOk);
  EXPECT_EQ(stock(document_company::kArtikelA), a);
  EXPECT_EQ(field("SELECT count(*) FROM vklief WHERE vorgang=805"), notes);
}

}  // namespace
}  // namespace sales_test
