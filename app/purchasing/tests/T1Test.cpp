// The goods receipt: what a receipt and its change book into stock, the
// supplier's article record and the tracking; the receipts that are
// refused or rolled back without a trace; the labels; and the printed
// confirmation with its page change, numbering, font and title.

#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <map>

#include "app/data/D1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/purchasing/S1_.h"
#include "app/purchasing/T1_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/MailSink.h"
#include "app/report/testing/TableDump.h"
#include "platform/print/RecordingCanvas.h"
#include "app/rules/Tracking.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

constexpr int kAendern = 201;     // 5 of A received, then lowered to 3
constexpr int kNull = 202;        // 4 of A received, then taken back to 0
constexpr int kRetoure = 203;     // goods a customer sends back
constexpr int kVoll = 204;        // the tracking of receipts is nearly full
constexpr int kAbbruch = 205;     // the printer dialog is cancelled
constexpr int kFehler = 206;      // the stock booking fails
constexpr int kEtiketten = 207;   // 2,5 and 3,5 pieces
constexpr int kLang = 208;        // thirty lines
constexpr int kLuecke = 209;      // the second of three lines is taken to 0
constexpr int kBreit = 210;       // a long description
constexpr int kMail = 211;        // confirmed by mail
// The page margin in centimetres. Expected positions are written as this margin plus a distance
// inside it, since pdf_words measures from the edge of the sheet.
constexpr double kRand = 1;
constexpr double kToleranz = 0.05;
const std::string A = document_company::kArtikelA;
const std::string B = document_company::kArtikelB;

// The article-label form of a later folder as a test stands in for it:
// it keeps the fields and the list it was handed.
class recorded_labels : public TForm, public mainwindow::artikeletiketten_formular {
 public:
  // The list is both a member and a child widget of the form. Members are destroyed before the
  // base class, so it has left its parent by the time the parent deletes its children.
  recorded_labels() : list_(this) {
    SetName("A32");
    // Needed for the test to find every entry selected; in single selection a list keeps only one.
    list_.setSelectionMode(QAbstractItemView::MultiSelection);
  }
  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return list_; }
  // A number written twice keeps its last text, so the size of the map counts distinct fields and
  // not calls.
  void setze_feld(int n, const std::string& text) override { fields[n] = text; }
  std::map<int, std::string> fields;

 private:
  QListWidget list_;
};

// Gives each case an operation of its own, so that receipts booked by one test do not shift the
// quantities of another. A test usually calls open, changes lines with quantity, saves with
// speichern and closes; opening the same operation again then shows the stored receipt.
class T1 : public purchasing_fixture<T1> {
 public:
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    using p = purchase_company;
    for (const int vg : {kAendern, kNull, kVoll, kAbbruch, kFehler, kEtiketten, kLang, kLuecke, kBreit, kMail})
      p::add_operation(c1, vg);
    p::add_position(c1, kMail, A, 1, 10);
    p::add_operation(c1, kRetoure, document_company::kKundeMitMail, 1);
    p::add_position(c1, kAendern, A, 5, 10);
    p::add_position(c1, kNull, A, 4, 10);
    p::add_position(c1, kRetoure, B, 2, 5);
    // 200 pieces leave 90 open after the eleven tracked receipts of 10, so the refusal comes from
    // the full tracking text and not from a completed order.
    p::add_position(c1, kVoll, A, 200, 1);
    p::add_position(c1, kAbbruch, A, 3, 10);
    p::add_position(c1, kFehler, A, 3, 10);
    // Both quantities of this operation lie exactly halfway between whole numbers, which is where
    // rounding rules differ.
    p::add_position(c1, kEtiketten, A, 2.5, 10);
    p::add_position(c1, kEtiketten, B, 3.5, 10);
    // Even i takes B and odd i takes A, so the articles alternate, fifteen lines each, with
    // quantities from 1 to 30.
    for (int i = 0; i < 30; ++i) p::add_position(c1, kLang, i % 2 ? A : B, 1 + i, 1);
    for (int i = 0; i < 3; ++i) p::add_position(c1, kLuecke, A, 1 + i, 1);
    rules::testing::add_purchase_position(c1, kBreit, 1, "", B, 1, 1);
    // Edits the position just added, so EKPOS must still stand on it. The description is long
    // enough to force the smaller type.
    c1.EKPOS.Edit();
    c1.EKPOS.FieldByName("Bezeichnung")
        .SetAsString("Rohrschelle aus verzinktem Stahl mit Gummieinlage, Schallschutz und Schraubanschluss M8 lang");
    c1.EKPOS.Post();
    // The supplier starts with 10 pieces received at a mean delivery time of 4 days. These are the
    // 10 and the 4 in the mean worked out in the lowering test.
    rules::testing::add_supplier_article(c1, p::kLieferant, A, 10, 4);
    // The returning customer gets an article record as well, so the return test has a value that
    // could change and can show that it does not.
    rules::testing::add_supplier_article(c1, document_company::kKundeMitMail, B, 7, 3);
  }

 protected:
  void TearDown() override {
    // Also covers tests that leave their form open or stop at a failed ASSERT. The form is gone
    // before the base fixture is taken down.
    if (form_) close();
    purchasing_fixture<T1>::TearDown();
  }
  // Opens the receipt form as the purchase page does: the order recorded,
  // the position lock lifted.
  TT1& open(int vg) {
    stand_on(vg);
    c1().EKaddBestellung(vg);
    main_window_.EKsperreaufgehoben = true;
    form_ = CreateForm<TT1>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  // Hidden first, then pending events are worked off, and only then destroyed, so that no event is
  // left for a form that no longer exists.
  void close() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // The line of article artikel gets anzahl.
  void quantity(const std::string& artikel, double anzahl, int nth = 0) {
    // nth counts from 0 among the lines of this article only, because seen grows only when the
    // article matches. With nth = 1 the loop stops at the second such line, and the cursor stays
    // there for the edit.
    TVDRTable& lines = form_->TMP_EK_L;
    int seen = 0;
    for (lines.First(); !lines.Eof(); lines.Next())
      if (lines.FieldByName("Artikel").AsString() == artikel && seen++ == nth) break;
    ASSERT_FALSE(lines.Eof());
    lines.Edit();
    lines.FieldByName("Anzahl").SetAsFloat(anzahl);
    lines.Post();
  }
  // "Speichern <--"; the waiting customer orders of the received articles
  // follow.
  void speichern() {
    // The handler must be in place before the click. It copies the article list out of the S1 form
    // while that form still exists. A test that expects no S1 form clicks BitBtn2 itself instead
    // of calling this.
    dialogs_.form("S1", [this](TForm& waiting) {
      const TStrings& al = dynamic_cast<TS1&>(waiting).al;
      for (int i = 0; i < al.Count(); ++i) waiting_.push_back(al[i]);
      waiting.SetModalResult(mrOk);
    });
    form_->BitBtn2.click();
    ui::test::settle();
  }
  // Chooses the stored receipt shown as the only number in the list.
  void choose_stored() {
    // Stored receipts stand after "neu", so the last entry is a stored one whether or not "neu" is
    // offered. The exit handler is called directly because setting the index from code moves no
    // focus.
    const int at = form_->ComboBox1.findText(form_->ComboBox1.itemText(form_->ComboBox1.count() - 1));
    form_->ComboBox1.setCurrentIndex(at);
    form_->ComboBox1Exit();
  }
  // Returns the tracking text of the article on this operation: a blank, the receipt number and
  // the quantity in brackets for each receipt, or an empty string when none is left.
  std::string receipts(int vg, const std::string& artikel) {
    return rules::testing::purchase_tracking(c1(), vg, 1, artikel, "Lieferung");
  }
  double supplier(const std::string& field, int lieferant = purchase_company::kLieferant,
                  const std::string& artikel = A) {
    return rules::testing::supplier_article(c1(), lieferant, artikel, field.c_str());
  }
  // The highest number belongs to the latest receipt. It is read from the table because the tests
  // do not know in advance which number a receipt gets.
  int receipt_number(int vg) {
    return static_cast<int>(number("SELECT MAX(nr) FROM eklief WHERE vorgang=" + IntToStr(vg)));
  }
  // The confirmation of the open form as a PDF, kept among the artefacts.
  std::vector<Word> pdf() {
    // Sent to a file, the confirmation needs no printer. The form stores the path in myFilename,
    // and the copy keeps the same name among the artefacts.
    form_->RW.Destination = dFile;
    form_->printlieferschein(0);
    EXPECT_TRUE(fs::exists(form_->myFilename));
    const fs::path kept = fs::path(ZR_ARTEFACTS) / fs::path(form_->myFilename).filename();
    fs::create_directories(kept.parent_path());
    // Without overwrite_existing, copy_file would throw when an earlier run has left a file of
    // that name.
    fs::copy_file(form_->myFilename, kept, fs::copy_options::overwrite_existing);
    return report_test::pdf_words(form_->myFilename);
  }
  // Returns a pointer into words, so the vector must outlive the result. The first match on the
  // page wins, and nullptr means the word is not there.
  static const Word* find(const std::vector<Word>& words, const std::string& text, int page = 1) {
    for (const Word& w : words)
      if (w.text == text && w.page == page) return &w;
    return nullptr;
  }
  static const std::vector<std::string> booked_tables() { return {"EKLIEF", "EKART", "AEI", "EKLIEFER", "EK"}; }

  std::unique_ptr<TT1> form_;
  // The articles the waiting customer orders were shown for.
  std::vector<std::string> waiting_;
};

TEST_F(T1, TheGridsColumnsFitBesideItsScrollBar) {
  TT1& form = open(kLang);
  for (const QSize size : {QSize(640, 480), QSize(900, 600)}) {
    form.resize(size);
    ui::test::settle();
    int sum = 0;
    for (const TColumn& c : form.DBGrid1.Columns()) sum += c.Width;
    // The two limits together demand that the columns fill the visible width to within 20 pixels
    // without exceeding it, at both window sizes.
    EXPECT_LE(sum, form.DBGrid1.View().viewport()->width()) << size.width();
    EXPECT_GT(sum, form.DBGrid1.View().viewport()->width() - 20) << size.width();
  }
}

TEST_F(T1, LoweringAStoredReceiptTakesBackTheDifferenceEverywhere) {
  const double bestand = stock(A, "Bestand"), geliefert = stock(A, "EKgeliefert");
  open(kAendern);
  ASSERT_EQ(form_->ComboBox1.currentText(), "neu");
  speichern();
  EXPECT_EQ(form_->ModalResult(), mrOk);
  close();
  const int nr = receipt_number(kAendern);
  EXPECT_EQ(receipts(kAendern, A), " " + IntToStr(nr) + "(5)");
  EXPECT_EQ(waiting_, std::vector<std::string>{A});
  EXPECT_EQ(stock(A, "Bestand"), bestand + 5);
  // 10 days after the order: (10 × 5 + 10 × 4) / 15.
  EXPECT_EQ(supplier("Bezug"), 15);
  EXPECT_DOUBLE_EQ(supplier("Lieferzeit"), 6);
  // Read after the first receipt, so the check below sees only the change: lowering 5 to 3 puts 2
  // pieces back on order.
  const double bestellt = stock(A, "EKbestellt");

  open(kAendern);
  // Everything is received: only the stored receipt is offered.
  ASSERT_EQ(form_->ComboBox1.count(), 1);
  EXPECT_EQ(form_->ComboBox1.currentText().toInt(), nr);
  quantity(A, 3);
  speichern();
  close();
  EXPECT_EQ(stock(A, "Bestand"), bestand + 3);
  EXPECT_EQ(stock(A, "EKgeliefert"), geliefert + 3);
  EXPECT_EQ(stock(A, "EKbestellt"), bestellt + 2);
  EXPECT_EQ(supplier("Bezug"), 13);
  // The difference of -2 enters the mean with its 10 days: (-20 + 90) / 13, about 5.38. The 13 is
  // the 15 pieces received less the 2 taken back.
  EXPECT_DOUBLE_EQ(supplier("Lieferzeit"), (10 * -2 + 15 * 6) / 13.0);
  EXPECT_EQ(receipts(kAendern, A), " " + IntToStr(nr) + "(3)");
}

TEST_F(T1, AReceiptTakenBackToZeroLeavesNoEntryAndNoStock) {
  // Both values are read before open, which itself records the order. That is why EKbestellt ends
  // 4 higher while the stock returns to where it was.
  const double bestand = stock(A, "Bestand"), bestellt_vorher = stock(A, "EKbestellt");
  open(kNull);
  speichern();
  close();
  const int nr = receipt_number(kNull);
  ASSERT_EQ(receipts(kNull, A), " " + IntToStr(nr) + "(4)");
  open(kNull);
  choose_stored();
  quantity(A, 0);
  speichern();
  close();
  EXPECT_EQ(receipts(kNull, A), "");
  EXPECT_EQ(stock(A, "Bestand"), bestand);
  // The order itself stays recorded as before the receipt.
  EXPECT_EQ(stock(A, "EKbestellt"), bestellt_vorher + 4);
  // Stored again unchanged, it books nothing and shows no waiting orders.
  open(kNull);
  choose_stored();
  // Clicked directly, with no handler for the S1 form, because no article was received and none of
  // its waiting orders may be shown.
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(form_->ModalResult(), mrOk);
  close();
  EXPECT_EQ(stock(A, "Bestand"), bestand);
}

TEST_F(T1, AReturnRaisesTheStockLowersTheDeliveredCountAndLeavesTheSupplierRecord) {
  // Taken before the return of 2 pieces: the stock must rise by 2, the count delivered to
  // customers fall by 2, and the count received from suppliers stay.
  const double bestand = stock(B, "Bestand"), vk = stock(B, "VKGeliefert"), ek = stock(B, "EKgeliefert");
  const double bezug = supplier("Bezug", document_company::kKundeMitMail, B);
  open(kRetoure);
  speichern();
  EXPECT_EQ(stock(B, "Bestand"), bestand + 2);
  EXPECT_EQ(stock(B, "VKGeliefert"), vk - 2);
  EXPECT_EQ(stock(B, "EKgeliefert"), ek);
  EXPECT_EQ(supplier("Bezug", document_company::kKundeMitMail, B), bezug);
}

// The customer of a return is addressed in two lines, the first only
// "Herrn": the form names both lines of the operation's party, on a line
// of its own under the receipt's fields.
TEST_F(T1, TheReceiptNamesThePartyInBothNameLinesUnderItsFields) {
  // EK has to stand on the operation before Edit, otherwise the names would go into another row.
  stand_on(kRetoure);
  TVDRTable& ek = module_->EK;
  ek.Edit();
  ek.FieldByName("LName1").SetAsString("Herrn");
  ek.FieldByName("LName2").SetAsString("Erika Meier");
  ek.Post();
  TT1& form = open(kRetoure);
  EXPECT_EQ(form.DBText1.text().toStdString(), "Herrn Erika Meier");
  EXPECT_GT(form.DBText1.geometry().top(), form.DBEdit2.geometry().bottom());
  EXPECT_EQ(form.DBText1.geometry().left(), form.ComboBox1.geometry().left());
  std::filesystem::create_directories(ZR_ARTEFACTS);
  EXPECT_TRUE(ui::test::save_png(form, std::string(ZR_ARTEFACTS) + "/T1_Retoure.png"));
}

TEST_F(T1, RefusedCancelledAndFailedReceiptsChangeNothing) {
  // Eleven receipts of 10 fill 88 of the 90 characters.
  c1().EKaddBestellung(kVoll);
  // The search also moves EKART to the row, which the edit below then changes.
  ASSERT_TRUE(rules::find_tracking_row(c1().EKART, A, 1, kVoll));
  std::string full;
  // An entry such as " 101(10)" has 8 characters, so eleven make 88. Even the shortest further
  // entry, such as " 1(1)" with 5, would need 93.
  for (int nr = 101; nr <= 111; ++nr) full += " " + IntToStr(nr) + "(10)";
  c1().EKART.Edit();
  c1().EKART.FieldByName("Lieferung").SetAsString(full);
  c1().EKART.Post();
  const struct {
    int vg;
    const char* name;
  } cases[] = {{kVoll, "overflow"}, {kAbbruch, "cancelled printer dialog"}, {kFehler, "failing stock booking"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the branches so that the simulated failure lasts through the click and ends
    // at a chosen point, before the tables are compared.
    std::unique_ptr<rules::testing::failing_stock_post> failing;
    open(c.vg);
    // Taken after open, since opening records the order and so changes these tables by itself.
    // Only what the attempt to book leaves behind can then show up as a difference.
    const auto before = report_test::tables(booked_tables());
    if (c.vg == kVoll) {
      dialogs_.answer(std::string("Der Wareneingang wurde nicht gebucht: Für den Artikel ") + A +
                          " ist in der Positionsverfolgung kein Platz mehr für weitere Wareneingänge.",
                      mrOk);
    }
    if (c.vg == kAbbruch) {
      // An empty optional stands for a cancelled dialog. In this case the form ends with mrCancel,
      // while the other two only have to stay clear of mrOk.
      dialogs_.choose(ui::DialogKind::print, std::nullopt);
      form_->BitBtn20.click();
      ui::test::settle();
      EXPECT_EQ(form_->ModalResult(), mrCancel);
    } else {
      if (c.vg == kFehler) {
        // Created only after the form is open and the snapshot is taken, so the failure hits the
        // booking and not the preparation.
        failing = std::make_unique<rules::testing::failing_stock_post>(c1(), std::vector<std::string>{A}, A);
        dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
      }
      form_->BitBtn2.click();
      ui::test::settle();
      EXPECT_NE(form_->ModalResult(), mrOk);
    }
    failing.reset();
    close();
    EXPECT_EQ(report_test::tables(booked_tables()), before);
    EXPECT_EQ(number("SELECT COUNT(*) FROM eklief WHERE vorgang=" + IntToStr(c.vg)), 0);
  }
}

TEST_F(T1, LabelsAreHandedOverRoundedHalfToEven) {
  session::registriere_modul(mainwindow::kTA32, [] { return std::make_unique<recorded_labels>(); });
  open(kEtiketten);
  std::vector<std::string> listed;
  std::map<int, std::string> fields;
  // The entries and fields are copied inside the handler, because the form that holds them does
  // not outlast the click.
  dialogs_.form("A32", [&](TForm& form) {
    auto& labels = dynamic_cast<recorded_labels&>(form);
    for (int i = 0; i < labels.ListBox1().count(); ++i) {
      EXPECT_TRUE(labels.ListBox1().item(i)->isSelected());
      listed.push_back(labels.ListBox1().item(i)->text().toStdString());
    }
    fields = labels.fields;
    form.SetModalResult(mrOk);
  });
  form_->BitBtn3.click();
  ui::test::settle();
  // 2.5 becomes 2 and 3.5 becomes 4, each half going to the even neighbour. Rounding halves up
  // would list A three times.
  EXPECT_EQ(listed, (std::vector<std::string>{A, A, B, B, B, B}));
  EXPECT_EQ(fields.at(10), "1");
  EXPECT_EQ(fields.size(), 10u);
}

TEST_F(T1, TheConfirmationStopsItsRowsAt23AndContinuesOnPage2) {
  open(kLang);
  const std::vector<Word> words = pdf();
  const Word* note = find(words, "Fortsetzung");
  ASSERT_NE(note, nullptr);
  EXPECT_NEAR(note->y_min, kRand + 27.5, kToleranz);
  const Word* dots = find(words, "2...");
  ASSERT_NE(dots, nullptr);
  // The mark is aligned right: its right edge lies at the sheet width of 21 cm less the margin.
  EXPECT_NEAR(dots->x_max, 21 - kRand, kToleranz);
  double lowest = 0;
  // y grows downwards, so the largest y_min is the lowest row. The limits below require the rows
  // to reach past 21 cm and to stop before 23 cm.
  for (const Word& w : words)
    if (w.page == 1 && w.text == B) lowest = std::max(lowest, w.y_min);
  EXPECT_LT(lowest, kRand + 23);
  EXPECT_GT(lowest, kRand + 21);
  const Word* head = find(words, "Seite", 2);
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->y_min, kRand + 1.4, kToleranz);
  EXPECT_NE(find(words, "Muster", 2), nullptr);
}

TEST_F(T1, ALineTakenToZeroIsNotPrintedButUsesUpItsNumber) {
  open(kLuecke);
  quantity(A, 0, 1);
  const std::vector<Word> words = pdf();
  std::vector<std::string> numbers;
  // The quantities are 1, 2 and 3 as well, so position decides: only words at the far left and
  // below the head of the page count as line numbers.
  for (const Word& w : words)
    if (w.page == 1 && w.x_max < kRand + 4 && w.y_min > kRand + 12 && (w.text == "1" || w.text == "2" || w.text == "3"))
      numbers.push_back(w.text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3"}));
}

TEST_F(T1, ColumnsFill17CentimetresAndShrinkTo8PointOnlyWhenWide) {
  const struct {
    int vg;
    double height;  // of a row's article number: the glyph box of 10 or 8 point
  } cases[] = {{kLuecke, 0.397}, {kBreit, 0.318}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vg);
    open(c.vg);
    print::RecordingCanvas* recording = nullptr;
    // The wrapper gives the recording canvas to the writer and keeps a bare pointer to it. The
    // pointer is read before close, while the form and its writer still exist.
    form_->RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording = wrapped.get();
      return wrapped;
    });
    const std::vector<Word> words = pdf();
    ASSERT_NE(recording, nullptr);
    // The table's vertical rules: from 1.5 to 18.5, 17 cm at either size.
    double left = 100, right = 0;
    // A line with equal x at both ends is vertical. The height limit leaves out rules drawn higher
    // up on the page, so the smallest and largest x are the table's edges.
    for (const print::RecordedCall& call : recording->calls())
      if (call.kind == print::RecordedCall::Kind::line && call.page == 1 && call.a.x() == call.b.x() &&
          recording->cm_y(call.a.y()) > kRand + 11) {
        left = std::min(left, recording->cm_x(call.a.x()));
        right = std::max(right, recording->cm_x(call.a.x()));
      }
    EXPECT_NEAR(left, kRand + 1.5, kToleranz);
    EXPECT_NEAR(right, kRand + 18.5, kToleranz);
    const Word* article = nullptr;
    for (const Word& w : words)
      if (w.y_min > kRand + 12 && (w.text == A || w.text == B)) article = &w;
    ASSERT_NE(article, nullptr);
    // The expected heights follow the type size: 0.397 × 8 / 10 is about 0.318. The tolerance of
    // 0.02 is well below the gap of 0.079, so the two sizes cannot be confused.
    EXPECT_NEAR(article->y_max - article->y_min, c.height, 0.02);
    close();
  }
}

TEST_F(T1, AReturnIsConfirmedUnderItsOwnTitleInAConfirmationFile) {
  open(kRetoure);
  const std::vector<Word> words = pdf();
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the numbers in the name open.
  EXPECT_EQ(fs::path(form_->myFilename).filename().string().rfind("Lieferbestätigung ", 0), 0u);
  ASSERT_NE(find(words, "Retoureneinlieferung"), nullptr);
  EXPECT_NEAR(find(words, "Retoureneinlieferung")->y_min, kRand + 9.5, kToleranz);
  EXPECT_NE(find(words, "Kundennummer:"), nullptr);
}

TEST_F(T1, TheConfirmationIsMailedWithTheSuppliersDeliveryNote) {
  report_test::advancing_clock clock{data::testing::fixture_now()};
  report_test::sink_certificate certificate;
  report_test::MailSink sink("starttls", certificate.certificate(), certificate.key(), "konto:geheim");
  document_company::set(c1(), 168, IntToStr(sink.port()));
  document_company::set(c1(), report::kMailZertifikatsdatei, certificate.certificate().string());
  document_company::set(c1(), report::kMailAnmeldungOhneTls, "FALSE");
  TEmail mail;
  Email = &mail;
  open(kMail);
  ASSERT_TRUE(form_->BitBtn1.isEnabled());
  // Written without a call to Edit, so it relies on the form having the receipt's row open for
  // entry already.
  module_->EKLIEF.FieldByName("Lieferschein").SetAsString("LS-9");
  // Registered before the click, because the receipt is booked along with the mail and the waiting
  // orders of A are shown then.
  dialogs_.form("S1", mrOk);
  form_->BitBtn1.click();
  ui::test::settle();
  // Cleared before the assertions, so that a failing one cannot leave the global pointing to the
  // local mail object.
  Email = nullptr;
  EXPECT_EQ(form_->ModalResult(), mrOk);
  const std::string name = fs::path(form_->myFilename).filename().string();
  EXPECT_EQ(name, "Lieferbestätigung " + IntToStr(receipt_number(kMail)) + "-" + IntToStr(kMail) + ".pdf");
  ASSERT_EQ(sink.count(), 1);
  EXPECT_EQ(sink.with(1, "rcpt="), std::vector<std::string>{std::string("rcpt=") + purchase_company::kMailLieferant});
  // The subject is the file name without its last four characters, the ".pdf".
  EXPECT_EQ(sink.with(1, "header=Subject:"),
            std::vector<std::string>{"header=Subject: " + name.substr(0, name.size() - 4)});
  std::string parts;
  // The parts are joined, so the checks for the text and the attachment do not depend on their
  // order in the message.
  for (int k = 0; k < 4; ++k) parts += sink.part(1, k);
  EXPECT_NE(parts.find("Ihre Lieferung Nr. LS-9 vom " + datetostring(Date()) + ", siehe " + name), std::string::npos)
      << parts.substr(0, 300);
  // Searches for the whole content of the file, so the attachment must match the PDF on disk byte
  // for byte.
  EXPECT_NE(parts.find(report_test::read_file(form_->myFilename)), std::string::npos);
  // The mailed receipt is booked as well.
  EXPECT_EQ(receipts(kMail, A), " " + IntToStr(receipt_number(kMail)) + "(1)");
}

}  // namespace
}  // namespace purchasing_test
