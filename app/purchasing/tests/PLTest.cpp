// The stock voucher: the key entry of an article line, what a save stores
// and books (and what it refuses without a trace), the form's scans,
// labels and printing, its printed layout, and the stock page's buttons.

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/data/D1_.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/E1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/purchasing/A41_.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/PLDataModule_.h"
#include "app/purchasing/PL_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/testing/ReportTest.h"
#include "app/report/testing/TableDump.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/print/SystemPrinter.h"
#include "platform/ui/TestDriver.h"
#include "engine/sql/parse/VDRSQLQuote.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;

// The four article constants stand for the masters 4711, 4712, 4713 and 4714 in that order, each
// padded to the full key, so A is 4711*0000*0000. Several tests type the short number and compare
// with the constant.
const std::string A = document_company::kArtikelA;
const std::string B = document_company::kArtikelB;
const std::string C = document_company::kArtikelKnapp;
const std::string D = document_company::kArtikelLang;
constexpr const char* kTemporaer = "0*0000*0000";
// A valid EAN-13 that no article carries.
constexpr const char* kFremdEan = "4006381333931";
// B's barcode reads like the key of A.
constexpr const char* kBarcodeB = "4711";
constexpr const char* kUnbekannt = "Dieser Artikel ist in der Datenbank nicht vorhanden!";
constexpr const char* kEanFrage =
    "Die Eingabe entspricht einem EAN Strichcode. dieser Code ist keinem Ihrer Artikel zugeordnet. Wollen Sie "
    "einen temporären Artikel verwenden?";

// Takes the place of the label form registered under kTA32. It keeps the entries put into its list
// box and drops field values, because the label test reads nothing but the list.
class recorded_labels : public TForm, public mainwindow::artikeletiketten_formular {
 public:
  recorded_labels() : list_(this) { SetName("A32"); }
  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return list_; }
  void setze_feld(int, const std::string&) override {}

 private:
  // The list is a member and also a child widget of the form. Members are destroyed before the
  // base class, so the list leaves its parent before the parent deletes its children, and it is
  // not deleted twice.
  QListWidget list_;
};

// An article whose key holds a quote.
constexpr const char* kMitHochkomma = "47'11*0000*0000";
// Articles enough for three pages of lines.
constexpr int kViele = 51, kErsterViele = 5000;

// A text the recording drew: page, position of its top left in cm from
// the page's corner, and the text.
struct drawn {
  int page;
  double x, y;
  std::string text;
};

// Reads the recording's dump line by line and keeps the text records. A record starts with the
// page token and the kind, followed for a text by x and y; quoted parts come later in the line.
std::vector<drawn> drawn_texts(const print::RecordingCanvas& recording) {
  std::vector<drawn> result;
  std::istringstream lines(recording.dump());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string page, kind;
    // Value-initialised, so a record whose coordinates cannot be read still holds zeros and no
    // indeterminate values.
    drawn d{};
    in >> page >> kind;
    // Other kinds are skipped before the page token is converted, so std::stoi sees nothing but
    // the token of a text record. Its first character is not part of the number and is cut off.
    if (kind != "text") continue;
    in >> d.x >> d.y;
    d.page = std::stoi(page.substr(1));
    // The drawn text is the last quoted part; the font's name comes first.
    const std::size_t close = line.rfind('"');
    // The test for zero matters: close - 1 would wrap round to npos and rfind would search the
    // whole line again. A line without two quotes ends with open at npos and is skipped.
    const std::size_t open = close == std::string::npos || close == 0 ? std::string::npos : line.rfind('"', close - 1);
    if (open == std::string::npos) continue;
    // The quotes themselves are left out: with open at 20 and close at 27 the text is the six
    // characters from 21 to 26.
    d.text = line.substr(open + 1, close - open - 1);
    result.push_back(d);
  }
  return result;
}

// The tests and the form share the line tables of lines_: add_line posts into them, and speichern
// on the form stores what they hold, although the module is not handed to the form here. What was
// stored is then read back by SQL through rows, count and serial. The form exists between open and
// close, and voucher, rows and layout need it open.
class PL : public purchasing_fixture<PL> {
 public:
  static void seed(TC1& c1) {
    // The company's own data comes first, since set_stock and the barcode step further down change
    // articles that must already exist.
    purchase_company::seed(c1);
    // The temporary article the EAN question offers.
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("0");
    c1.AST.FieldByName("Kurzbezeichnung").SetAsString("Temporär");
    c1.AST.Post();
    rules::testing::add_stock(c1, kTemporaer, 0);
    // Creates the masters 5000 to 5050 with a stock of 100 each. The 51 lines made from them fill
    // the pages as 18 + 32 + 1.
    for (int i = 0; i < kViele; ++i) {
      const std::string master = IntToStr(kErsterViele + i);
      c1.AST.Append();
      c1.AST.FieldByName("Artikelnummer").SetAsString(master);
      c1.AST.FieldByName("Kurzbezeichnung").SetAsString("Teil " + master);
      c1.AST.Post();
      rules::testing::add_stock(c1, master + "*0000*0000", 100);
    }
    // The cost fields get different values so that a price shows where it came from: 1 + 2 + 3 = 6
    // is the price of goods moving from production to stock, and 4 is the mean purchase price used
    // when stock goes to production.
    for (const std::string& artikel : {A, B, C, D}) {
      rules::testing::set_stock(c1, artikel, "PersStueckkosten", 1);
      rules::testing::set_stock(c1, artikel, "MatStueckKosten", 2);
      rules::testing::set_stock(c1, artikel, "Gemeinkostenanteil", 3);
      rules::testing::set_stock(c1, artikel, "EKMittel", 4);
      rules::testing::set_stock(c1, artikel, "EKberechnet", 10);
    }
    c1.AST.Append();
    c1.AST.FieldByName("Artikelnummer").SetAsString("47'11");
    c1.AST.Post();
    rules::testing::add_stock(c1, kMitHochkomma, 1);
    // Edit works on the current record, so the search has to succeed first; otherwise the barcode
    // would land on some other article. On a miss the assertion leaves seed at once.
    ASSERT_TRUE(c1.AEI.Locate("Artikelnummer", TVariant(B), {}));
    c1.AEI.Edit();
    c1.AEI.FieldByName("Barcode").SetAsString(kBarcodeB);
    c1.AEI.Post();
  }

 protected:
  // The base fixture is set up first and the line module after it, so both exist before a test
  // calls open.
  void SetUp() override {
    purchasing_fixture<PL>::SetUp();
    lines_ = std::make_unique<TPLDataModule>();
    lines_->DataModuleCreate();
  }
  void TearDown() override {
    // A test that stops at a failed assertion leaves its form open, so it is closed here, before
    // the line tables it shows are destroyed. After an explicit close the pointer is null and this
    // step is skipped.
    if (form_) close();
    lines_.reset();
    purchasing_fixture<PL>::TearDown();
  }

  // Opens the form as a stock button does.
  TPL& open(int art) {
    form_ = CreateForm<TPL>();
    // The kind must be set before the form is shown. Once open returns, the header table of that
    // kind already has one more row, which is why tests take their counts before calling it.
    form_->setze_art(art);
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  void close() {
    // Hiding and handling the pending events come before the reset, so that the work the form does
    // on closing runs while the object still exists.
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // The first table holds the ordinary lines and, in a conversion, the consumed side. The second
  // holds the produced side of a conversion.
  TVDRTable& table(bool second = false) { return second ? lines_->TMP_PL2 : lines_->TMP_PL; }
  // A posted line; the price the article rules gave is kept unless given.
  static std::vector<std::string> articles_of(TVDRTable& t) {
    std::vector<std::string> result;
    // The walk moves the table's own cursor, so afterwards the table no longer stands on the line
    // it stood on before. Callers that need a certain line must position again.
    for (t.First(); !t.Eof(); t.Next()) result.push_back(t.FieldByName("Artikel").AsString());
    return result;
  }
  void add_line(const std::string& artikel, double anzahl, std::optional<double> preis = {}, bool second = false) {
    TVDRTable& t = table(second);
    t.Append();
    // The article goes in first because setting it also fills the price. A given price has to
    // follow, or the article's price would replace it.
    t.FieldByName("Artikel").SetAsString(artikel);
    t.FieldByName("Anzahl").SetAsFloat(anzahl);
    // Tests whether a price was given, not its value, so an explicit 0 is written while an omitted
    // price leaves the one that came with the article.
    if (preis) t.FieldByName("Preis").SetAsFloat(*preis);
    t.Post();
  }
  int voucher() { return form_->kopf().FieldByName("Nr").AsInteger(); }
  // The stored rows of the shown voucher as article → quantity@price.
  std::map<std::string, std::string> rows(const char* positions) {
    // The article is the map's key, so comparisons do not depend on the order of the rows, and two
    // rows of one article would show as one. A quantity of 2 at a price of 30 reads 2@30.
    std::map<std::string, std::string> result;
    const auto query =
        data::company_query(std::string("SELECT artikel, anzahl, preis FROM ") + positions + " WHERE nr=" + IntToStr(voucher()));
    query->Open();
    for (; !query->Eof(); query->Next())
      result[query->Fields()[0].AsString()] =
          FloatToStr(query->Fields()[1].AsFloat()) + "@" + FloatToStr(query->Fields()[2].AsFloat());
    return result;
  }
  double count(const std::string& table_name) { return number("SELECT COUNT(*) FROM " + table_name); }

  // The voucher laid out into a PDF among the artefacts, with the recording
  // of what was drawn.
  std::vector<drawn> layout(const std::string& name) {
    const fs::path pdf = fs::path(ZR_ARTEFACTS) / (name + ".pdf");
    fs::create_directories(pdf.parent_path());
    // The canvas belongs to whoever receives the returned pointer; recording_ merely observes it.
    // It is read after printpl returns, so the canvas has to outlive that call.
    form_->RW.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
    form_->RW.SetFilename(pdf.string());
    form_->RW.Destination = dFile;
    form_->printpl();
    // The destination goes back to the preview so that a later print from the same form does not
    // write into this file.
    form_->RW.Destination = dPreview;
    EXPECT_TRUE(fs::exists(pdf));
    if (recording_ != nullptr) std::ofstream(pdf.string() + ".txt") << recording_->dump();
    // If no canvas was wrapped, the result is empty; a following find then returns null and the
    // test reports it without reading through a null pointer.
    return recording_ != nullptr ? drawn_texts(*recording_) : std::vector<drawn>{};
  }
  // Returns the first text on the page that contains the wanted one, or null. The pointer leads
  // into the vector passed in, so the vector must be kept while the result is used. As parts of a
  // text count, a search for Gesamt also finds Gesamtwert.
  static const drawn* find(const std::vector<drawn>& all, const std::string& text, int page = 1) {
    for (const drawn& d : all)
      if (d.page == page && d.text.find(text) != std::string::npos) return &d;
    return nullptr;
  }

  // Serial numbers entered one after the other in the serial-number form
  // opened for artikel and belege.
  void serials(const std::string& artikel, const mainwindow::seriennummern_belege& belege,
               const std::vector<std::string>& numbers) {
    const auto form = CreateForm<TA41>();
    // Article and vouchers are handed over before the form is shown, since it shows the numbers of
    // that article.
    form->setze(artikel, belege);
    form->Show();
    ui::test::settle();
    for (const std::string& snr : numbers) {
      ui::test::type_text(form->Edit2, snr);
      ui::test::press_key(form->Edit2, Qt::Key_Return);
      ui::test::settle();
      // An emptied field means the entry was dealt with, not that it was stored: it is expected
      // for a call without vouchers too, where nothing is written. A refused number stays in the
      // field.
      EXPECT_TRUE(form->Edit2.text().isEmpty());
    }
    form->Hide();
    ui::test::settle();
  }
  // The NRN row of the serial number as "EK/PL/UM/VK/LV/LS/LP/VR/ER", with
  // the number of rows it has.
  std::string serial(const std::string& artikel, const std::string& snr, int* rows = nullptr) {
    // Key and serial number are turned into SQL literals, so the quote in 47'11 stays part of the
    // value and does not end the string.
    const auto query = data::company_query("SELECT ek, pl, um, vk, lv, ls, lp, vr, er FROM nrn WHERE artikel=" +
                                           vdr::sql_string_literal(artikel) + " AND snr=" + vdr::sql_string_literal(snr));
    query->Open();
    // Set before the early return, so a caller asking for the count gets 0 when no row was found.
    if (rows != nullptr) *rows = static_cast<int>(query->RecordCount());
    if (query->Eof()) return "-";
    std::string text;
    // The nine columns are joined in the order of the SELECT, with the slash put before each one
    // but the first.
    for (int i = 0; i < 9; ++i) text += (i ? "/" : "") + IntToStr(query->Fields()[i].AsInteger());
    return text;
  }

  // Declared before the form, so that the form, destroyed in reverse order, goes first even
  // without TearDown.
  std::unique_ptr<TPLDataModule> lines_;
  std::unique_ptr<TPL> form_;
  print::RecordingCanvas* recording_ = nullptr;
};

TEST(ArticleKeyEntry, TypedTextsBecomeArticleKeys) {
  // Star, minus, slash and blank all separate the parts. With one separator the second number goes
  // into the last part, so 12*34 gives 12*0000*0034; with two, the parts keep their places. Parts
  // are padded to four digits but longer ones are not cut, as 12345 shows. A leading minus leaves
  // the first part at 0 and fills the middle one, and AB12 keeps the A and moves the 12 to the
  // middle.
  const std::pair<const char*, const char*> cases[] = {
      {"12", "12*0000*0000"},        {"12*3*4", "12*0003*0004"},   {"12*34", "12*0000*0034"},
      {"12-5", "12*0000*0005"},      {"12*12345*1", "12*12345*0001"}, {"AB12", "A*0012*0000"},
      {"", "0*0000*0000"},           {"4711-2-3", "4711*0002*0003"}, {"4711/3", "4711*0000*0003"},
      {"-5", "0*0005*0000"},         {"4711 2 3", "4711*0002*0003"}, {"4711", "4711*0000*0000"}};
  for (const auto& [text, key] : cases) EXPECT_EQ(makeartikelnummer(text), key) << text;
}

TEST_F(PL, ALineTakesABarcodeBeforeAKeyAndAnUnknownEanOnlyWhenTheUserSaysSo) {
  open(TPL::kLagerProduktion);
  TVDRTable& t = table();
  TField& artikel = t.FieldByName("Artikel");
  // The line is begun but not posted; every entry below is tried on this one record, and the
  // Cancel at the end drops it.
  t.Append();
  artikel.SetText("4711*0*0");
  EXPECT_EQ(artikel.AsString(), A);
  // The stock-to-production price is the mean purchase price.
  EXPECT_EQ(t.FieldByName("Preis").AsFloat(), 4);
  // The text 4711 could be read as the key of A or as the barcode of B. Getting B shows that the
  // barcode is looked up first.
  artikel.SetText(kBarcodeB);
  EXPECT_EQ(artikel.AsString(), B);
  // Answers are laid down before the step that asks, because the question comes up inside SetText.
  // After a No the entry is aborted by an exception and the field keeps B.
  dialogs_.answer(kEanFrage, mrNo);
  EXPECT_THROW(artikel.SetText(kFremdEan), EAbort);
  EXPECT_EQ(artikel.AsString(), B);
  dialogs_.answer(kEanFrage, mrYes);
  artikel.SetText(kFremdEan);
  EXPECT_EQ(artikel.AsString(), kTemporaer);
  artikel.SetText("");
  EXPECT_EQ(artikel.AsString(), kTemporaer);
  t.Cancel();
}

TEST_F(PL, PricesFollowTheKindOfVoucher) {
  // The expected prices follow from the seeded costs: 1 + 2 + 3 = 6 into stock, the mean purchase
  // price 4 out of it, and no price for a replacement delivery.
  const struct {
    int art;
    double preis;
  } cases[] = {{TPL::kProduktionLager, 6}, {TPL::kLagerProduktion, 4}, {TPL::kErsatz, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.art);
    open(c.art);
    TVDRTable& t = table();
    t.Append();
    // A new line starts with the article 0 and the quantity 1, before anything is entered. The
    // price is checked after a real article has been set.
    EXPECT_EQ(t.FieldByName("Artikel").AsString(), "0");
    EXPECT_EQ(t.FieldByName("Anzahl").AsFloat(), 1);
    t.FieldByName("Artikel").SetAsString(A);
    EXPECT_EQ(t.FieldByName("Preis").AsFloat(), c.preis);
    t.Cancel();
    close();
  }
}

// One C at 100 is consumed. Two A at 30 account for 60 of it, so the remaining 40 are spread over
// the four B of the last produced line, whose price becomes 10 in place of the 5 entered. The
// consumed quantity is stored with a minus sign.
TEST_F(PL, AConversionCarriesTheConsumedValueOntoItsLastProducedLine) {
  const double a = stock(A, "Bestand"), b = stock(B, "Bestand"), c = stock(C, "Bestand");
  open(TPL::kUmwandlung);
  add_line(C, 1, 100);
  add_line(A, 2, 30, true);
  add_line(B, 4, 5, true);
  form_->speichern();
  EXPECT_EQ(rows("umwpos"), (std::map<std::string, std::string>{{A, "2@30"}, {B, "4@10"}, {C, "-1@100"}}));
  EXPECT_EQ(stock(A, "Bestand"), a + 2);
  EXPECT_EQ(stock(B, "Bestand"), b + 4);
  EXPECT_EQ(stock(C, "Bestand"), c - 1);
}

// The second save finds the voucher unchanged and must not book again: three pieces leave the
// stock, not six, and the delivered quantity rises by the same three.
TEST_F(PL, SavingTwiceMovesTheStockOnce) {
  const double bestand = stock(A, "Bestand"), geliefert = stock(A, "VKGeliefert");
  open(TPL::kLagerProduktion);
  add_line(A, 3);
  form_->speichern();
  form_->speichern();
  EXPECT_EQ(stock(A, "Bestand"), bestand - 3);
  EXPECT_EQ(stock(A, "VKGeliefert"), geliefert + 3);
  EXPECT_EQ(rows("l_ppos"), (std::map<std::string, std::string>{{A, "3@" + FloatToStr(stock(A, "EKMittel"))}}));
}

TEST_F(PL, ADeletedOrRenamedLineLeavesNoRowAndNoBooking) {
  const double a = stock(A, "Bestand"), b = stock(B, "Bestand"), c = stock(C, "Bestand");
  open(TPL::kVerbrauch);
  add_line(A, 1);
  add_line(B, 2);
  form_->speichern();
  // Makes sure that the first save did book B. Without it the later check that B is back at its
  // old stock would also hold if nothing had ever been booked.
  ASSERT_EQ(stock(B, "Bestand"), b - 2);
  TVDRTable& t = table();
  ASSERT_TRUE(t.Locate("Artikel", TVariant(B), {}));
  t.Delete();
  ASSERT_TRUE(t.Locate("Artikel", TVariant(A), {}));
  t.Edit();
  // Renaming the line from A to C has to undo two things at the next save: the piece of A comes
  // back into stock, and a piece of C goes out at C's own price of 4.
  t.FieldByName("Artikel").SetAsString(C);
  t.Post();
  form_->speichern();
  EXPECT_EQ(rows("l_vpos"), (std::map<std::string, std::string>{{C, "1@4"}}));
  EXPECT_EQ(stock(A, "Bestand"), a);
  EXPECT_EQ(stock(B, "Bestand"), b);
  EXPECT_EQ(stock(C, "Bestand"), c - 1);
  // Loaded again, the voucher shows what it booked.
  form_->DBEdit1Change();
  ASSERT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName("Artikel").AsString(), C);
}

TEST_F(PL, OpeningAndOkLeavesNoVoucher) {
  // Kinds 3 and 8 keep their headers in the same table, l_s.
  const std::pair<int, const char*> kinds[] = {{1, "p_l"}, {2, "l_p"}, {3, "l_s"}, {4, "l_v"}, {5, "umw"}, {8, "l_s"}};
  for (const auto& [art, header] : kinds) {
    SCOPED_TRACE(art);
    const double before = count(header);
    open(art);
    // The header row exists as soon as the form is open. This check gives the last one its
    // meaning, since OK on a voucher without lines has to remove that row again.
    EXPECT_EQ(count(header), before + 1);
    form_->BitBtn1.click();
    ui::test::settle();
    EXPECT_EQ(form_->ModalResult(), mrOk);
    close();
    EXPECT_EQ(count(header), before);
  }
}

// Each case compares the stock, line and header tables before and after the attempt. The snapshot
// is taken after opening and entering, because opening already adds a header row.
TEST_F(PL, RefusedAndFailedSavesLeaveStockAndRowsAsTheyWere) {
  const std::vector<std::string> stored{"AEI", "UMWPOS", "UMW", "L_SPOS", "L_S", "L_VPOS", "L_V"};
  {
    SCOPED_TRACE("the same article consumed and produced");
    open(TPL::kUmwandlung);
    add_line(A, 1, 10);
    add_line(A, 1, 10, true);
    const auto before = report_test::tables(stored);
    dialogs_.answer("Der Artikel " + A + " kann in einer Umwandlung nicht zugleich verbraucht und erzeugt werden.",
                    mrOk);
    form_->BitBtn1.click();
    ui::test::settle();
    EXPECT_NE(form_->ModalResult(), mrOk);
    EXPECT_EQ(report_test::tables(stored), before);
    // Closing the form saves as well. With the produced side emptied first, the same refusal does
    // not come up a second time.
    TPLDataModule::leeren(table(true));
    close();
  }
  {
    SCOPED_TRACE("no produced quantity to balance on");
    open(TPL::kUmwandlung);
    add_line(A, 1, 10);
    // The consumed value is 1 x 10 = 10, and the sole produced line has the quantity 0, so there
    // is no quantity to divide that value by.
    add_line(B, 0, 0, true);
    const auto before = report_test::tables(stored);
    dialogs_.answer(
        "Die Umwandlung wurde nicht gespeichert: Keine erzeugte Position hat eine Anzahl, auf die der Wert "
        "verteilt werden kann.",
        mrOk);
    form_->BitBtn1.click();
    ui::test::settle();
    EXPECT_EQ(report_test::tables(stored), before);
    TPLDataModule::leeren(table(true));
    close();
  }
  {
    SCOPED_TRACE("an exported shrinkage voucher");
    open(TPL::kSchwund);
    add_line(A, 2);
    // This save goes through, so the snapshot further down contains a stored and booked voucher,
    // and the refused attempt must leave exactly that.
    form_->speichern();
    TVDRTable& header = form_->kopf();
    header.Edit();
    header.FieldByName("PN").SetAsInteger(5);
    header.Post();
    const auto before = report_test::tables(stored);
    dialogs_.answer("Beleg wurde bereits gebucht!", mrOk);
    form_->BitBtn36.click();
    ui::test::settle();
    EXPECT_EQ(report_test::tables(stored), before);
    close();
  }
  {
    SCOPED_TRACE("a stock record that cannot be posted");
    open(TPL::kVerbrauch);
    add_line(A, 1);
    add_line(B, 1);
    form_->speichern();
    TVDRTable& t = table();
    // Raises both quantities from 1 to 2, so that the next save has new movements to book for both
    // articles and A's share would show if it were kept.
    for (t.First(); !t.Eof(); t.Next()) {
      t.Edit();
      t.FieldByName("Anzahl").SetAsFloat(2);
      t.Post();
    }
    {
      // Limited to this inner block, so the failure set up for B is over before close lets the
      // form save once more.
      rules::testing::failing_stock_post failing(c1(), {A, B}, B);
      const auto before = report_test::tables(stored);
      dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
      form_->BitBtn1.click();
      ui::test::settle();
      EXPECT_NE(form_->ModalResult(), mrOk);
      EXPECT_EQ(report_test::tables(stored), before);
    }
    close();
  }
}

TEST_F(PL, AScannedQuantityBecomesOneAndStartsTheNextLine) {
  open(TPL::kLagerProduktion);
  add_line(A, 5);
  table().First();
  ui::test::focus(form_->DBEdit4);
  // The whole quantity is selected so that the scanned digits replace the 5. No Return follows:
  // the entry of the code itself ends the line.
  form_->DBEdit4.selectAll();
  ui::test::type_text(form_->DBEdit4, kFremdEan);
  ui::test::settle();
  TVDRTable& t = table();
  EXPECT_EQ(t.State(), dsInsert);
  EXPECT_TRUE(form_->DBEdit3.hasFocus());
  // The new line is dropped before the search, so that the quantity checked is that of the posted
  // line: 1, neither the old 5 nor the scanned number.
  t.Cancel();
  ASSERT_TRUE(t.Locate("Artikel", TVariant(A), {}));
  EXPECT_EQ(t.FieldByName("Anzahl").AsFloat(), 1);
}

// The first line of an empty voucher starts with the first key typed into
// its article field; the new line's placeholder shows as nothing, so the
// key typed is the whole key.
TEST_F(PL, TheFirstLineOfAnEmptyVoucherTakesTheKeyAsTyped) {
  open(TPL::kSchwund);
  ASSERT_EQ(table().RecordCount(), 0);
  ui::test::focus(form_->DBEdit3);
  // No line is appended beforehand; typing alone has to begin it. The text is compared before
  // Return, while a leftover placeholder would still be visible in the field.
  ui::test::type_text(form_->DBEdit3, A);
  EXPECT_EQ(form_->DBEdit3.text().toStdString(), A);
  ui::test::press_key(form_->DBEdit3, Qt::Key_Return);
  ui::test::settle();
  EXPECT_TRUE(dialogs_.seen().empty());
  EXPECT_EQ(table().FieldByName("Artikel").AsString(), A);
}

TEST_F(PL, AnUnknownArticleIsRefusedAndTheLineKeepsItsArticle) {
  open(TPL::kLagerProduktion);
  add_line(A, 5);
  table().First();
  dialogs_.answer(kUnbekannt, mrOk);
  ui::test::focus(form_->DBEdit3);
  form_->DBEdit3.selectAll();
  ui::test::type_text(form_->DBEdit3, "9999");
  ui::test::press_key(form_->DBEdit3, Qt::Key_Return);
  ui::test::settle();
  dialogs_.verify();
  TVDRTable& t = table();
  // After the refusal the line may still be in edit. Cancelling then leaves the stored record to
  // read, which must still hold A.
  if (t.State() != dsBrowse) t.Cancel();
  EXPECT_EQ(t.FieldByName("Artikel").AsString(), A);
}

TEST_F(PL, ThePickerWritesIntoTheLineWhoseArticleFieldHasTheFocus) {
  open(TPL::kUmwandlung);
  add_line(A, 1, 10);
  add_line(C, 1, 10, true);
  table(true).First();
  // The handler is laid down before the double click because it runs while the picker is open. It
  // puts the article table on 4712 and accepts, as a user's choice would.
  dialogs_.form("E1", [&](TForm& picker) {
    ASSERT_TRUE(module_->AST.Locate("Artikelnummer", TVariant("4712"), {}));
    dynamic_cast<TE1&>(picker).BitBtn1Click();
  });
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Sent straight to the article field of the produced side. sendEvent returns after the event has
  // been handled, so the result can be checked right away.
  QApplication::sendEvent(&form_->DBEdit9, &click);
  ui::test::settle();
  dialogs_.verify();
  if (table(true).State() != dsBrowse) table(true).Post();
  // The produced line changes from C to B while the consumed line keeps A, so the choice went to
  // the side that was clicked and not to the first table by default.
  EXPECT_EQ(articles_of(table(true)), std::vector<std::string>{B});
  EXPECT_EQ(articles_of(table()), std::vector<std::string>{A});
}

TEST_F(PL, DownInTheLastLineStartsANewOneAndUpGoesBack) {
  open(TPL::kLagerProduktion);
  add_line(A, 1);
  add_line(B, 1);
  table().First();
  ui::test::focus(form_->DBEdit7);
  // From the first of two lines Down moves to the second; pressed again there, it begins a new
  // line and takes the focus to the article field.
  ui::test::press_key(form_->DBEdit7, Qt::Key_Down);
  EXPECT_EQ(table().FieldByName("Artikel").AsString(), B);
  ui::test::press_key(form_->DBEdit7, Qt::Key_Down);
  EXPECT_EQ(table().State(), dsInsert);
  EXPECT_TRUE(form_->DBEdit3.hasFocus());
  table().Cancel();
  table().Last();
  ui::test::press_key(form_->DBEdit3, Qt::Key_Up);
  EXPECT_EQ(table().FieldByName("Artikel").AsString(), A);
}

TEST_F(PL, AColumnHeadFocusesItsFieldAndShowsWhichHasTheFocus) {
  open(TPL::kLagerProduktion);
  add_line(A, 3);
  table().First();
  // The heads are found by their order among the child labels. The check of the text below guards
  // the index, since a changed column order would otherwise test the wrong head.
  QLabel* anzahl = form_->HeaderControl1.findChildren<QLabel*>().at(1);
  ASSERT_EQ(anzahl->text(), "Anzahl");
  ui::test::click(*anzahl);
  ui::test::settle();
  EXPECT_TRUE(form_->DBEdit4.hasFocus());
  // The whole content is selected, so a number typed after the click replaces the old quantity.
  EXPECT_EQ(form_->DBEdit4.selectedText(), form_->DBEdit4.text());
  EXPECT_NE(anzahl->styleSheet(), "");
  EXPECT_EQ(form_->HeaderControl1.findChildren<QLabel*>().at(0)->styleSheet(), "");
  // "Bezeichnung" takes no click.
  ui::test::click(*form_->HeaderControl1.findChildren<QLabel*>().at(3));
  ui::test::settle();
  EXPECT_TRUE(form_->DBEdit4.hasFocus());
}

// Lines typed as a person types them: "Wert" counts a line as soon as a
// field of it is left, and a line stays in the row it was typed in, while
// the voucher is printed and stored in article order.
TEST_F(PL, ATypedLineStaysInItsRowAndWertCountsItOnceAFieldIsLeft) {
  open(TPL::kSchwund);
  // Enters a line through the keyboard alone. Leaving the quantity by Tab is what posts it, as the
  // dsBrowse checks after each call show.
  const auto type_line = [&](const std::string& artikel, const std::string& anzahl) {
    ui::test::type_text(form_->DBEdit3, artikel);
    ui::test::press_key(form_->DBEdit3, Qt::Key_Tab);
    ASSERT_TRUE(form_->DBEdit4.hasFocus());
    ui::test::type_text(form_->DBEdit4, anzahl);
    ui::test::press_key(form_->DBEdit4, Qt::Key_Tab);
  };
  type_line(B, "2");
  EXPECT_EQ(table().State(), dsBrowse);
  const double preis_b = table().FieldByName("Preis").AsFloat();
  EXPECT_EQ(form_->StaticText2.text().toStdString(), formfloat(2 * preis_b, Date()));
  ui::test::focus(form_->DBEdit7);
  ui::test::press_key(form_->DBEdit7, Qt::Key_Down);
  ASSERT_EQ(table().State(), dsInsert);
  ASSERT_TRUE(form_->DBEdit3.hasFocus());
  type_line(A, "3");
  EXPECT_EQ(table().State(), dsBrowse);
  const double preis_a = table().FieldByName("Preis").AsFloat();
  EXPECT_EQ(form_->StaticText2.text().toStdString(), formfloat(2 * preis_b + 3 * preis_a, Date()));
  // A sorts before B, yet it stays in the second row, where it was typed.
  EXPECT_EQ(table().FieldByName("Artikel").AsString(), A);
  // Panels are counted from 0, so 1 is the second row.
  EXPECT_EQ(form_->DBCtrlGrid1.PanelIndex(), 1);
  EXPECT_EQ(form_->DBEdit3.text().toStdString(), A);
  const std::vector<drawn> drawn_lines = layout("Schwund_Eingabefolge");
  const drawn* a = find(drawn_lines, "4711");
  const drawn* b = find(drawn_lines, "4712");
  ASSERT_TRUE(a != nullptr && b != nullptr);
  // y grows down the page, so the smaller value stands higher: A is printed above B, although B
  // was entered first. The check below shows that printing did not reorder the lines on screen.
  EXPECT_LT(a->y, b->y) << "printed in article order";
  EXPECT_EQ(articles_of(table()), (std::vector<std::string>{B, A}));
  form_->speichern();
  EXPECT_EQ(rows("L_SPOS"), (std::map<std::string, std::string>{{A, "3@" + FloatToStr(preis_a)},
                                                                {B, "2@" + FloatToStr(preis_b)}}));
}

// Lines typed and clicked as a person does: "+" begins the next line at
// the end, each line stays in the row it was typed in, and a click on
// another row keeps the line being typed, posted where it stands; the
// voucher prints every line.
TEST_F(PL, PlusAppendsAndAClickOnAnotherRowKeepsEveryTypedLine) {
  TPL& form = open(TPL::kLagerProduktion);
  // The click is sent to the window at a mapped position rather than to the widget itself, so Qt
  // decides by position which widget receives it, as with a real mouse.
  const auto click_at = [&](QWidget& widget, QPoint at) {
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, widget.mapTo(&form, at));
    ui::test::settle();
  };
  QPushButton& plus = form.DBNavigator2.Button(nbInsert);
  const auto new_line = [&](const std::string& artikel) {
    click_at(plus, plus.rect().center());
    click_at(form.DBEdit3, form.DBEdit3.rect().center());
    ui::test::type_text(form.DBEdit3, artikel);
  };
  ui::test::focus(form.DBEdit3);
  ui::test::type_text(form.DBEdit3, "4712");
  ui::test::press_key(form.DBEdit3, Qt::Key_Tab);
  ui::test::type_text(form.DBEdit4, "5");
  // 4714 is entered before 4713 on purpose: a table sorted by article would put them the other way
  // round, and the row checks would notice.
  new_line("4714");
  EXPECT_EQ(form.DBCtrlGrid1.PanelIndex(), 1) << "the new line begins below the first";
  new_line("4713");
  EXPECT_EQ(form.DBCtrlGrid1.PanelIndex(), 2);
  // A click into the first row, the third line still being typed.
  click_at(form.DBCtrlGrid1, QPoint(form.DBEdit4.x() + form.DBEdit4.width() / 2, form.DBEdit4.height() / 2));
  EXPECT_EQ(table().State(), dsBrowse);
  EXPECT_EQ(form.DBCtrlGrid1.PanelIndex(), 0);
  EXPECT_EQ(table().FieldByName("Artikel").AsString(), B);
  std::vector<std::string> typed;
  for (table().First(); !table().Eof(); table().Next())
    typed.push_back(table().FieldByName("Artikel").AsString() + " x " + FloatToStr(table().FieldByName("Anzahl").AsFloat()));
  // The lines come back in the order typed. The 5 was entered by hand; the other two kept the
  // quantity 1 a new line starts with.
  EXPECT_EQ(typed, (std::vector<std::string>{B + " x 5", D + " x 1", C + " x 1"}));
  const std::vector<drawn> printed = layout("Produktion_Plus");
  for (const char* master : {"4712", "4713", "4714"}) EXPECT_NE(find(printed, master), nullptr) << master;
  // The grid's Insert key begins a line at the end as well.
  ui::test::press_key(*QApplication::focusWidget(), Qt::Key_Insert);
  EXPECT_EQ(table().State(), dsInsert);
  EXPECT_EQ(form.DBCtrlGrid1.PanelIndex(), 3);
  EXPECT_TRUE(form.DBEdit3.hasFocus());
}

// Escape takes back the line begun; with no line being edited it closes
// the form, which stores what was entered, as its close box does.
TEST_F(PL, EscapeDropsTheLineBegunAndThenClosesTheForm) {
  purchasing::formulare_registrieren();
  const auto window = CreateForm<TA1>();
  window->Show();
  ui::test::settle();
  const double vouchers = count("L_S");
  bool dropped = false;
  dialogs_.form("PL", [&](TForm& form) {
    auto& pl = dynamic_cast<TPL&>(form);
    // The form here was opened by the stock page, so form_ is null and helpers that use it cannot
    // be called. add_line still works because it writes to the shared line table.
    add_line(A, 2);
    pl.DatensatzHinzufuegen(false);
    ui::test::press_key(pl.DBEdit3, Qt::Key_Escape);
    // After the first Escape the form must still be open, with nothing in edit and the posted line
    // left. The result is kept in a flag and checked once the form has closed.
    dropped = pl.Modal() && table().State() == dsBrowse && table().RecordCount() == 1;
    ui::test::press_key(pl.DBEdit3, Qt::Key_Escape);
  });
  QPushButton* const* schwund = std::find_if(window->Lagerbuttons.begin(), window->Lagerbuttons.end(),
                                             [](const QPushButton* b) { return b->text() == "Schwund"; });
  ASSERT_NE(schwund, window->Lagerbuttons.end());
  (*schwund)->click();
  ui::test::settle();
  dialogs_.verify();
  EXPECT_TRUE(dropped);
  // One more header remains, in contrast to a voucher without lines, which leaves none behind.
  EXPECT_EQ(count("L_S"), vouchers + 1);
}

// The header row of the kinds with an account (and a customer) leaves the
// date its whole width.
TEST_F(PL, TheDateFieldShowsTheWholeDateInEveryKind) {
  for (const int art : {TPL::kProduktionLager, TPL::kSchwund, TPL::kVerbrauch, TPL::kUmwandlung, TPL::kErsatz}) {
    SCOPED_TRACE(art);
    TPL& form = open(art);
    ASSERT_FALSE(form.DBEdit2.text().isEmpty());
    // Compares the width of the text in the field's own font with the space left inside frame and
    // text margins. An empty field would need no width and always pass, hence the assertion
    // before.
    const int text = form.DBEdit2.fontMetrics().horizontalAdvance(form.DBEdit2.text());
    const QRect room = form.DBEdit2.contentsRect().marginsRemoved(form.DBEdit2.textMargins());
    EXPECT_GE(room.width(), text) << form.DBEdit2.text().toStdString();
    close();
  }
}

TEST_F(PL, LabelsAreHandedOverRoundedHalfToEven) {
  session::registriere_modul(mainwindow::kTA32, [] { return std::make_unique<recorded_labels>(); });
  open(TPL::kProduktionLager);
  add_line(A, 2.5);
  add_line(B, 3.5);
  std::vector<std::string> listed;
  dialogs_.form("A32", [&](TForm& form) {
    auto& labels = dynamic_cast<recorded_labels&>(form);
    // The texts are copied inside the handler, while the label form still exists.
    for (int i = 0; i < labels.ListBox1().count(); ++i) listed.push_back(labels.ListBox1().item(i)->text().toStdString());
    form.SetModalResult(mrOk);
  });
  form_->BitBtn3.click();
  ui::test::settle();
  // 2.5 becomes two labels and 3.5 becomes four. Rounding halves up would give three of A.
  EXPECT_EQ(listed, (std::vector<std::string>{A, A, B, B, B, B}));
}

// With the printer dialog (setting 92) the first "Drucken" prints once the
// dialog is confirmed, with its copies, and the form is back at the entry;
// a cancelled dialog prints nothing and leaves the preview. Without the
// dialog the first "Drucken" shows the preview and the second prints the
// copies of "Kopien".
TEST_F(PL, PrintingPrintsWhenThePrinterDialogIsConfirmedAndOtherwiseShowsThePreviewFirst) {
  constexpr int kDruckdialog = 92;
  struct fall {
    const char* name;
    const char* dialog;
    // The presses of "Drucken" and what each answers the printer dialog:
    // copies, or 0 when it is cancelled, or -1 when no dialog is shown.
    std::vector<int> presses;
    int copies;
  };
  const fall faelle[] = {{"dialog confirmed", "TRUE", {2}, 2},
                         {"dialog cancelled, then confirmed", "TRUE", {0, 3}, 3},
                         {"no dialog", "FALSE", {-1, -1}, 2}};
  // The setting is kept for the last line of the test, which puts it back after the cases have
  // changed it.
  const std::string before = c1().geteinstellungstr(kDruckdialog, 0, Date());
  for (const fall& f : faelle) {
    SCOPED_TRACE(f.name);
    document_company::set(c1(), kDruckdialog, f.dialog);
    const fs::path pdf = fs::path(ZR_ARTEFACTS) / "Warenauslieferung.pdf";
    fs::create_directories(pdf.parent_path());
    // A file left from an earlier case is removed, so that its existence means this case has
    // printed.
    fs::remove(pdf);
    report_test::printer_to_pdf(pdf.string(), 150);
    const std::string printer = print::SystemPrinter::instance().printer_name();
    open(TPL::kLagerProduktion);
    add_line(A, 2);
    form_->UpDown1.setValue(2);
    recording_ = nullptr;
    form_->RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      // The preview is drawn through a wrapped canvas as well, but the pointer is kept for the
      // printer alone, so the copies are read from the printed output.
      if (form_->RW.Destination == dPrinter) recording_ = wrapped.get();
      return wrapped;
    });
    for (size_t i = 0; i < f.presses.size(); ++i) {
      const int answer = f.presses[i];
      // For -1 nothing is laid down, since no dialog is expected. In the second case the 0 cancels
      // and leads to the preview, and the 3 then prints three copies although the form's own field
      // says 2.
      if (answer > 0) dialogs_.choose(ui::DialogKind::print, printer, answer);
      if (answer == 0) dialogs_.choose(ui::DialogKind::print, std::nullopt);
      const bool last = i + 1 == f.presses.size();
      form_->BitBtn2.click();
      ui::test::settle();
      dialogs_.verify();
      EXPECT_EQ(form_->vorschaumodus(), !last) << "press " << i + 1;
      EXPECT_EQ(fs::exists(pdf), last) << "press " << i + 1;
    }
    ASSERT_TRUE(fs::exists(pdf));
    ASSERT_NE(recording_, nullptr);
    // The blanks around the number keep a 3 from matching inside a 30.
    EXPECT_NE(recording_->dump().find(" copies " + IntToStr(f.copies) + " "), std::string::npos);
    EXPECT_NE(report_test::run("pdftotext '" + pdf.string() + "' -").find("Warenauslieferung Nr. " + IntToStr(voucher())),
              std::string::npos);
    // The printer object is shared beyond this form, so the copies chosen here would otherwise
    // carry over into the next case.
    print::SystemPrinter::instance().set_copies(1);
    close();
  }
  document_company::set(c1(), kDruckdialog, before);
}

TEST_F(PL, APrintThePrinterRefusesSaysSoAndStaysOnThePreview) {
  // The directory fehlt is not created here, unlike in the other print tests, so the PDF cannot be
  // written and printing has to report it.
  const fs::path refused = fs::path(ZR_ARTEFACTS) / "fehlt" / "beleg.pdf";
  report_test::printer_to_pdf(refused.string(), 150);
  open(TPL::kLagerProduktion);
  add_line(A, 2);
  const std::string printer = print::SystemPrinter::instance().printer_name();
  dialogs_.choose(ui::DialogKind::print, printer, 1);
  dialogs_.answer("Der Beleg wurde nicht gedruckt: Die PDF-Datei \"" + refused.string() +
                      "\" kann nicht geschrieben werden.",
                  mrOk);
  form_->BitBtn2.click();
  ui::test::settle();
  dialogs_.verify();
  EXPECT_TRUE(form_->vorschaumodus());
}

TEST_F(PL, AReplacementDeliveryWithoutCustomerDoesNotPrint) {
  open(TPL::kErsatz);
  add_line(A, 1);
  // The customer field is emptied before printing. The form must then stay at the entry and not
  // even show the preview.
  form_->DBEdit15.clear();
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_FALSE(form_->vorschaumodus());
}

TEST_F(PL, TheStockPageOpensTheVoucherFormInTheKindOfEachButton) {
  purchasing::formulare_registrieren();
  const auto window = CreateForm<TA1>();
  window->Show();
  ui::test::settle();
  std::vector<std::pair<int, std::string>> opened;
  for (QPushButton* button : window->Lagerbuttons) {
    // Notes the kind and caption of each form opened and cancels it, so that click returns and the
    // next button can be tried. The final comparison also fixes the order of the buttons.
    dialogs_.form("PL", [&](TForm& form) {
      if (auto* pl = dynamic_cast<TPL*>(&form)) opened.emplace_back(pl->art(), pl->Caption());
      form.SetModalResult(mrCancel);
    });
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ui::test::settle();
  }
  EXPECT_EQ(opened, (std::vector<std::pair<int, std::string>>{{1, "Produktion -> Lager"},
                                                              {5, "Umwandlung"},
                                                              {4, "Innerbetrieblicher Verbrauch"},
                                                              {2, "Lager -> Produktion"},
                                                              {3, "Schwund"},
                                                              {8, "Ersatzlieferung"}}));
}

TEST_F(PL, EighteenLinesFillPageOneAndThirtyTwoEachFurtherPage) {
  open(TPL::kLagerProduktion);
  std::map<std::string, int> keys;
  for (int i = 0; i < kViele; ++i) {
    const std::string artikel = IntToStr(kErsterViele + i) + "*0000*0000";
    add_line(artikel, 1);
    // The printed form of the key serves to recognise the article lines among the drawn texts;
    // headings and notes are not counted.
    keys[c1().printart(artikel)] = i;
  }
  const std::vector<drawn> all = layout("Warenauslieferung-Seiten");
  std::map<int, int> per_page;
  for (const drawn& d : all)
    if (keys.count(d.text) != 0) ++per_page[d.page];
  EXPECT_EQ(per_page, (std::map<int, int>{{1, 18}, {2, 32}, {3, 1}}));
  const drawn* note = find(all, "Fortsetzung auf Seite 2...");
  ASSERT_NE(note, nullptr);
  // The note stands 28.5 cm down page 1 and the heading 2.4 cm down page 2, each with a tolerance
  // of 0.1 cm.
  EXPECT_NEAR(note->y, 1 + 27.5, 0.1);
  const drawn* head = find(all, "Seite 2 zur Warenauslieferung Nr. " + IntToStr(voucher()), 2);
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->y, 1 + 1.4, 0.1);
}

TEST_F(PL, AConversionPrintsBothSidesWithEqualTotals) {
  open(TPL::kUmwandlung);
  add_line(C, 1, 100);
  add_line(A, 2, 30, true);
  add_line(B, 4, 5, true);
  // The save sets B's price from 5 to 10, which makes the produced side 2 x 30 + 4 x 10 = 100.
  // With the price as entered it would be 80 and differ from the consumed 100.
  form_->speichern();
  const std::vector<drawn> all = layout("Umwandlungsmeldung");
  const drawn* ausgang = find(all, "(Ausgang)");
  const drawn* eingang = find(all, "(Eingang)");
  ASSERT_NE(ausgang, nullptr);
  ASSERT_NE(eingang, nullptr);
  EXPECT_LT(ausgang->y, eingang->y);
  // The totals stand at the right of their "Gesamt" line.
  std::vector<std::string> totals;
  for (const drawn& g : all) {
    // Compared in full, so that the column heading Gesamtwert is not taken for a total line. The
    // amount is then the text at the same height, within 0.05 cm, and more than 5 cm to the right.
    if (g.text != "Gesamt") continue;
    const drawn* value = nullptr;
    for (const drawn& d : all)
      if (d.page == g.page && std::abs(d.y - g.y) < 0.05 && d.x > g.x + 5) value = &d;
    ASSERT_NE(value, nullptr);
    totals.push_back(value->text);
  }
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0], totals[1]);
  EXPECT_EQ(totals[0], formfloat(100, Date()));
}

TEST_F(PL, AReplacementDeliveryPrintsFiveColumnsAndNoTotal) {
  open(TPL::kErsatz);
  add_line(A, 1);
  const std::vector<drawn> all = layout("Ersatzlieferung");
  for (const char* head : {"Pos", "Artikelnummer", "Anz.", "Einh.", "Bezeichnung"})
    EXPECT_NE(find(all, head), nullptr) << head;
  for (const char* absent : {"Einzelwert", "Gesamtwert", "Gesamt"}) EXPECT_EQ(find(all, absent), nullptr) << absent;
  EXPECT_NE(find(all, "Ersatzlieferung Nr. " + IntToStr(voucher())), nullptr);
}

TEST_F(PL, SerialNumbersCollectTheVouchersThatMovedAUnit) {
  mainwindow::seriennummern_belege kauf, verkauf, produktion;
  kauf.ek = 701;
  verkauf.vk = 702;
  produktion.pl = 703;
  // The same number is entered in two separate forms with different vouchers. The second entry has
  // to add its voucher to the existing row, not create another one.
  serials(A, kauf, {"SN-1"});
  serials(A, verkauf, {"SN-1"});
  int rows = 0;
  EXPECT_EQ(serial(A, "SN-1", &rows), "701/0/0/702/0/0/0/0/0");
  EXPECT_EQ(rows, 1);
  // The number is entered twice in one form and still gives a single row.
  serials(A, produktion, {"SN-2", "SN-2"});
  EXPECT_EQ(serial(A, "SN-2", &rows), "0/703/0/0/0/0/0/0/0");
  EXPECT_EQ(rows, 1);
  // Only viewing: nothing is written.
  serials(A, {}, {"SN-3"});
  EXPECT_EQ(serial(A, "SN-3"), "-");
  // A quote in the key is part of the key.
  serials(kMitHochkomma, verkauf, {"Q-1"});
  EXPECT_EQ(serial(kMitHochkomma, "Q-1", &rows), "0/0/0/702/0/0/0/0/0");
  EXPECT_EQ(rows, 1);
  // The serial number table is shared with the form, so the form's restriction to one article must
  // be gone once it has been hidden.
  EXPECT_FALSE(module_->NRN.Filtered());
}

TEST_F(PL, ASerialNumberLongerThanItsFieldIsRefusedAndNothingStored) {
  mainwindow::seriennummern_belege kauf;
  kauf.ek = 711;
  const std::string lang = "SN-123456789012345678";  // 21 characters
  // The steps are written out instead of calling serials, because that helper expects the field to
  // be empty after Return, while a refused number stays in it.
  const auto form = CreateForm<TA41>();
  form->setze(A, kauf);
  form->Show();
  ui::test::settle();
  dialogs_.answer("Die Seriennummer ist zu lang: Sie darf höchstens 20 Zeichen haben.", mrOk);
  ui::test::type_text(form->Edit2, lang);
  ui::test::press_key(form->Edit2, Qt::Key_Return);
  ui::test::settle();
  EXPECT_EQ(form->Edit2.text().toStdString(), lang) << "kept for correcting";
  form->Hide();
  ui::test::settle();
  EXPECT_EQ(serial(A, lang), "-");
  // The first twenty characters are looked up too, which shows that the long number was not cut to
  // fit and stored that way.
  EXPECT_EQ(serial(A, lang.substr(0, 20)), "-");
  // Twenty are taken whole.
  serials(A, kauf, {lang.substr(0, 20)});
  EXPECT_EQ(serial(A, lang.substr(0, 20)), "711/0/0/0/0/0/0/0/0");
}

TEST_F(PL, TheSerialNumberFormShowsOnlyItsArticleAndClosesWithoutOne) {
  mainwindow::seriennummern_belege kauf;
  kauf.ek = 711;
  // Numbers of another article are stored first; without them the check that the form shows one
  // article would prove nothing.
  serials(B, kauf, {"B-1", "B-2"});
  serials(kMitHochkomma, kauf, {"Q-2"});
  const auto form = CreateForm<TA41>();
  form->setze(kMitHochkomma, {});
  form->Show();
  ui::test::settle();
  std::set<std::string> shown;
  for (module_->NRN.First(); !module_->NRN.Eof(); module_->NRN.Next())
    shown.insert(module_->NRN.FieldByName("Artikel").AsString());
  EXPECT_EQ(shown, std::set<std::string>{kMitHochkomma});
  form->Hide();
  ui::test::settle();
  const auto empty = CreateForm<TA41>();
  // A blank stands for no article here. The handler below sets no result itself, so the mrOk it
  // sees must come from the form, which closes on its own.
  empty->setze(" ", kauf);
  dialogs_.form("A41", [&](TForm& f) { EXPECT_EQ(f.ModalResult(), mrOk); });
  empty->ShowModal();
  EXPECT_EQ(empty->ModalResult(), mrOk);
}

TEST_F(PL, TheVoucherFormsSerialButtonsOpenTheSerialNumberFormWithTheirLine) {
  purchasing::formulare_registrieren();
  open(TPL::kUmwandlung);
  add_line(C, 1, 100);
  add_line(B, 1, 0, true);
  std::vector<std::string> seen;
  // Notes the article and voucher numbers the form was given, then closes it. It is laid down
  // again for the second button, since each opening needs its own handler.
  const auto record = [&](TForm& f) {
    auto* form = dynamic_cast<TA41*>(&f);
    ASSERT_NE(form, nullptr);
    seen.push_back(form->artikel + " um=" + IntToStr(form->um) + " pl=" + IntToStr(form->pl) +
                   " ls=" + IntToStr(form->ls));
    f.SetModalResult(mrOk);
  };
  dialogs_.form("A41", record);
  form_->BitBtn4.click();
  ui::test::settle();
  dialogs_.form("A41", record);
  form_->BitBtn5.click();
  ui::test::settle();
  const std::string nr = IntToStr(voucher());
  // The first button passes the consumed line with C and the second the produced line with B. Both
  // carry the voucher's number in um and leave pl and ls at 0.
  EXPECT_EQ(seen, (std::vector<std::string>{C + " um=" + nr + " pl=0 ls=0", B + " um=" + nr + " pl=0 ls=0"}));
}

}  // namespace
}  // namespace purchasing_test
