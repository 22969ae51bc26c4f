// The stock-taking: the sheet built from the stock records, counts found by
// barcode or typed article number, storing and deleting stock-takings, the
// navigator's insert, and the counting list's pages and barcodes.

#include <QApplication>
#include <QDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "app/mainwindow/Formulare.h"
#include "app/purchasing/A25DataModule_.h"
#include "app/purchasing/A25_.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/rtl/Strings.h"

namespace purchasing_test {
namespace {

const std::string A = document_company::kArtikelA;
const std::string kOhneWert = "5000*0000*0000";   // value 0, mean purchase price 7.5
const std::string kLeer = "5001*0000*0000";       // nothing in stock
const std::string kNichtLager = "5002*0000*0000"; // not kept in stock
const std::string kEan = "5003*0000*0000";        // EAN-13 barcode
const std::string kCode39 = "5004*0000*0000";     // Code 39 barcode
const std::string kVariante = "4711*0002*0003";   // no barcode: Code 128 of the key
constexpr const char* kEanText = "4006381333931";
constexpr const char* kCode39Text = "ZR-45";
// The fillers alone are sixteen articles, one more than a page of the counting list holds, so the
// list reaches a second page without relying on the articles of the base company.
constexpr int kFuellartikel = 16;

// Adds a stock record and, if a column is named, sets that one column as well; without a name the
// value is ignored.
void stock_article(TC1& c1, const std::string& artikel, double bestand, const char* field = nullptr, double value = 0) {
  rules::testing::add_stock(c1, artikel, bestand);
  if (field != nullptr) rules::testing::set_stock(c1, artikel, field, value);
}

// The stock record must exist already. A failed ASSERT leaves just this helper and not the seeding
// that called it, but it does keep Edit() from changing whatever other row the table stands on.
void barcode(TC1& c1, const std::string& artikel, const std::string& text, int art) {
  ASSERT_TRUE(c1.AEI.Locate("Artikelnummer", TVariant(artikel), {}));
  c1.AEI.Edit();
  c1.AEI.FieldByName("Barcode").SetAsString(text);
  c1.AEI.FieldByName("BarcodeArt").SetAsInteger(art);
  c1.AEI.Post();
}

// Each test opens the form on a company with one article per case: with a value, with a mean price
// alone, with no stock, not kept in stock, and with each kind of barcode. Results are read from
// the sheet and, by SQL, from the stored tables.
class A25 : public purchasing_fixture<A25> {
 public:
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    // The stored value 2.5 must appear in the sheet as EWert, while the next article has a mean
    // price and no value and so tests the fallback.
    rules::testing::set_stock(c1, A, "Wert", 2.5);
    stock_article(c1, kOhneWert, 3, "EKMittel", 7.5);
    stock_article(c1, kLeer, 0);
    stock_article(c1, kNichtLager, 5);
    // The row is located again because Edit() changes the row the table stands on, and a stock
    // record of another article must not lose its mark.
    ASSERT_TRUE(c1.AEI.Locate("Artikelnummer", TVariant(kNichtLager), {}));
    c1.AEI.Edit();
    c1.AEI.FieldByName("Lagerartikel").SetAsBoolean(false);
    c1.AEI.Post();
    stock_article(c1, kEan, 2);
    barcode(c1, kEan, kEanText, 0);
    stock_article(c1, kCode39, 2);
    barcode(c1, kCode39, kCode39Text, 4);
    stock_article(c1, kVariante, 4);
    // Gives the keys 6000*0000*0000 to 6015*0000*0000 with stocks 1 to 16. All are above zero, so
    // each filler also gets a line when the sheet is stored.
    for (int i = 0; i < kFuellartikel; ++i) stock_article(c1, std::to_string(6000 + i) + "*0000*0000", 1 + i);
    document_company::set(c1, 92, "FALSE");
  }

 protected:
  // The form goes before the module because its grid is bound to a data source inside the module.
  // The short-article switch is set back here, so it is also undone when a failed ASSERT ends a
  // test early.
  void TearDown() override {
    form_.reset();
    data_.reset();
    c1().kurzartikel = false;
    purchasing_fixture<A25>::TearDown();
  }
  // The module has to exist before the form, whose grid shows the module's table. A test that
  // opens twice must first reset the form and then the module, otherwise the old form would still
  // be bound to a module being replaced.
  TA25& open() {
    data_ = std::make_unique<TA25DataModule>();
    form_ = CreateForm<TA25>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Usable only after open(), since the table belongs to the module created there.
  TVDRTable& sheet() { return data_->TMP_DINV; }
  // Compares the full key of the current row and leaves the cursor where it is, so it can check
  // where a search has ended.
  bool on_row(const std::string& artikel) { return sheet().FieldByName("Artikel").AsString() == artikel; }
  // Stock-taking articles: the stock records kept in stock.
  int stock_articles() { return static_cast<int>(number("SELECT COUNT(*) FROM aei WHERE (lagerartikel=true)")); }
  int last_run() { return static_cast<int>(number("SELECT MAX(nr) FROM dinv_st")); }
  // The recorded counting list printed to the printer.
  std::string printed_list() {
    // The form's printing creates the canvas, so the test can't hold it beforehand. The wrapper
    // puts a recording canvas around the real one and remembers its address, while ownership
    // passes back to the caller of the wrapper; the pointer is only borrowed.
    print::RecordingCanvas* recording = nullptr;
    form_->RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording = wrapped.get();
      return wrapped;
    });
    form_->BitBtn1.click();
    ui::test::settle();
    // If nothing was printed the wrapper was never called, and the empty text makes the comparison
    // of the pages fail instead of crashing the test.
    return recording == nullptr ? std::string() : recording->dump();
  }

  // The module is declared before the form, so the form is also destroyed first when the fixture
  // goes.
  std::unique_ptr<TA25DataModule> data_;
  std::unique_ptr<TA25> form_;
};

// EWert is the article's value if it has one (2.5), else the mean purchase price (7.5), else 0.
// The counted stock starts equal to the expected stock, so a row nobody touches stores its old
// stock again.
TEST_F(A25, TheSheetHoldsTheStockArticlesWithTheirValueOrMeanPrice) {
  open();
  EXPECT_EQ(sheet().RecordCount(), stock_articles());
  const struct {
    const std::string& artikel;
    double ewert, bestand;
  } cases[] = {{A, 2.5, document_company::kBestand}, {kOhneWert, 7.5, 3}, {kLeer, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.artikel);
    ASSERT_TRUE(sheet().Locate("Artikel", TVariant(c.artikel), {}));
    EXPECT_DOUBLE_EQ(sheet().FieldByName("EWert").AsFloat(), c.ewert);
    EXPECT_DOUBLE_EQ(sheet().FieldByName("SollBestand").AsFloat(), c.bestand);
    EXPECT_DOUBLE_EQ(sheet().FieldByName("IstBestand").AsFloat(), c.bestand);
  }
  EXPECT_FALSE(sheet().Locate("Artikel", TVariant(kNichtLager), {}));
  // The loop ended on another article and the search before this one found nothing, so the row has
  // to be located again before its name is read.
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(A), {}));
  EXPECT_EQ(Trim(sheet().FieldByName("Bez").AsString()), "Artikel 4711");
}

// Blanks and hyphens separate the parts of an article number, and each part is filled up to four
// digits: "4711 2 3" becomes 4711*0002*0003 and "5000" becomes 5000*0000*0000. A slash does not
// separate. "zr-45" has a hyphen too, yet it must find the barcode ZR-45, whatever the case of its
// letters.
TEST_F(A25, AScanOrTypedNumberFindsItsRowAndTheRestStaysInTheField) {
  TA25& form = open();
  const struct {
    const char* input;
    std::string row;  // empty: not found
  } cases[] = {{"4711 2 3", kVariante}, {"4711-2-3", kVariante}, {kEanText, kEan},   {"zr-45", kCode39},
               {"5000", kOhneWert},      {"4711/3", ""},           {"9999", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Each case starts from the first row, so the row found by the case before can't pass for a
    // result of this one.
    sheet().First();
    const std::string first = sheet().FieldByName("Artikel").AsString();
    form.Edit1.setText(c.input);
    // The exit handler is called directly; the search is tested here without moving the focus.
    form.Edit1Exit();
    // A number that isn't found must change nothing: the text stays in the field and the sheet
    // stays on its row.
    if (c.row.empty()) {
      EXPECT_EQ(form.Edit1.text().toStdString(), c.input);
      EXPECT_TRUE(on_row(first));
      continue;
    }
    EXPECT_TRUE(on_row(c.row));
    EXPECT_TRUE(form.Edit1.text().isEmpty());
    // The cursor has to be in the count's column, so that the next key typed goes into the count.
    // The check for null comes first because the following line dereferences the field.
    ASSERT_NE(form.DBGrid1.SelectedField(), nullptr);
    EXPECT_EQ(form.DBGrid1.SelectedField()->FieldName(), "IstBestand");
  }
}

// Scan, count, Tab, as a person types them: the count typed into its cell
// is kept and the scanner's field has the focus for the next article.
TEST_F(A25, ACountTypedIntoItsCellAndTabLeaveTheFocusInTheScannersField) {
  TA25& form = open();
  ui::test::focus(form.Edit1);
  QTest::keyClicks(&form.Edit1, "5000");
  // Return does the search and hands the focus to the grid, which the next two checks make sure of
  // before more keys are sent.
  ui::test::press_key(form.Edit1, Qt::Key_Return);
  ASSERT_TRUE(on_row(kOhneWert));
  ASSERT_EQ(QApplication::focusWidget(), &form.DBGrid1.View());
  // The first digit opens the count's editor.
  QTest::keyClick(&form.DBGrid1.View(), Qt::Key_7);
  // The editor is known only as the widget that now has the focus. If that is still the grid's
  // view, no editor was opened and the following keys would go to the wrong place.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, &form.DBGrid1.View());
  // The 7 that opened the editor must be in it already, so this 1 makes 71. A result of 1 would
  // mean that the first digit was lost.
  QTest::keyClicks(editor, "1");
  ui::test::press_key(*editor, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &form.Edit1);
  // Tab must also have posted the row; a sheet left in edit state would hold a count that isn't
  // saved yet.
  EXPECT_EQ(sheet().State(), dsBrowse);
  ASSERT_TRUE(on_row(kOhneWert));
  EXPECT_DOUBLE_EQ(sheet().FieldByName("IstBestand").AsFloat(), 71);
}

TEST_F(A25, StoringKeepsUntouchedStocksAndLinesOnlyForStockAboveNothing) {
  TA25& form = open();
  // Read before the click, because the number of the new stock-taking is derived from it.
  const int before = last_run();
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kVariante), {}));
  sheet().Edit();
  sheet().FieldByName("IstBestand").SetAsFloat(9);
  sheet().Post();
  // This article's row is not touched in the sheet, so storing must leave its stock exactly as it
  // is.
  const double lang = stock(document_company::kArtikelLang, "Bestand");
  form.BitBtn3.click();
  ui::test::settle();
  // Numbers run on from the highest one. The clamp makes the first stock-taking number 1 even if
  // the query gives a negative value for an empty table.
  const int nr = std::max(before, 0) + 1;
  EXPECT_EQ(last_run(), nr);
  EXPECT_FALSE(form.counting_shown());
  EXPECT_EQ(module_->DINV_ST.FieldByName("Nr").AsInteger(), nr);
  EXPECT_DOUBLE_EQ(stock(kVariante, "Bestand"), 9);
  EXPECT_DOUBLE_EQ(stock(document_company::kArtikelLang, "Bestand"), lang);
  // The row was not edited, but storing writes the sheet's unit value back to the article: its
  // value was 0, the sheet offered the mean price 7.5, and that is now its value.
  EXPECT_DOUBLE_EQ(stock(kOhneWert, "Wert"), 7.5);
  // Left open at the end so that further conditions can be appended.
  const std::string lines = "SELECT COUNT(*) FROM dinv WHERE nr=" + std::to_string(nr);
  // Counted after storing, so the stock table already holds the counted quantities. An article
  // counted at 0 gets no line, as the next check shows for one of them.
  EXPECT_EQ(number(lines), number("SELECT COUNT(*) FROM aei WHERE (lagerartikel=true) AND (bestand>0)"));
  EXPECT_EQ(number(lines + " AND artikel='" + kLeer + "'"), 0);
  // The total in the head record must equal the sum over its own lines of unit value times counted
  // stock.
  EXPECT_DOUBLE_EQ(number("SELECT gwert FROM dinv_st WHERE nr=" + std::to_string(nr)),
                   number("SELECT SUM(ewert*bestand) FROM dinv WHERE nr=" + std::to_string(nr)));
}

// An article never bought, counted at 2 with "Wert / Einheit" 4,50: the
// count and the unit value become the article's stock and value, the
// stock-taking holds 9,00 for it, and the mean purchase price stays what
// the purchases made it (nothing); the next counting offers the value.
TEST_F(A25, ACountedValueBecomesTheArticlesValueAndLeavesItsMeanPurchasePrice) {
  TA25& form = open();
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kLeer), {}));
  ASSERT_DOUBLE_EQ(sheet().FieldByName("EWert").AsFloat(), 0);
  sheet().Edit();
  // SetText takes the value the way a user types it, with a decimal comma, so the conversion of
  // the text is tested as well.
  sheet().FieldByName("EWert").SetText("4,50");
  sheet().FieldByName("IstBestand").SetAsFloat(2);
  sheet().Post();
  form.BitBtn3.click();
  ui::test::settle();
  const int nr = last_run();
  EXPECT_DOUBLE_EQ(stock(kLeer, "Bestand"), 2);
  EXPECT_EQ(euro(stock(kLeer, "Wert")), 4.5);
  EXPECT_DOUBLE_EQ(stock(kLeer, "EKMittel"), 0);
  EXPECT_EQ(euro(number("SELECT ewert*bestand FROM dinv WHERE nr=" + std::to_string(nr) + " AND artikel='" + kLeer + "'")),
            9);
  // Insert builds a new sheet from the stock records. The value just stored is now offered,
  // although the mean price of this article is still 0.
  form.DBNavigator1.BtnClick(nbInsert);
  ui::test::settle();
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kLeer), {}));
  EXPECT_EQ(euro(sheet().FieldByName("EWert").AsFloat()), 4.5);
}

TEST_F(A25, ABookedStockTakingIsNotDeletedAnUnbookedOneGoesWithItsLines) {
  TA25& form = open();
  // Two clicks store two stock-takings with consecutive numbers, so the first of them is
  // last_run() - 1. The click on BitBtn2 then leaves the counting, because the navigator's delete
  // is meant for the stored ones.
  form.BitBtn3.click();
  form.BitBtn3.click();
  ui::test::settle();
  form.BitBtn2.click();
  ui::test::settle();
  ASSERT_FALSE(form.counting_shown());
  const int booked = last_run() - 1, open_run = last_run();
  // c1() and the module have separate datasets on the same table. This one is refreshed to see the
  // new records, and the module's is refreshed after the change so that the form sees the booking.
  c1().DINV_ST.Refresh();
  ASSERT_TRUE(c1().DINV_ST.Locate("Nr", TVariant(booked), {}));
  c1().DINV_ST.Edit();
  // With a number in PN the form treats the stock-taking as booked and refuses to delete it.
  c1().DINV_ST.FieldByName("PN").SetAsInteger(3);
  c1().DINV_ST.Post();
  module_->DINV_ST.Refresh();
  ASSERT_TRUE(module_->DINV_ST.Locate("Nr", TVariant(booked), {}));
  // The answer has to be queued before the click, because the message appears while BtnClick() is
  // running; done() then proves that it was shown.
  dialogs_.answer("Inventarliste wurde bereits gebucht!", mrOk);
  form.DBNavigator1.BtnClick(nbDelete);
  ui::test::settle();
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(number("SELECT COUNT(*) FROM dinv_st WHERE nr=" + std::to_string(booked)), 1);
  EXPECT_GT(number("SELECT COUNT(*) FROM dinv WHERE nr=" + std::to_string(booked)), 0);

  // The second one has no PN, so it is deleted without the refusal. Its lines must go with it, or
  // they would remain under a number without a head record.
  ASSERT_TRUE(module_->DINV_ST.Locate("Nr", TVariant(open_run), {}));
  form.DBNavigator1.BtnClick(nbDelete);
  ui::test::settle();
  EXPECT_EQ(number("SELECT COUNT(*) FROM dinv_st WHERE nr=" + std::to_string(open_run)), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM dinv WHERE nr=" + std::to_string(open_run)), 0);
}

TEST_F(A25, InsertStartsAFreshCountingFromTheStockAsItIsNow) {
  TA25& form = open();
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kOhneWert), {}));
  sheet().Edit();
  sheet().FieldByName("IstBestand").SetAsFloat(11);
  sheet().Post();
  form.BitBtn3.click();
  ui::test::settle();
  // Taken after storing and before the insert, so that an insert which adds a record would show as
  // a difference of one.
  const int runs = static_cast<int>(number("SELECT COUNT(*) FROM dinv_st"));
  // The sheet is changed but not stored: the fresh one must not keep it.
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kOhneWert), {}));
  sheet().Edit();
  sheet().FieldByName("IstBestand").SetAsFloat(99);
  sheet().Post();
  // The navigator's insert is redirected: it shows the counting again and must neither add a
  // record nor leave the table in insert state.
  form.DBNavigator1.BtnClick(nbInsert);
  ui::test::settle();
  EXPECT_TRUE(form.counting_shown());
  EXPECT_EQ(number("SELECT COUNT(*) FROM dinv_st"), runs);
  EXPECT_NE(module_->DINV_ST.State(), dsInsert);
  ASSERT_TRUE(sheet().Locate("Artikel", TVariant(kOhneWert), {}));
  // Both columns show 11, the stock stored above; the 99 was posted to the sheet alone and is
  // gone.
  EXPECT_DOUBLE_EQ(sheet().FieldByName("SollBestand").AsFloat(), 11);
  EXPECT_DOUBLE_EQ(sheet().FieldByName("IstBestand").AsFloat(), 11);
}

TEST_F(A25, CancellingWithoutStoredStockTakingClosesTheForm) {
  TA25& form = open();
  // Read before the click because it decides the outcome: with no stored stock-taking there is
  // nothing to go back to and the form closes, otherwise it shows the last one.
  const bool none = module_->DINV_ST.IsEmpty();
  form.BitBtn2.click();
  ui::test::settle();
  if (none) {
    EXPECT_EQ(form.ModalResult(), mrCancel);
  } else {
    EXPECT_FALSE(form.counting_shown());
    EXPECT_EQ(module_->DINV_ST.FieldByName("Nr").AsInteger(), last_run());
  }
}

// Article keys of the counting list per page.
std::map<int, int> rows_per_page(const std::string& dump, const std::set<std::string>& keys) {
  // Counts the lines of the dump that draw an article key. Such a line has one character and the
  // page number at its start, the word text inside, and the drawn string in quotes at its end.
  std::map<int, int> rows;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" text ") == std::string::npos) continue;
    const size_t open = line.rfind(" \"");
    // Cuts the string out of its quotes: with the blank at 10 and a line of 15 characters, it
    // starts at 12 and is 15 - 10 - 3 = 2 long. Only an exact key counts, so headings and article
    // names are passed over.
    if (open == std::string::npos || !keys.count(line.substr(open + 2, line.size() - open - 3))) continue;
    // The conversion skips the first character and stops at the first one that is not a digit,
    // which leaves the page number.
    ++rows[std::stoi(line.substr(1))];
  }
  return rows;
}

TEST_F(A25, TheCountingListHasFifteenRowsAPageAndThePreviewTheFirstPageOnly) {
  TA25& form = open();
  std::set<std::string> keys;
  for (sheet().First(); !sheet().Eof(); sheet().Next()) keys.insert(sheet().FieldByName("Artikel").AsString());
  const int n = static_cast<int>(keys.size());
  // Without a sixteenth row there would be no second page, and the preview's limit to the first
  // page could not be told from a complete list.
  ASSERT_GT(n, 15);
  report_test::printer_to_pdf(path("liste.pdf"), 300);
  const std::map<int, int> printed = rows_per_page(printed_list(), keys);
  std::map<int, int> expected;
  // Rows 0 to 14 fall on page 1 and 15 to 29 on page 2, so 20 articles would give 15 and 5.
  for (int i = 0; i < n; ++i) ++expected[i / 15 + 1];
  EXPECT_EQ(printed, expected);
  EXPECT_FALSE(form.preview_shown());

  print::RecordingCanvas* preview = nullptr;
  // Replaces the wrapper set by printed_list(), whose captured variable ended with that call.
  form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
    auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
    preview = wrapped.get();
    return wrapped;
  });
  form.RW.Destination = dPreview;
  form.printinvliste();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(rows_per_page(preview->dump(), keys), (std::map<int, int>{{1, 15}}));
}

// The barcodes zbarimg reads on the pages of a PDF.
std::set<std::string> decoded(const std::string& pdf, const std::string& stem) {
  // Writes one picture per page, named after the stem. The star stands outside the quotes so that
  // the shell expands it, and each run needs a stem of its own, or pictures of an earlier list
  // would be read too.
  report_test::run("pdftoppm -r 300 -png '" + pdf + "' '" + stem + "'");
  std::set<std::string> found;
  std::istringstream in(report_test::run("zbarimg -q '" + stem + "'-*.png"));
  for (std::string line; std::getline(in, line);) found.insert(line);
  return found;
}

// What zbarimg reads inside the barcode cell of row (from 0) of the first
// page: a Code 39 needs more quiet zone than the five modules to the ruling.
std::set<std::string> decoded_cell(const std::string& pdf, const std::string& stem, int row) {
  // Dots per centimetre at the 300 dpi given to pdftoppm, about 118.1; the two must change
  // together. px() drops the fraction, so 4.7 cm are 555 dots.
  constexpr double kDpcm = 300 / 2.54;
  auto px = [&](double cm) { return std::to_string(static_cast<int>(cm * kDpcm)); };
  // The cell starts 1.85 cm from the left and 4.2 cm from the top, and each row is 1 cm high: row
  // 2 starts at 6.2 cm, dot 732. The cut-out is kept small enough to leave the ruling outside.
  report_test::run("pdftoppm -r 300 -png -f 1 -l 1 -x " + px(1.8 + 0.05) + " -y " + px(1.5 + 2.7 + row) + " -W " +
                   px(4.7) + " -H " + px(0.95) + " '" + pdf + "' '" + stem + "'");
  std::set<std::string> found;
  // The file name has no leading zeros as long as the list has fewer than ten pages.
  std::istringstream in(report_test::run("zbarimg -q '" + stem + "'-1.png"));
  for (std::string line; std::getline(in, line);) found.insert(line);
  return found;
}

TEST_F(A25, TheCountingListsBarcodesDecodeToTheirMappedTexts) {
  if (std::system("command -v zbarimg >/dev/null && command -v pdftoppm >/dev/null") != 0)
    GTEST_SKIP() << "zbarimg or pdftoppm is not installed";
  QDir().mkpath(ZR_ARTEFACTS);
  // Code 128 holds the key without its stars, 471100020003, or just the first part, 4711, when
  // short article numbers are on. The absent texts prove that the other form isn't printed as
  // well; a stored EAN-13 stays the same in both.
  const struct {
    bool kurz;
    const char* file;
    std::vector<std::string> present, absent;
  } cases[] = {{false,
                "zaehlliste",
                {"EAN-13:4006381333931", std::string("CODE-39:") + kCode39Text, "CODE-128:471100020003",
                 "CODE-128:500000000000"},
                {"CODE-128:4711"}},
               {true, "zaehlliste_kurz", {"CODE-128:4711", "CODE-128:5000", "EAN-13:4006381333931"}, {"CODE-128:471100020003"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Set before open(), so the form is created with the switch already in place.
    c1().kurzartikel = c.kurz;
    open();
    const std::string pdf = std::string(ZR_ARTEFACTS) + "/" + c.file + ".pdf";
    report_test::printer_to_pdf(pdf, 300);
    form_->BitBtn1.click();
    ui::test::settle();
    std::set<std::string> found = decoded(pdf, path(c.file));
    int row = 0;
    // Counts the rows ahead of the Code 39 article to find its cell in the list. The cell is cut
    // from the first page, hence the limit of 15; if the article were missing, the count would run
    // to the end and fail there too.
    for (sheet().First(); !sheet().Eof() && !on_row(kCode39); sheet().Next()) ++row;
    ASSERT_LT(row, 15);
    found.merge(decoded_cell(pdf, path(std::string(c.file) + "_zelle"), row));
    for (const std::string& text : c.present) EXPECT_TRUE(found.count(text)) << text;
    for (const std::string& text : c.absent) EXPECT_FALSE(found.count(text)) << text;
    // Form first, then module, so that the next round can open both anew.
    form_.reset();
    data_.reset();
  }
}

TEST_F(A25, TheMainWindowReachesTheFormAndItsDataModuleByClassName) {
  // The class names have to be registered before a module or a form can be created by name.
  purchasing::formulare_registrieren();
  std::unique_ptr<session::sitzungsmodul> daten = session::erzeuge_modul(mainwindow::kTA25DataModule);
  ASSERT_NE(dynamic_cast<TA25DataModule*>(daten.get()), nullptr);
  // Creating the module also sets the global pointer through which the form finds its data;
  // destroying it must clear the pointer again, as the last check shows.
  EXPECT_EQ(A25DataModule, daten.get());
  std::unique_ptr<mainwindow::formular> form = mainwindow::erzeuge_formular(mainwindow::kTA25);
  ASSERT_NE(dynamic_cast<TA25*>(form.get()), nullptr);
  EXPECT_EQ(static_cast<TA25&>(form->fenster()).DBGrid1.DataSource(), &A25DataModule->TMP_DINVsource);
  form.reset();
  daten.reset();
  EXPECT_EQ(A25DataModule, nullptr);
}

}  // namespace
}  // namespace purchasing_test
