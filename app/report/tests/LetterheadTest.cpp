// Letterhead and page footer: what each letterhead mode draws, where, and
// the bank lines of the footer, read back from the recording and the PDF.

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/report/Brief_.h"
#include "app/report/RptHelpers.h"
#include "app/report/testing/ReportTest.h"

namespace {

using print::RecordedCall;
using report_test::ReportTest;

constexpr double kTolerance = 0.05;  // cm

// A piece of text drawn in one go, in centimetres from the page corner.
struct Drawn {
  std::string text;
  double x, y, x_end;
  int size;
  bool bold;
};

// The company data is created once for the suite and shared, so settings written by one test are
// still there when the next begins. SetUp therefore puts the undated ones back to a known state
// before each test. The tests write their settings, call start(), let formbrief or fussnote draw,
// and read the result from the recording through runs() and find().
class LetterheadTest : public ReportTest {
 protected:
  static void SetUpTestSuite() {
    data::testing::company_fixture::options how;
    // The first two columns are the key of a text. Row 9;5 holds the label for several bank
    // accounts and 9;6 the one for a single account; the footer takes the fourth column for
    // language 0 and the fifth for language 1.
    how.reference_files["SPRACHE"] =
        "1;1;Rechnung;Rechnung;Invoice;Facture;Fattura;Factura\r\n"
        "9;5;Banken;Bankverbindungen:;Bank accounts:;-;-;-\r\n"
        "9;6;Bank;Bankverbindung:;Bank account:;-;-;-\r\n";
    company_ = new data::testing::company_fixture(how);
  }
  static void TearDownTestSuite() {
    delete company_;
    company_ = nullptr;
  }

  void SetUp() override {
    // These are all the text settings the tests fill in. A new test that writes another number has
    // to add it here, or its value leaks into the tests after it.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 17, 18, 19, 23, 25, 28, 41, 65}) set(n, "");
    set(20, "TRUE");
    set(21, "L0T0W19H4A0B0Z7");
    const TVariant::Bytes none;
    // Empty bytes replace a logo stored by an earlier test.
    C1->seteinstellungGraphic(21, 0, &none, "");
  }

  // Date 0 lies before every date used in these tests, so the value holds until a row with a later
  // date takes over.
  static void set(int number, const std::string& value) { C1->seteinstellung(number, 0, value, ""); }
  // Fills in name, address, contact and tax numbers. The sender line, bank and footer settings
  // stay empty, and a test that needs them sets them itself.
  static void company() {
    const std::map<int, std::string> values = {
        {1, "Muster Handel GmbH"}, {2, "Abt. Versand"}, {3, "Hauptstraße 1"}, {4, "79098"},
        {5, "Freiburg"},           {7, "0761 1234"},    {8, "0761 1235"},    {9, "info@muster.example"},
        {65, "0170 1111"},         {23, "DE123456789"}, {25, "12/345/67890"}, {28, "4012345000009"}};
    for (const auto& [number, value] : values) set(number, value);
  }

  // Starts a PDF document on 1 cm margins; the file stays for a person to
  // look at when a name for the artefact is given.
  void start(const std::string& artefact = "") {
    setup(dFile);
    std::string file = path("brief.pdf");
    if (!artefact.empty()) {
      std::filesystem::create_directories(ZR_ARTEFACTS);
      file = std::string(ZR_ARTEFACTS) + "/" + artefact;
    }
    rw.SetFilename(file);
    rw.StartDoc();
  }

  // Text is recorded in small pieces, so neighbouring calls are joined here into the strings a
  // reader would see. Everything that checks text in this fixture builds on the result, in the
  // order of drawing.
  std::vector<Drawn> runs() const {
    std::vector<Drawn> out;
    const auto& calls = recording().calls();
    for (size_t i = 0; i < calls.size(); ++i) {
      const RecordedCall& c = calls[i];
      if (c.kind != RecordedCall::Kind::text) continue;
      Drawn run{"", recording().cm_x(c.a.x()), recording().cm_y(c.a.y()), 0, c.font.size,
              (c.font.style & print::fsBold) != 0};
      size_t j = i;
      for (;; ++j) {
        run.text += report::to_utf8(calls[j].text);
        if (j + 1 >= calls.size()) break;
        const RecordedCall& next = calls[j + 1];
        // A run goes on while the next call is text on the same height, in the same font, and
        // starts exactly where the last one ended. A jump to another position or a change to bold
        // starts a new run, which is why the footer label and its bank line come out separately.
        if (next.kind != RecordedCall::Kind::text || next.a.y() != calls[j].a.y() || next.font != calls[j].font ||
            next.a.x() != calls[j].b.x())
          break;
      }
      run.x_end = recording().cm_x(calls[j].b.x());
      out.push_back(run);
      // The outer loop continues behind the run; otherwise each of its later characters would
      // start a shorter run of its own.
      i = j;
    }
    return out;
  }
  // The run whose text starts with prefix; fails the test when there is none.
  Drawn find(const std::string& prefix) const {
    for (const Drawn& r : runs())
      if (r.text.rfind(prefix, 0) == 0) return r;
    ADD_FAILURE() << "no text starting with " << prefix;
    return {};
  }
  // Unlike find(), this does not fail the test, so it can also check that a text is absent.
  bool has(const std::string& prefix) const {
    for (const Drawn& r : runs())
      if (r.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::vector<const RecordedCall*> calls(RecordedCall::Kind kind) const {
    std::vector<const RecordedCall*> out;
    for (const auto& c : recording().calls())
      if (c.kind == kind) out.push_back(&c);
    return out;
  }
  // Width of a text in a font of the report component, in cm.
  double width(const std::string& text, int size, bool bold) {
    const print::Font saved = rw.ReportFont();
    rw.SetFont("Arial", size);
    rw.SetFontStyle(bold ? print::FontStyles{print::fsBold} : print::FontStyles{0});
    const double w = rw.GetTextLength(text);
    rw.SetReportFont(saved);
    return w;
  }

  static data::testing::company_fixture* company_;
};

data::testing::company_fixture* LetterheadTest::company_ = nullptr;

TEST_F(LetterheadTest, PrePrintedPaperGetsOnlyTheDate) {
  struct Case {
    const char* geometry;
    double x_end, y;  // on the page
  };
  // Without A and B the date ends at 18 cm from the margin and is moved
  // down to 7.6; A 14 and B 9 are positions on the page.
  const Case cases[] = {{"L0T0W19H4A0B0Z7", 19.0, 8.6}, {"L0T0W19H4A14B9Z7", 0, 9.0}};
  // The settings are filled so that a letterhead would have something to draw; a single run then
  // proves that it was left out.
  company();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry);
    set(21, c.geometry);
    start();
    formbrief(rw, 1, EncodeDate(2026, 12, 24), 0, 5, 25, true, 0, true, true);
    const std::vector<Drawn> drawn = runs();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "24.12.2026");
    EXPECT_EQ(drawn[0].size, 10);
    if (c.x_end > 0)
      EXPECT_NEAR(drawn[0].x_end, c.x_end, kTolerance);
    else
      EXPECT_NEAR(drawn[0].x, 14.0, kTolerance);
    EXPECT_NEAR(drawn[0].y, c.y, kTolerance);
    EXPECT_TRUE(calls(RecordedCall::Kind::line).empty());
    rw.EndDoc();
  }
}

TEST_F(LetterheadTest, PictureLetterheadDrawsWhatItsOptionBitsAsk) {
  company();
  set(21, "L2T1W10H3A0B0Z2");
  QImage logo(40, 12, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  logo.save(&buffer, "PNG");
  // The bytes are copied after save, because the buffer writes into png and it is empty until
  // then.
  const TVariant::Bytes bytes(png.begin(), png.end());
  C1->seteinstellungGraphic(21, 0, &bytes, "");

  start();
  // A document date of 0 makes the letter carry today's date.
  formbrief(rw, 2 + 256, 0, 0, 0, 25, true, 0, true, true);
  const auto images = calls(RecordedCall::Kind::image);
  ASSERT_EQ(images.size(), 1u);
  // The box is measured from the page corner, not from the margins.
  EXPECT_NEAR(recording().cm_x(images[0]->a.x()), 2, kTolerance);
  EXPECT_NEAR(recording().cm_y(images[0]->a.y()), 1, kTolerance);
  // The geometry text gives left 2, top 1, width 10 and height 3, so the right edge is at 12 and
  // the bottom at 4.
  EXPECT_NEAR(recording().cm_x(images[0]->b.x()), 12, kTolerance);
  EXPECT_NEAR(recording().cm_y(images[0]->b.y()), 4, kTolerance);
  // The picture is placed from the page corner, yet the margins are back at 1 cm afterwards, and
  // the text that follows relies on them.
  EXPECT_EQ(rw.TopMargin(), 1);
  EXPECT_EQ(rw.LeftMargin(), 1);

  const Drawn street = find("Hauptstraße 1");
  EXPECT_NEAR(street.y, 4.9, kTolerance);
  EXPECT_FALSE(has("Muster Handel GmbH")) << "no sender line, no name lines";
  EXPECT_TRUE(calls(RecordedCall::Kind::line).empty()) << "no footer without option bit 4";
  EXPECT_FALSE(has("Bankverbindung"));
  // Today's date follows the contact block.
  const Drawn date = find(datetostring(Date()));
  EXPECT_NEAR(date.x, street.x, kTolerance);
  // The date keeps its place 7.6 cm below the margin even when most of the contact block is empty.
  EXPECT_NEAR(date.y, 8.6, kTolerance);
  rw.EndDoc();
}

TEST_F(LetterheadTest, StandardLetterheadDrawsNamesSenderLineBlockAndFooter) {
  company();
  set(21, "L0T0W19H4A14B9Z7");
  set(41, "Geschäftsführer: E. Muster");
  set(14, "DE89370400440532013000");
  set(12, "Sparkasse");
  set(13, "SOLADEST600");
  start("briefkopf.pdf");
  formbrief(rw, 3, EncodeDate(2026, 4, 1), 0, 0, 25, true, 0, true, true);

  // The name line is drawn before the sender line, so this prefix finds the large one.
  const Drawn name1 = find("Muster Handel GmbH");
  EXPECT_NEAR(name1.x, 2.5, kTolerance);
  EXPECT_NEAR(name1.y, 1.0, kTolerance);
  EXPECT_EQ(name1.size, 16);
  EXPECT_TRUE(name1.bold);
  const Drawn name2 = find("Abt. Versand");
  EXPECT_NEAR(name2.y, 2.0, kTolerance);

  // The two name lines are joined by one space, and street and town follow after three spaces
  // each.
  const Drawn sender = find("Muster Handel GmbH Abt. Versand   Hauptstraße 1   79098 Freiburg");
  EXPECT_NEAR(sender.x, 2.5, kTolerance);
  EXPECT_NEAR(sender.y, 4.9, kTolerance);
  EXPECT_EQ(sender.size, 6);

  // The block ends at 18 cm with its widest line; the date follows it
  // below the block and A/B do not count in this mode.
  double widest = 0;
  // The width is taken from these texts, which are not quite the printed ones: "Steuernummer" is
  // measured but "Steuernr." is drawn, and the mobile number is not in the list. Changing the
  // measured wording moves the whole block.
  for (const char* text : {"Hauptstraße 1", "79098 Freiburg", "Telefon 0761 1234", "01.04.2026",
                           "Telefax 0761 1235", "eMail info@muster.example", "USt-Id-Nr DE123456789",
                           "Steuernummer 12/345/67890"})
    widest = std::max(widest, width(text, 8, false));
  const Drawn block = find("Hauptstraße 1");
  // All lines of the block start at the same x, chosen so that the widest measured text ends 18 cm
  // from the left margin.
  EXPECT_NEAR(block.x + widest, 19.0, kTolerance);
  struct Line {
    const char* text;
    double y;  // from the margin
  };
  const Line block_lines[] = {{"79098 Freiburg", 4.2},         {"Telefon 0761 1234", 4.8},
                              {"Telefax 0761 1235", 5.1},      {"Mobiltel 0170 1111", 5.4},
                              {"eMail info@muster.example", 5.9}, {"Steuernr. 12/345/67890", 6.4},
                              {"USt-Id-Nr. DE123456789", 6.9}, {"ILN:  4012345000009", 7.4}};
  for (const Line& line : block_lines) {
    const Drawn run = find(line.text);
    EXPECT_NEAR(run.x, block.x, kTolerance) << line.text;
    // The table counts from the top margin and the recording from the page edge, hence the 1 cm
    // added.
    EXPECT_NEAR(run.y, line.y + 1, kTolerance) << line.text;
    EXPECT_EQ(run.size, 8);
  }
  const Drawn date = find("01.04.2026");
  EXPECT_NEAR(date.x, block.x, kTolerance);
  EXPECT_NEAR(date.y, 7.6 + 1, kTolerance);
  EXPECT_EQ(date.size, 10);

  const auto lines = calls(RecordedCall::Kind::line);
  ASSERT_EQ(lines.size(), 1u);
  // The rule lies 0.2 cm above the footer text, which is checked at 26 below.
  EXPECT_NEAR(recording().cm_y(lines[0]->a.y()), 25.8, kTolerance);
  EXPECT_NEAR(recording().cm_x(lines[0]->a.x()), 2, kTolerance);
  EXPECT_NEAR(recording().cm_x(lines[0]->b.x()), 20, kTolerance);
  EXPECT_NEAR(find("Geschäftsführer:").y, 26, kTolerance);
  EXPECT_NEAR(find("Bankverbindung:").y, 27.4, kTolerance);
  rw.EndDoc();

  // The PDF has the same places.
  const auto words = report_test::pdf_words(rw.FileName());
  auto word = [&](const std::string& text) {
    // Whole words are compared and the first match is returned. "Muster" occurs in the name line
    // and in the sender line, but both start at 2.5 cm.
    for (const auto& w : words)
      if (w.text == text) return w;
    ADD_FAILURE() << "no word " << text << " in the PDF";
    return report_test::Word{};
  };
  EXPECT_NEAR(word("01.04.2026").x_min, date.x, kTolerance);
  EXPECT_NEAR(word("Muster").x_min, 2.5, kTolerance);
  // The bank code stands on the same line as the label.
  EXPECT_NEAR(word("SOLADEST600").y_min, word("Bankverbindung:").y_min, kTolerance);
}

TEST_F(LetterheadTest, SenderLineLeavesOutALongSecondNameLine) {
  struct Case {
    const char* name2;
    const char* line;
  };
  // The limit lies between the two names: one of 14 characters still goes into the line, one of 15
  // is left out together with its space.
  const Case cases[] = {
      {"Vierzehn Zeich", "Muster Handel GmbH Vierzehn Zeich   Hauptstraße 1   79098 Freiburg"},
      {"Fünfzehn Zeich.", "Muster Handel GmbH   Hauptstraße 1   79098 Freiburg"},
  };
  company();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name2);
    set(2, c.name2);
    start();
    formbrief(rw, 2, 0, 0, 0, 25, false, 0, false, false);
    // The space at the end of the prefix passes over the large name line, whose run ends with the
    // name.
    const Drawn sender = find("Muster Handel GmbH ");
    EXPECT_EQ(sender.text, c.line);
    EXPECT_EQ(sender.size, 6);
    rw.EndDoc();
  }
  // Setting 6 replaces the composed line.
  set(6, "Muster · Postfach 1 · 79001 Freiburg");
  start();
  formbrief(rw, 3, 0, 0, 0, 25, false, 0, false, false);
  EXPECT_NEAR(find("Muster · Postfach").y, 4.9, kTolerance);
  EXPECT_FALSE(has("Muster Handel GmbH Abt"));
  rw.EndDoc();
}

TEST_F(LetterheadTest, ContactLinesMoveTheMailLine) {
  struct Case {
    const char* phone;
    const char* fax;
    const char* mobile;
    double mail_y;  // from the margin
  };
  // Each contact number that is filled in moves the mail line down by 0.3 cm: from 5.0 with none
  // to 5.3 with the phone and 5.9 with all three.
  const Case cases[] = {{"", "", "", 5.0}, {"0761 1234", "0761 1235", "0170 1111", 5.9}, {"0761 1234", "", "", 5.3}};
  company();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mail_y);
    set(7, c.phone);
    set(8, c.fax);
    set(65, c.mobile);
    start();
    formbrief(rw, 3, 0, 0, 0, 25, false, 0, false, false);
    EXPECT_NEAR(find("eMail info@muster.example").y, c.mail_y + 1, kTolerance);
    // The first character is zero for an empty setting, so a label is expected exactly when its
    // number is filled in.
    EXPECT_EQ(has("Telefon "), *c.phone != 0);
    EXPECT_EQ(has("Mobiltel "), *c.mobile != 0);
    // Without tax numbers asked for, neither is printed.
    EXPECT_FALSE(has("Steuernr."));
    EXPECT_FALSE(has("USt-Id-Nr."));
    rw.EndDoc();
  }
}

TEST_F(LetterheadTest, SettingsOfTheDocumentDateAndOfToday) {
  company();
  // Rows valid from September: the address follows the document's date,
  // phone and bank follow today. (No other case prints a document of
  // September or later.)
  const TDateTime september = EncodeDate(2026, 9, 1);
  // These rows are added beside the undated ones and do not replace them. SetUp writes undated
  // rows and so does not remove them for later tests.
  C1->seteinstellung(3, september, "Neue Straße 5", "");
  C1->seteinstellung(7, september, "0761 9999", "");
  C1->seteinstellung(14, september, "DE02120300000000202051", "");
  set(14, "DE89370400440532013000");
  set(12, "Sparkasse");
  struct Case {
    TDateTime document;
    const char* street;
    const char* iban;
  };
  // Only the street differs between the two documents; the bank line is the same in both.
  const Case cases[] = {{EncodeDate(2026, 10, 1), "Neue Straße 5", "DE89 37040044 0532013000"},
                        {EncodeDate(2026, 4, 1), "Hauptstraße 1", "DE89 37040044 0532013000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.street);
    start();
    formbrief(rw, 3, c.document, 0, 0, 25, true, 0, true, false);
    EXPECT_TRUE(has(c.street));
    EXPECT_TRUE(has("Telefon 0761 1234"));
    EXPECT_FALSE(has("Telefon 0761 9999"));
    const Drawn bank = find("Sparkasse  IBAN");
    // The number is stored without spaces and printed in groups of 4, 8 and 10 characters.
    EXPECT_NE(bank.text.find(c.iban), std::string::npos) << bank.text;
    rw.EndDoc();
  }
}

TEST_F(LetterheadTest, FooterBankLines) {
  struct Case {
    const char* iban1;
    const char* iban2;
    const char* second_bank;
    int language;
    const char* label;
    std::vector<std::pair<const char*, double>> lines;  // bank line start, y from the margin
  };
  const char* line1 = "Sparkasse  IBAN  DE89 37040044 0532013000  BIC  SOLADEST600";
  const char* line2 = "Volksbank  IBAN  DE02 12030000 0000202051  BIC  GENODEF1S01";
  // Setting 20 switches the second bank on. Two accounts take the plural label and stand at 26.1
  // and 26.5; one alone takes the singular label and stands at 26.4, even when it is the second
  // bank because the first has no number. With neither, the label is null and no text is expected.
  const Case cases[] = {
      {"DE89370400440532013000", "DE02120300000000202051", "TRUE", 0, "Bankverbindungen:",
       {{line1, 26.1}, {line2, 26.5}}},
      {"DE89370400440532013000", "DE02120300000000202051", "TRUE", 1, "Bank accounts:",
       {{line1, 26.1}, {line2, 26.5}}},
      {"DE89370400440532013000", "DE02120300000000202051", "FALSE", 0, "Bankverbindung:", {{line1, 26.4}}},
      {"", "DE02120300000000202051", "TRUE", 0, "Bankverbindung:", {{line2, 26.4}}},
      {"", "DE02120300000000202051", "FALSE", 0, nullptr, {}},
  };
  set(12, "Sparkasse");
  set(13, "SOLADEST600");
  set(17, "Volksbank");
  set(18, "GENODEF1S01");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iban1) + "/" + c.second_bank + "/" + std::to_string(c.language));
    set(14, c.iban1);
    set(19, c.iban2);
    set(20, c.second_bank);
    start();
    fussnote(rw, 3, c.language, 25, true, 0);
    const std::vector<Drawn> drawn = runs();
    // The bold label is one run and each bank line another, so two banks give three runs.
    ASSERT_EQ(drawn.size(), c.label ? c.lines.size() + 1 : 0u);
    // The rule above the footer text stands even without a footer text.
    EXPECT_EQ(calls(RecordedCall::Kind::line).size(), 1u);
    if (!c.label) {
      // The font is left bold in this case, while after printed bank lines it is regular again.
      // Code that draws after the footer must set its own style.
      EXPECT_TRUE(rw.GetFontBold()) << "bank lines asked for, none printed";
      rw.EndDoc();
      continue;
    }
    const Drawn label = find(c.label);
    EXPECT_TRUE(label.bold);
    EXPECT_NEAR(label.x, 2, kTolerance);
    EXPECT_NEAR(label.y, c.lines.front().second + 1, kTolerance);
    // The bank lines start behind the label and two spaces, measured in bold because the label is
    // bold; a second line starts at the same x.
    const double x = 2 + width(std::string(c.label) + "  ", 8, true);
    for (const auto& [text, y] : c.lines) {
      const Drawn line = find(text);
      // find() compares the beginning alone, so this also shows that nothing follows the bank
      // code.
      EXPECT_EQ(line.text, text);
      EXPECT_FALSE(line.bold);
      EXPECT_NEAR(line.x, x, kTolerance);
      EXPECT_NEAR(line.y, y + 1, kTolerance);
    }
    EXPECT_FALSE(rw.GetFontBold());
    EXPECT_EQ(rw.GetFontSize(), 8);
    rw.EndDoc();
  }
}

TEST_F(LetterheadTest, FooterWithoutBankLinesNeedsAFooterText) {
  start();
  fussnote(rw, 3, 0, 25, false, 0);
  // With no bank lines asked for and no footer text, the rule is left out too, unlike the last
  // bank case above.
  EXPECT_TRUE(calls(RecordedCall::Kind::line).empty());
  EXPECT_TRUE(runs().empty());
  rw.EndDoc();
  set(41, "Amtsgericht Freiburg HRB 1234");
  start();
  // Mode 1 draws nothing even though bank lines are asked for and a footer text is set.
  fussnote(rw, 1, 0, 25, true, 0);
  EXPECT_TRUE(runs().empty()) << "pre-printed paper has its own footer";
  fussnote(rw, 3, 0, 25, false, 0);
  EXPECT_NEAR(find("Amtsgericht Freiburg HRB 1234").y, 26, kTolerance);
  // Both calls drew into the same document, so a count of one also shows that the first call left
  // no rule.
  EXPECT_EQ(calls(RecordedCall::Kind::line).size(), 1u);
  rw.EndDoc();
}

}  // namespace
