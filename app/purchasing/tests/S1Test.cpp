// The customer orders waiting for received articles: the arrival notices
// per customer as well-formed XHTML with every value escaped, the choice
// of rows, and the work list with its shortened texts, also as the
// article management shows it.

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/purchasing/S1_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "platform/print/SystemPrinter.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;

constexpr int kFuenf = 5;
constexpr const char* kMailFuenf = "fuenf@kunde.example";
// The work list cuts this text: twenty characters stay, "Schraubenset Edelsta", and three dots
// follow. The full text must therefore be missing from the printed list.
constexpr const char* kSchrauben = "Schraubenset Edelstahl A2";  // 25 characters
// Holds all three characters that XML text cannot carry bare, so a description written without
// escaping would fail both the search for the escaped text and xmllint.
constexpr const char* kRohr = "Rohr <DN 50> & Co";
const std::string A = document_company::kArtikelA;

// Each test starts with a TS1 form already shown for article A. The seeded rows all belong to that
// article and differ in customer and description, so the tests can tell grouping by customer from
// a plain list of rows.
class S1 : public purchasing_fixture<S1> {
 public:
  // Adds customer 5, whose name carries an ampersand of its own, and then three orders. Two of
  // them share customer 5, which is what lets the mail test expect two notices for three rows.
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kFuenf);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Anrede").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Fünf & Söhne");
    c1.KK.FieldByName("Email").SetAsString(kMailFuenf);
    c1.KK.Post();
    // Customer 5 waits in two operations, customer 12 in one.
    order(c1, 301, kFuenf, "Artikel A");
    order(c1, 302, kFuenf, kSchrauben);
    order(c1, 303, document_company::kKundeMitMail, kRohr);
  }
  // Builds one waiting order of 2 pieces of A. The date and the description are written into the
  // stored rows before VKaddBestellung is called for the operation. A failed ASSERT leaves only
  // this function, so seed would go on with the next order.
  static void order(TC1& c1, int vg, int kunde, const std::string& bezeichnung) {
    document_company::add_operation(c1, vg, kunde, document_company::kZahlungRechnung);
    // Edits the row VK stands on, so this relies on add_operation leaving the cursor on the
    // operation it has just added.
    c1.VK.Edit();
    c1.VK.FieldByName("BestDatum").SetAsDateTime(data::testing::fixture_now() - 3);
    c1.VK.Post();
    const int index = document_company::add_position(c1, vg, A, 2, 10);
    // add_position hands back only the index, so the row is looked up by operation and index
    // together before its description is replaced.
    ASSERT_TRUE(c1.VKPOS.Locate("Nr;Index", TVariant::ArrayOf({TVariant(vg), TVariant(index)}), {}));
    c1.VKPOS.Edit();
    c1.VKPOS.FieldByName("Bezeichnung").SetAsString(bezeichnung);
    c1.VKPOS.Post();
    c1.VKaddBestellung(vg);
  }

 protected:
  void SetUp() override {
    purchasing_fixture<S1>::SetUp();
    form_ = CreateForm<TS1>();
    // The list al decides what the form shows: with A it lists three rows, with article B the grid
    // is hidden. It is filled before Show.
    form_->al.Add(A);
    form_->Show();
    ui::test::settle();
  }
  void TearDown() override {
    // The form goes first, while everything the base fixture set up still stands.
    form_.reset();
    purchasing_fixture<S1>::TearDown();
  }
  // Reads one column from row 1 on, because row 0 holds the titles. Entry 0 of the result is
  // therefore grid row 1.
  std::vector<std::string> column(int c) const {
    std::vector<std::string> out;
    for (int r = 1; r < form_->HyperGrid1.RowCount(); ++r) out.push_back(form_->HyperGrid1.Cells(c, r));
    return out;
  }
  // The work list printed into a PDF; its text.
  std::string work_list() {
    // With this setting at FALSE the list prints without a dialog, so the helper registers no
    // answer for one. It is set to TRUE again right after the click.
    document_company::set(c1(), 92, "FALSE");
    const std::string file = (fs::path(ZR_ARTEFACTS) / "Bearbeitungsliste.pdf").string();
    fs::create_directories(ZR_ARTEFACTS);
    report_test::printer_to_pdf(file, 300);
    form_->BitBtn1Click();
    document_company::set(c1(), 92, "TRUE");
    // The final "-" sends the text to standard output, where run picks it up. The option -layout
    // keeps words of one printed line together.
    return report_test::run("pdftotext -layout '" + file + "' -");
  }

  std::unique_ptr<TS1> form_;
};

TEST_F(S1, TheGridListsTheWaitingPositionsInTextOrderWithoutNotices) {
  EXPECT_EQ(form_->Caption(), "Offene Lieferungen - Artikel  " + A);
  EXPECT_EQ(column(TS1::kKunde).size(), 3u);
  // "12;" sorts before "5;".
  EXPECT_EQ(column(TS1::kKunde).front().rfind("12 ", 0), 0u);
  EXPECT_EQ(column(TS1::kNachricht), (std::vector<std::string>{"Nein", "Nein", "Nein"}));
  // The title of "Nachricht" switches every row; twice restores them.
  form_->HyperGrid1EnterCell(TS1::kNachricht, 2);
  // Row 2 was entered, so the second entry turns to "Ja". The click itself takes no position; it
  // acts on the cell entered last.
  form_->HyperGrid1Click();
  EXPECT_EQ(column(TS1::kNachricht), (std::vector<std::string>{"Nein", "Ja", "Nein"}));
  // The first call gives "Ja", "Nein", "Ja" and the second brings back "Nein", "Ja", "Nein". Each
  // row is inverted by itself rather than set to one common value.
  form_->HyperGrid1FixedCellClick(TS1::kNachricht);
  form_->HyperGrid1FixedCellClick(TS1::kNachricht);
  EXPECT_EQ(column(TS1::kNachricht), (std::vector<std::string>{"Nein", "Ja", "Nein"}));
  // A click outside the column changes nothing.
  form_->HyperGrid1EnterCell(TS1::kKunde, 1);
  form_->HyperGrid1Click();
  EXPECT_EQ(column(TS1::kNachricht), (std::vector<std::string>{"Nein", "Ja", "Nein"}));
}

// The window manager's close and Escape do what "Schließen" does: the form
// ends with OK.
TEST_F(S1, TheCloseBoxAndEscapeEndTheFormAsSchliessenDoes) {
  // SetUp has shown the form without a modal loop, so it is hidden before ShowModal brings it up
  // again.
  form_->Hide();
  ui::test::settle();
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    // The handler has to be registered before ShowModal, which returns only once the form has been
    // closed.
    dialogs_.form(form_->Name(), [&](TForm& shown) {
      if (escape) {
        ui::test::press_key(form_->BitBtn1, Qt::Key_Escape);
      } else {
        ui::test::close_by_window_manager(shown);
      }
    });
    EXPECT_EQ(form_->ShowModal(), mrOk);
    EXPECT_TRUE(dialogs_.done());
  }
}

// Every column title fits its column at the size the window opens with
// (the grab runs the layout check).
TEST_F(S1, EveryColumnTitleFits) {
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(*form_, std::string(ZR_ARTEFACTS) + "/S1_Offene_Lieferungen.png"));
}

// An article no customer waits for: the grid is hidden and the buttons
// stay at the window's foot, as they stand beside the grid.
TEST_F(S1, WithoutWaitingOrdersTheButtonsStayAtTheFoot) {
  // The distance between the button's lower edge and the window's, measured on the form that has a
  // grid. It is the yardstick for all three buttons of the form without one.
  const int foot = form_->height() - form_->BitBtn3.geometry().bottom();
  const auto without = CreateForm<TS1>();
  without->al.Add(document_company::kArtikelB);
  without->Show();
  ui::test::settle();
  EXPECT_TRUE(without->HyperGrid1.isHidden());
  // The distances are compared only for windows of equal size, so a difference can come from
  // nothing but the buttons.
  ASSERT_EQ(without->size(), form_->size());
  for (const QPushButton* button : {&without->BitBtn1, &without->BitBtn2, &without->BitBtn3})
    EXPECT_EQ(without->height() - button->geometry().bottom(), foot) << button->text().toStdString();
  EXPECT_TRUE(ui::test::save_png(*without, std::string(ZR_ARTEFACTS) + "/S1_ohne_Auftraege.png"));
}

TEST_F(S1, EveryCustomerMarkedGetsOneWellFormedNoticeOfItsRows) {
  report_test::advancing_clock clock{data::testing::fixture_now()};
  report_test::sink_certificate certificate;
  report_test::MailSink sink("starttls", certificate.certificate(), certificate.key(), "konto:geheim");
  // The sink chooses its port, so the setting can be written only after the sink exists.
  document_company::set(c1(), 168, IntToStr(sink.port()));
  document_company::set(c1(), report::kMailZertifikatsdatei, certificate.certificate().string());
  document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
  // A company name that needs escaping as well.
  document_company::set(c1(), 2, "Lager & Versand");
  TEmail mail;
  // Email is a global pointer to a local object. It must be set before the click that sends and
  // cleared before mail goes out of scope, or it would dangle.
  Email = &mail;
  // All rows start at "Nein", so one click on the title marks all three.
  form_->HyperGrid1FixedCellClick(TS1::kNachricht);
  form_->BitBtn2Click();
  Email = nullptr;
  // The company name is put back before the first ASSERT, because a failing ASSERT leaves the test
  // at once and would skip the reset.
  document_company::set(c1(), 2, "Abt. Versand");

  ASSERT_EQ(sink.count(), 2);
  // Customer 12 comes first, as in the grid, where the customers sort as text.
  const struct {
    const char* address;
    int rows;
    const char* description;
  } expected[] = {{document_company::kMailKunde, 1, "Rohr &lt;DN 50&gt; &amp; Co"},
                  {kMailFuenf, 2, kSchrauben}};
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const auto& e = expected[n - 1];
    EXPECT_EQ(sink.with(n, "rcpt="), std::vector<std::string>{std::string("rcpt=") + e.address});
    EXPECT_EQ(sink.with(n, "header=Subject:"), std::vector<std::string>{"header=Subject: Einlieferungsbenachrichtigung"});
    std::string body;
    // The position of the XHTML among the message parts is not assumed: the first three are
    // searched, and the last one containing "<html" is taken.
    for (int k = 0; k < 3; ++k)
      if (sink.part(n, k).find("<html") != std::string::npos) body = sink.part(n, k);
    ASSERT_FALSE(body.empty());
    size_t rows = 0;
    for (size_t at = body.find("<tr>"); at != std::string::npos; at = body.find("<tr>", at + 1)) ++rows;
    // One row for the titles and one for each order, so customer 5 gets 1 + 2 = 3.
    EXPECT_EQ(rows, 1u + e.rows);
    EXPECT_NE(body.find(e.description), std::string::npos);
    EXPECT_NE(body.find("Lager &amp; Versand"), std::string::npos);
    const fs::path file = fs::path(ZR_ARTEFACTS) / ("Einlieferungsbenachrichtigung-" + IntToStr(n) + ".xhtml");
    fs::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before xmllint reads it.
    std::ofstream(file, std::ios::binary) << body;
    int status = -1;
    // xmllint reports errors on standard error, hence the redirection. With --noout a well-formed
    // file produces no output at all, which the empty string below relies on.
    const std::string errors = report_test::run("xmllint --noout '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
  }
  // The "Ja" cells stay.
  EXPECT_EQ(column(TS1::kNachricht), (std::vector<std::string>{"Ja", "Ja", "Ja"}));
}

TEST_F(S1, TheWorkListShortensLongTextsAndNamesTheNoticesMarked) {
  form_->HyperGrid1FixedCellClick(TS1::kNachricht);
  const std::string text = work_list();
  EXPECT_NE(text.find("Bearbeitungsliste \"Bestellte Artikel\""), std::string::npos) << text;
  EXPECT_NE(text.find("Schraubenset Edelsta..."), std::string::npos) << text;
  EXPECT_EQ(text.find(kSchrauben), std::string::npos);
  EXPECT_NE(text.find("EMail"), std::string::npos);
}

TEST_F(S1, FromTheArticleFormThereIsNoNoticeAndTheWorkListNamesNone) {
  form_->artikelansicht();
  EXPECT_FALSE(form_->BitBtn2.isVisible());
  // The rows are marked although the notice button is hidden. The missing "EMail" in the list is
  // thus due to artikelansicht and not to unmarked rows.
  form_->HyperGrid1FixedCellClick(TS1::kNachricht);
  const std::string text = work_list();
  EXPECT_NE(text.find("Bemerkungen"), std::string::npos) << text;
  EXPECT_EQ(text.find("EMail"), std::string::npos) << text;
}

}  // namespace
}  // namespace purchasing_test
