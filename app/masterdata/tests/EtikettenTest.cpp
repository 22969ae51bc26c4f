// The address and article labels: the sheet rules case by case, then both
// forms driven offscreen on the document company, printed to a PDF printer
// with their surface recorded, and the article labels' barcodes rendered to
// PNG and read back with zbarimg.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/A32_.h"
#include "app/masterdata/Artikelverwaltung_.h"
#include "app/masterdata/Etikettenbogen.h"
#include "app/masterdata/Formulare.h"
#include "app/masterdata/KundenLieferanten_.h"
#include "app/masterdata/P1_.h"
#include "app/purchasing/S1_.h"
#include "app/data/D1_.h"
#include "app/data/testing/CompanyFixture.h"
#include "platform/rtl/DateTime.h"
#include "app/report/testing/DocumentCompany.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/UiTest.h"

namespace {

using masterdata::bogen_felder;
using report_test::document_company;

// ------------------------------------------------------------- the rules

TEST(Etikettenbogen, NextStartLabelWrapsOntoTheNextSheet) {
  struct Case {
    int etiketten, ab, spalten, zeilen, erwartet;
  };
  // Positions count from 1 and wrap at spalten * zeilen, here 24. Three labels from 23 take 23, 24
  // and 1, so 2 comes next. A full sheet of 24 returns to its own start, whether that is 1 or 24.
  // Zero labels leave 5 unchanged, and a sheet without columns or rows still yields 1 instead of
  // dividing by zero.
  for (const Case& c : {Case{3, 23, 3, 8, 2}, Case{24, 1, 3, 8, 1}, Case{24, 24, 3, 8, 24}, Case{2, 1, 3, 8, 3},
                        Case{0, 5, 3, 8, 5}, Case{4, 0, 0, 0, 1}}) {
    EXPECT_EQ(masterdata::naechstes_etikett(c.etiketten, c.ab, c.spalten, c.zeilen), c.erwartet)
        << c.etiketten << " from " << c.ab;
  }
}

TEST(Etikettenbogen, FieldsAreTenthsOfAMillimetreAndUnreadableOnesFallBack) {
  // The nine texts come in the order columns, rows, top, left, width, height, text top, text left,
  // start label. "45" becomes 0.45 cm and "700" becomes 7 cm.
  const bogen_felder felder{"2", "x", "45", "", "700", "370", "-5", "20", "7"};
  const masterdata::etiketten_bogen adresse = masterdata::lies_bogen(felder, masterdata::kAdressVorgabe);
  EXPECT_EQ(adresse.spalten, 2);
  // An unreadable row count still leaves one row, so the sheet never has zero labels.
  EXPECT_EQ(adresse.zeilen, 1);
  EXPECT_DOUBLE_EQ(adresse.oben, 0.45);
  // An empty text gives the address labels 0.5 cm here, while the article labels below get 0 for
  // the same field: the fallback depends on the defaults passed in.
  EXPECT_DOUBLE_EQ(adresse.links, 0.5);
  EXPECT_DOUBLE_EQ(adresse.breite, 7);
  EXPECT_DOUBLE_EQ(adresse.hoehe, 3.7);
  // A negative offset does not move the text out of its label; "-5" reads as 0.
  EXPECT_DOUBLE_EQ(adresse.etikett_oben, 0);
  EXPECT_DOUBLE_EQ(adresse.etikett_links, 0.2);
  EXPECT_EQ(adresse.ab, 7);
  // Nine empty texts show the article defaults on their own, which then serve as the input of the
  // round trip below.
  const masterdata::etiketten_bogen artikel = masterdata::lies_bogen(bogen_felder{}, masterdata::kArtikelVorgabe);
  EXPECT_EQ(artikel.spalten, 3);
  EXPECT_EQ(artikel.zeilen, 8);
  EXPECT_DOUBLE_EQ(artikel.oben, 0.45);
  EXPECT_DOUBLE_EQ(artikel.links, 0);
  // What the article labels store is what they printed with.
  EXPECT_EQ(masterdata::bogen_einstellung(masterdata::felder_von(artikel), 4), "A3B8C45D0E400F200G0H0I4J");
}

// A new company prints its first labels side by side on an A4 sheet, each
// text inside its own label.
TEST(Etikettenbogen, ANewCompanysSheetPutsEveryLabelOnItsOwnPlaceOfAnA4Page) {
  // This test takes its own fresh company, because the Etiketten fixture overwrites the sheet
  // setting that is examined here.
  data::testing::company_fixture company;
  bogen_felder felder;
  for (size_t n = 0; n < felder.size(); ++n)
    felder[n] = company.c1().geteinstellungstr(masterdata::kEtikettendruck,
                                               masterdata::kErsterBogenteil + static_cast<int>(n), Date());
  const masterdata::etiketten_bogen bogen = masterdata::lies_bogen(felder, masterdata::kAdressVorgabe);
  EXPECT_EQ(bogen.spalten, 3);
  EXPECT_EQ(bogen.zeilen, 8);
  // An A4 page is 21.0 by 29.7 cm. Margin plus all columns, and margin plus all rows, must stay
  // within it.
  EXPECT_LE(bogen.links + bogen.spalten * bogen.breite, 21.0);
  EXPECT_LE(bogen.oben + bogen.zeilen * bogen.hoehe, 29.7);
  // Room for a name line and an address below the text's corner.
  EXPECT_LE(bogen.etikett_links + 4.0, bogen.breite);
  EXPECT_LE(bogen.etikett_oben + 2.0, bogen.hoehe);
  EXPECT_EQ(bogen.ab, 1);
}

TEST(Etikettenbogen, ModuleShrinksByTheDivisorsUntilTheCodeFits) {
  // A code of 100 modules at 300 units per inch: 30, 20, 15, 12, 10 ... wide.
  const auto breite = [](int modul) { return 100 * modul; };
  // The first try is a tenth of the units per inch: 300 / 10 = 30, which makes 3000 wide. Exactly
  // filling the space counts as fitting.
  EXPECT_EQ(masterdata::barcode_modul(300, 3000, breite), 30);
  // One unit less rejects 30, and the next module, 300 / 15 = 20, needs only 2000.
  EXPECT_EQ(masterdata::barcode_modul(300, 2999, breite), 20);
  // Here 15 would need 1500, so the module drops to 12 with 1200.
  EXPECT_EQ(masterdata::barcode_modul(300, 1300, breite), 12);
  // Even a module of 1 needs 100 units where 50 are free. The result stops at 1 and never reaches
  // 0, so a caller cannot take it as proof that the code fits.
  EXPECT_EQ(masterdata::barcode_modul(300, 50, breite), 1);
}

TEST(Etikettenbogen, LongNamesLoseFourCharactersAndGainDotsUntilTheyFit) {
  // One unit per character keeps the expected lengths countable by hand.
  const auto breite = [](const std::string& s) { return static_cast<double>(s.size()); };
  EXPECT_EQ(masterdata::gekuerzt("Schraube", 8, breite), "Schraube");
  // The 17 characters become nine, including the blank, plus three dots, which is exactly the 12
  // allowed.
  EXPECT_EQ(masterdata::gekuerzt("Schraube verzinkt", 12, breite), "Schraube ...");
  // Shortening ends with the first letter and the dots, although these four characters are still
  // wider than the limit of 1.
  EXPECT_EQ(masterdata::gekuerzt("Mutter", 1, breite), "M...");
}

TEST(EtikettenBarcode, StoredKindsKeepTheirSymbologyAndMissingOnesFallBackToCode128A) {
  // Arguments are the article number, the stored barcode, its kind and whether to use only the
  // leading part of the number. A stored text is taken as it is, without checking that it suits
  // the symbology.
  const BarcodeOfKind upc = masterdata::etiketten_barcode("4711*0001*0002", "123456789012", 2, false);
  EXPECT_EQ(upc.Typ, barcode::Symbology::ean8);
  EXPECT_EQ(upc.Text, "123456789012");
  // EAN-8 cannot carry twelve digits: the label draws no barcode.
  EXPECT_THROW(barcode::encode(upc.Typ, upc.Text, false), barcode::BarcodeError);
  // Without a stored barcode the article number itself is encoded, with its asterisks removed.
  const BarcodeOfKind lang = masterdata::etiketten_barcode("4711*0001*0002", "", 0, false);
  EXPECT_EQ(lang.Typ, barcode::Symbology::code128a);
  EXPECT_EQ(lang.Text, "471100010002");
  // With the flag set, only the part before the first asterisk remains.
  EXPECT_EQ(masterdata::etiketten_barcode("4711*0001*0002", "", 0, true).Text, "4711");
}

// ------------------------------------------------------------- the forms

constexpr const char* kAbsender = "Muster Handel GmbH, Hauptstr. 1, 79098 Freiburg";
// 3 × 8 labels of 7 × 3.7 cm, no margins.
constexpr const char* kBogen = "A3B8C0D0E700F370G0H0I1J";

// Fixture for both label forms. A test opens one form at a time with adressen() or artikel(),
// drives it, and then reads the recorded text runs or the preview bitmap. To open a second form in
// the same test, call TearDown() and SetUp() first, since the members below hold a single form.
class Etiketten : public report_test::document_test<Etiketten> {
 public:
  // Adds to the document company what the labels need: a sender line, two parties with short,
  // distinct names and a price for article 4711.
  static void seed(TC1& c1) {
    document_company::seed(c1);
    // Setting 6 supplies the sender line printed on every address label, which lets the tests
    // locate each label by that text.
    document_company::set(c1, 6, kAbsender);
    for (const char* name : {"Huber", "Lange"}) {
      c1.KK.Append();
      c1.KK.FieldByName("Nr").SetAsInteger(name[0] == 'H' ? kHuber : kLange);
      c1.KK.FieldByName("Art").SetAsInteger(1);
      c1.KK.FieldByName("Anrede").SetAsInteger(1);
      c1.KK.FieldByName("Name1").SetAsString(name);
      c1.KK.Post();
    }
    ASSERT_TRUE(c1.AST.Locate("Artikelnummer", TVariant("4711"), {}));
    c1.AST.Edit();
    // A net price of 10 in tax class 1 gives the 11.90 gross that the price test expects at 19 %.
    c1.AST.FieldByName("VKPreis").SetAsFloat(10);
    c1.AST.FieldByName("Steuersatz").SetAsInteger(1);
    c1.AST.Post();
  }
  static constexpr int kHuber = 501, kLange = 502, kDrittePartei = document_company::kKundeOhneMail;

 protected:
  // Also called by hand between the cases of a loop. It puts the start label back to 1, because a
  // successful print stores a new one.
  void SetUp() override {
    b1_ = std::make_unique<TB1>();
    b1_->B1Create();
    // Part 0 of this setting holds the whole sheet as one lettered string; other parts address its
    // single fields.
    c1().seteinstellung(masterdata::kEtikettendruck, 0, kBogen, masterdata::kEtikettendruckName);
    // With setting 92 at FALSE the print button prints without asking for a printer. The
    // cancelling test turns it on.
    document_company::set(c1(), 92, "FALSE");
    // The form classes must be registered before erzeuge_formular can create them by name.
    masterdata::formulare_registrieren();
    std::filesystem::create_directories(ZR_ARTEFACTS);
  }
  // Order matters: the window is hidden and pending events run while everything still exists, then
  // the raw pointers into the form are cleared, then the form goes, and the data module it works
  // on goes last. Safe to run when no form was opened.
  void TearDown() override {
    if (window_ != nullptr) {
      window_->Hide();
      ui::test::settle();
    }
    window_ = nullptr;
    recording_ = nullptr;
    holder_.reset();
    b1_.reset();
  }

  // Records the form's report surface.
  void record(etiketten_fenster& form) {
    // The report owns the recording canvas; the fixture only keeps a raw pointer to it. Each new
    // document replaces that pointer, so runs() sees the latest document only. Call this before
    // the form is shown, or the first document goes unrecorded.
    form.RW.SetCanvasWrapper([this](std::unique_ptr<print::Canvas> inner) {
      auto wrapped = std::make_unique<print::RecordingCanvas>(std::move(inner));
      recording_ = wrapped.get();
      return wrapped;
    });
  }

  // Opens the address form with the given party numbers as selected list entries. The list is
  // filled before Show(), so the form opens with its parties in place.
  TP1& adressen(const std::vector<int>& parteien) {
    auto form = mainwindow::erzeuge_formular<mainwindow::etiketten_formular>(mainwindow::kTP1);
    EXPECT_NE(form, nullptr);
    auto* p1 = dynamic_cast<TP1*>(form.get());
    EXPECT_NE(p1, nullptr);
    for (int nr : parteien) form->ListBox1().addItem(QString::number(nr));
    form->ListBox1().selectAll();
    record(*p1);
    window_ = p1;
    // Moving the pointer leaves the form at its address, so p1 and window_ stay valid.
    holder_ = std::move(form);
    p1->Show();
    ui::test::settle();
    return *p1;
  }

  // Prepares the article form but does not show it, so that a test can still set check boxes,
  // fields or the zoom before the first preview. Call zeigen() afterwards.
  TA32& artikel(const std::string& bogen, const std::string& eintrag = document_company::kArtikelA) {
    auto form = mainwindow::erzeuge_formular<mainwindow::artikeletiketten_formular>(mainwindow::kTA32);
    EXPECT_NE(form, nullptr);
    auto* a32 = dynamic_cast<TA32*>(form.get());
    EXPECT_NE(a32, nullptr);
    // Splits the sheet string into fields 1 to 9. For n = 5 the tag is E, and the text between E
    // and F, such as "700", goes into the form. Field 9 ends at J, so the closing letter is
    // required.
    for (int n = 1; n <= 9; ++n) {
      const char tag = static_cast<char>('A' + n - 1);
      const size_t from = bogen.find(tag) + 1, to = bogen.find(static_cast<char>(tag + 1));
      form->setze_feld(n, bogen.substr(from, to - from));
    }
    // Field 10 is the number of copies and is not part of the sheet string.
    form->setze_feld(10, "1");
    form->ListBox1().addItem(QString::fromStdString(eintrag));
    form->ListBox1().selectAll();
    a32->CheckBox1.setChecked(false);
    record(*a32);
    window_ = a32;
    holder_ = std::move(form);
    return *a32;
  }
  void zeigen(TA32& form) {
    form.Show();
    ui::test::settle();
  }
  // Gives the first article a stored barcode of that kind.
  void barcode(const std::string& text, int art) {
    // Writes through the window's data module. The stored value outlives TearDown() and SetUp(),
    // so tests that use this finish by storing an empty barcode again.
    ASSERT_TRUE(b1_->AEI.Locate("Artikelnummer", TVariant(document_company::kArtikelA), {}));
    b1_->AEI.Edit();
    b1_->AEI.FieldByName("Barcode").SetAsString(text);
    b1_->AEI.FieldByName("BarcodeArt").SetAsInteger(art);
    b1_->AEI.Post();
    // The company module has its own AEI data set, which must be reread to see the change.
    c1().AEI.Refresh();
  }
  // The first label of the preview page (the sheet has no margins), kept
  // for a person to look at.
  std::string png(const TA32& form, const std::string& name) {
    // Needs a form that was shown, since the bitmap is the rendered preview page. Without one the
    // expectation fails and the file name comes back with no file written.
    const QImage* page = form.RW.PageBitMap();
    EXPECT_NE(page, nullptr);
    const std::string file = std::string(ZR_ARTEFACTS) + "/" + name + ".png";
    if (page == nullptr) return file;
    const double dpi = form.RW.UnitsPerInchX();
    // Centimetres become pixels through 2.54 cm per inch: 7 cm at 300 dpi is 826, plus 2 pixels so
    // that rounding does not cut the label's edge.
    const QImage label = page->copy(0, 0, static_cast<int>(form.LW.Width / 2.54 * dpi) + 2,
                                    static_cast<int>(form.LW.Height / 2.54 * dpi) + 2);
    EXPECT_TRUE(label.save(QString::fromStdString(file)));
    return file;
  }
  // The smallest rectangle around all pixels darker than mid-grey. It stays empty for a blank
  // image, so callers should check that before measuring.
  static QRect dunkel(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
  }

  struct run {
    int page = 0;
    double x = 0, y = 0;
    std::string text;
  };
  // The recorded runs whose text equals the given one exactly, in the order they were drawn. Empty
  // when nothing was recorded.
  std::vector<run> runs(const std::string& text) const {
    std::vector<run> out;
    if (recording_ == nullptr) return out;
    std::istringstream in(recording_->dump());
    for (std::string line; std::getline(in, line);) {
      if (line.find(" text ") == std::string::npos) continue;
      run r;
      std::istringstream fields(line);
      std::string page, kind;
      fields >> page >> kind >> r.x >> r.y;
      // The page field looks like "p2"; dropping the letter leaves the number.
      r.page = std::stoi(page.substr(1));
      // A line ends with the quoted text, so the search runs backwards from the final quote to a
      // blank followed by a quote. That skips the quoted font name before it, and the 2 steps over
      // the blank and the quote.
      const size_t last = line.rfind('"');
      const size_t first = line.rfind(" \"", last - 1);
      r.text = line.substr(first + 2, last - first - 2);
      if (r.text == text) out.push_back(r);
    }
    return out;
  }

  std::unique_ptr<TB1> b1_;
  // Owns the open form. window_ and recording_ below only point into it and must be cleared before
  // it is destroyed.
  std::unique_ptr<mainwindow::formular> holder_;
  TForm* window_ = nullptr;
  print::RecordingCanvas* recording_ = nullptr;
};

TEST_F(Etiketten, ThreeAddressLabelsFromLabel23UseTheSheetsEndAndTheNextSheetsStart) {
  // Must be stored before the form opens, because the form reads its fields from the setting.
  c1().seteinstellung(masterdata::kEtikettendruck, 0, "A3B8C0D0E700F370G0H0I23J", "");
  TP1& form = adressen({kHuber, kLange, kDrittePartei});
  EXPECT_EQ(form.feld(9), "23");
  EXPECT_TRUE(form.BitBtn20.isEnabled());
  report_test::printer_to_pdf(path("adressen.pdf"), 300);
  form.BitBtn20.click();
  ui::test::settle();
  // One sender line per label, so these three runs stand for labels 23, 24 and 1.
  const std::vector<run> absender = runs(kAbsender);
  ASSERT_EQ(absender.size(), 3u);
  EXPECT_EQ(absender[0].page, 1);
  EXPECT_EQ(absender[1].page, 1);
  EXPECT_EQ(absender[2].page, 2);
  // Labels 23 and 24 are the middle and right label of the eighth row.
  EXPECT_NEAR(absender[1].x - absender[0].x, 7.0, 0.05);
  EXPECT_NEAR(absender[0].y, absender[1].y, 0.01);
  // Label 23 is in the second column and label 1 in the first, one label width of 7 cm apart.
  EXPECT_NEAR(absender[0].x - absender[2].x, 7.0, 0.05);
  // Row eight lies seven label heights below row one, 7 * 3.7 = 25.9 cm.
  EXPECT_NEAR(absender[0].y - absender[2].y, 7 * 3.7, 0.05);
  ASSERT_EQ(runs("Huber").size(), 1u);
  EXPECT_EQ(runs("Lange")[0].page, 1);
  EXPECT_EQ(runs("Schulz KG")[0].page, 2);
  EXPECT_EQ(form.ModalResult(), mrOk);
  // Three labels from 23 leave 2 as the next start; the other fields are stored unchanged.
  EXPECT_EQ(c1().geteinstellungstr(masterdata::kEtikettendruck, 0, Date()), "A3B8C0D0E700F370G0H0I2J");
}

TEST_F(Etiketten, CopiesOfAPartyLieOnConsecutiveLabels) {
  TP1& form = adressen({kHuber, kLange});
  // Two copies for each of two parties fill labels 1 to 4.
  form.setze_feld(10, "2");
  report_test::printer_to_pdf(path("kopien.pdf"), 300);
  form.BitBtn20.click();
  ui::test::settle();
  const std::vector<run> huber = runs("Huber"), lange = runs("Lange");
  ASSERT_EQ(huber.size(), 2u);
  ASSERT_EQ(lange.size(), 2u);
  // Labels 1 and 2 of the first row, then 3 and (next row) 4.
  EXPECT_NEAR(huber[1].x - huber[0].x, 7.0, 0.05);
  EXPECT_NEAR(lange[0].x - huber[1].x, 7.0, 0.05);
  EXPECT_NEAR(huber[0].y, lange[0].y, 0.01);
  EXPECT_NEAR(lange[1].x, huber[0].x, 0.05);
  EXPECT_NEAR(lange[1].y - huber[0].y, 3.7, 0.05);
  // Part 29 reads the start label alone: four labels used from 1 make it 5.
  EXPECT_EQ(c1().geteinstellungstr(masterdata::kEtikettendruck, 29, Date()), "5");
}

TEST_F(Etiketten, CancellingThePrinterDialogPrintsAndStoresNothing) {
  document_company::set(c1(), 92, "TRUE");
  TP1& form = adressen({kHuber});
  // An empty choice stands for cancelling the dialog. It has to be queued before the click, which
  // opens the dialog.
  dialogs_.choose(ui::DialogKind::print, std::nullopt);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(c1().geteinstellungstr(masterdata::kEtikettendruck, 0, Date()), kBogen);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(Etiketten, APrintThePrinterRefusesUsesNoLabelsAndKeepsTheFormOpen) {
  document_company::set(c1(), 92, "FALSE");
  TP1& form = adressen({kHuber});
  // The folder "fehlt" does not exist, so the PDF file cannot be opened for writing.
  const std::string refused = path("fehlt/etiketten.pdf");
  report_test::printer_to_pdf(refused, 300);
  dialogs_.answer("Die Etiketten wurden nicht gedruckt: Die PDF-Datei \"" + refused +
                      "\" kann nicht geschrieben werden.",
                  mrOk);
  form.BitBtn20.click();
  ui::test::settle();
  // Confirms that the queued message really appeared, with exactly this text.
  EXPECT_TRUE(dialogs_.done());
  EXPECT_EQ(c1().geteinstellungstr(masterdata::kEtikettendruck, 0, Date()), kBogen);
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(form.ModalResult(), mrOk);
  // The next print, to a printer that works, prints and moves on.
  report_test::printer_to_pdf(path("etiketten.pdf"), 300);
  form.BitBtn20.click();
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_NE(c1().geteinstellungstr(masterdata::kEtikettendruck, 0, Date()), kBogen);
}

TEST_F(Etiketten, TheCustomerFormsLabelButtonOpensTheAddressLabelsOfItsParty) {
  // The customer form works on the current record of b1_, so the party is selected before the form
  // is created.
  ASSERT_TRUE(b1_->KK.Locate("Nr", TVariant(kHuber), {}));
  auto kunden = CreateForm<TKundenLieferanten>();
  kunden->Show();
  ui::test::settle();
  std::vector<std::string> eintraege;
  std::string feld1;
  // The handler runs while the click below is still being processed. It only copies values out,
  // since the label form may be gone by the time they are compared, and then cancels so that
  // nothing prints.
  dialogs_.form("P1", [&](TForm& shown) {
    auto& form = dynamic_cast<TP1&>(shown);
    for (int row = 0; row < form.ListBox1().count(); ++row)
      if (form.ListBox1().item(row)->isSelected()) eintraege.push_back(form.ListBox1().item(row)->text().toStdString());
    feld1 = form.feld(1);
    shown.SetModalResult(mrCancel);
  });
  kunden->BitBtn11.click();
  ui::test::settle();
  EXPECT_EQ(eintraege, std::vector<std::string>{std::to_string(kHuber)});
  // Three columns, the first field of kBogen.
  EXPECT_EQ(feld1, "3");
  kunden->Hide();
  ui::test::settle();
}

TEST_F(Etiketten, ALowArticleLabelHasNoNameAndNoPriceButKeepsTheOwnName) {
  struct Case {
    const char* hoehe;
    bool mit_text;
  };
  for (const Case& c : {Case{"150", false}, Case{"370", true}}) {
    TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
    for (QCheckBox* box : {&form.EigenerName, &form.Artikelbezeichnung, &form.Preisangabe}) box->setChecked(true);
    // The height is changed after the boxes are checked, to show that 1.5 cm disables the price
    // box without unchecking it. At 3.7 cm it stays enabled.
    form.setze_feld(6, c.hoehe);
    EXPECT_EQ(form.Preisangabe.isEnabled(), c.mit_text) << c.hoehe;
    EXPECT_TRUE(form.Preisangabe.isChecked());
    zeigen(form);
    const std::string name = c1().getartikelbezeichnung(document_company::kArtikelA);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(runs("Muster").size(), 1u) << c.hoehe;
    EXPECT_EQ(runs(name).size(), c.mit_text ? 1u : 0u) << c.hoehe;
    // 10 net at 19 %.
    EXPECT_EQ(runs(formfloat(11.9, Date())).size(), c.mit_text ? 1u : 0u) << c.hoehe;
    // Switching to net redraws the preview at once, so runs() already reads the new document.
    form.Netto.setChecked(true);
    EXPECT_EQ(runs("Netto  " + formfloat(10, Date())).size(), c.mit_text ? 1u : 0u) << c.hoehe;
    // Each case needs a fresh form. SetUp() must follow, as the test framework calls TearDown()
    // once more at the end.
    TearDown();
    SetUp();
  }
}

TEST_F(Etiketten, BarcodesOfEveryReadableKindDecodeToTheirText) {
  if (std::system("command -v zbarimg >/dev/null") != 0) GTEST_SKIP() << "zbarimg is not installed";
  struct Case {
    const char* gespeichert;
    int art;
    const char* gelesen;
  };
  // The stored kind selects the symbology. Seven digits are stored for kind 1 and eight are read,
  // because the check digit is added: 3 * (9 + 3 + 5 + 7) + 6 + 8 + 0 = 86, and 4 completes it to
  // 90.
  for (const Case& c : {Case{"4006381333931", 0, "EAN-13:4006381333931"}, Case{"9638507", 1, "EAN-8:96385074"},
                        Case{"ABC-123", 4, "CODE-39:ABC-123"}, Case{"ZR45*ART", 7, "CODE-128:ZR45*ART"},
                        Case{"Zr45art", 8, "CODE-128:Zr45art"}, Case{"12345678", 9, "CODE-128:12345678"}}) {
    barcode(c.gespeichert, c.art);
    TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
    // Enlarges the preview before it is first drawn, so that the bars get enough pixels for the
    // reader.
    form.RW.ZoomPercent = 300;
    zeigen(form);
    const std::string file = png(form, "Artikeletikett_Art" + std::to_string(c.art));
    EXPECT_EQ(report_test::run("zbarimg -q '" + file + "'"), std::string(c.gelesen) + "\n") << c.art;
    TearDown();
    SetUp();
  }
  barcode("", 0);
}

// Industrial 2 of 5, which the reader does not know, read from the bars:
// three start bars, five per digit (wide ones weigh 1, 2, 4, 7, 0; 11 is
// 0), three stop bars.
TEST_F(Etiketten, Industrial2of5IsDrawnWithTheBarsOfItsDigits) {
  for (int art : {5, 6}) {
    barcode("4711029", art);
    TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
    form.RW.ZoomPercent = 300;
    zeigen(form);
    const QImage image = QImage(QString::fromStdString(png(form, "Artikeletikett_Art" + std::to_string(art))));
    const QRect bars = dunkel(image);
    ASSERT_FALSE(bars.isEmpty());
    std::vector<int> breiten;
    // One pixel row through the middle of the dark area crosses every bar.
    const int y = bars.center().y();
    // Collects the width of each dark run. The inner loops advance to the end of a bar and then
    // over the gap, so x starts each round on a dark pixel.
    for (int x = bars.left(); x <= bars.right();) {
      int ende = x;
      while (ende <= bars.right() && qGray(image.pixel(ende, y)) < 128) ++ende;
      if (ende > x) breiten.push_back(ende - x);
      x = ende + 1;
      while (x <= bars.right() && qGray(image.pixel(x, y)) >= 128) ++x;
    }
    // Seven digits give 3 + 35 + 3 = 41 bars. A wrong count would shift every digit read below.
    ASSERT_EQ(breiten.size(), 3u + 5u * 7u + 3u) << art;
    const int schmal = *std::min_element(breiten.begin(), breiten.end());
    std::string ziffern;
    // Starts after the three start bars and takes five at a time. The last group begins at 33; at
    // 38 the condition 41 < 41 ends the loop before the stop bars.
    for (size_t i = 3; i + 3 < breiten.size(); i += 5) {
      // The wide bars of a digit add up to its value: 2 and 7 make 9, 7 and 0 make 7. Zero is the
      // exception with 4 and 7. One pixel of tolerance over the narrowest bar absorbs rounding.
      static constexpr int kGewichte[] = {1, 2, 4, 7, 0};
      int summe = 0;
      for (size_t k = 0; k < 5; ++k)
        if (breiten[i + k] > schmal + 1) summe += kGewichte[k];
      ziffern += static_cast<char>('0' + (summe == 11 ? 0 : summe));
    }
    EXPECT_EQ(ziffern, "4711029") << art;
    TearDown();
    SetUp();
  }
  barcode("", 0);
}

TEST_F(Etiketten, ATwelveDigitUpcADrawsNoBarcodeButTheLabelStillPrints) {
  barcode("123456789012", 2);
  TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
  form.EigenerName.setChecked(true);
  form.RW.ZoomPercent = 300;
  zeigen(form);
  const QImage image = QImage(QString::fromStdString(png(form, "Artikeletikett_Art2")));
  EXPECT_EQ(runs("Muster").size(), 1u);
  // Only the own name's letters are dark: nothing below its line.
  const QRect dark = dunkel(image);
  // A quarter inch, about 0.6 cm, is room for one line of text on a label 3.7 cm high.
  EXPECT_LT(dark.height(), form.RW.UnitsPerInchY() / 4);
  barcode("", 0);
}

TEST_F(Etiketten, TheModuleShrinksUntilTheCodeFitsTheLabelLessOneCentimetre) {
  if (std::system("command -v zbarimg >/dev/null") != 0) GTEST_SKIP() << "zbarimg is not installed";
  barcode("ZR45-ART-2026", 8);
  // E400 makes the label 4 cm wide, which leaves 3 cm for the code.
  TA32& form = artikel("A3B8C0D0E400F370G0H0I1J");
  form.RW.ZoomPercent = 600;
  zeigen(form);
  const int dpi = form.RW.UnitsPerInchX();
  // A tenth of the resolution is the first module tried, so a smaller one proves that at least one
  // reduction took place.
  EXPECT_LT(form.Barcode1.Modul, dpi / 10);
  const std::string file = png(form, "Artikeletikett_schmal");
  const QRect bars = dunkel(QImage(QString::fromStdString(file)));
  EXPECT_LE(bars.width(), static_cast<int>(3.0 / 2.54 * dpi) + 1);
  EXPECT_EQ(report_test::run("zbarimg -q '" + file + "'"), "CODE-128:ZR45-ART-2026\n");
  barcode("", 0);
}

TEST_F(Etiketten, BothFormsOpenWithASoundLayout) {
  TP1& adress = adressen({kHuber});
  EXPECT_TRUE(ui::test::save_png(adress, std::string(ZR_ARTEFACTS) + "/Adressetikett.png"));
  // The fixture holds one form, so the address form is closed before the article form opens.
  TearDown();
  SetUp();
  TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
  form.Preisangabe.setChecked(true);
  zeigen(form);
  EXPECT_TRUE(form.RadioGroup1.isVisible());
  EXPECT_TRUE(ui::test::save_png(form, std::string(ZR_ARTEFACTS) + "/Artikeletiketten.png"));
}

TEST_F(Etiketten, ACaptionFocusesItsFieldAndTheWheelScrollsATwentieth) {
  TA32& form = artikel("A3B8C0D0E700F370G0H0I1J");
  // The enlarged page must be taller than the scroll box, otherwise there is no bar to scroll.
  form.RW.ZoomPercent = 200;
  zeigen(form);
  ui::test::click(form.Beschriftung[4]);
  ui::test::settle();
  EXPECT_EQ(QApplication::focusWidget(), &form.EditAlign[4]);
  QScrollBar& leiste = *form.ScrollBox1.verticalScrollBar();
  ASSERT_TRUE(leiste.isVisible());
  ASSERT_GT(leiste.maximum(), 0);
  QWidget& viewport = *form.ScrollBox1.viewport();
  // One wheel notch is 120 units of angle; negative values scroll down.
  const auto drehen = [&](int rasten) {
    QWheelEvent wheel(QPointF(10, 10), viewport.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120 * rasten),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&viewport, &wheel);
  };
  drehen(-2);
  // The step is a whole number: a viewport 419 pixels high moves 20 per notch, 40 for two.
  EXPECT_EQ(leiste.value(), 2 * (viewport.height() / 20));
  drehen(5);
  // Five notches up from a position of two end at the top and not below zero.
  EXPECT_EQ(leiste.value(), 0);
}

TEST_F(Etiketten, TheArticleFormsLabelButtonOpensTheLabelsOfItsSingleArticle) {
  ASSERT_TRUE(b1_->AST.Locate("Artikelnummer", TVariant("4711"), {}));
  auto verwaltung = CreateForm<TArtikelverwaltung>();
  verwaltung->Show();
  ui::test::settle();
  ASSERT_TRUE(verwaltung->BitBtn8.isEnabled());
  std::vector<std::string> eintraege;
  std::vector<std::string> felder;
  dialogs_.form("A32", [&](TForm& shown) {
    auto& form = dynamic_cast<TA32&>(shown);
    for (int row = 0; row < form.ListBox1().count(); ++row)
      if (form.ListBox1().item(row)->isSelected()) eintraege.push_back(form.ListBox1().item(row)->text().toStdString());
    for (int n = 1; n <= 10; ++n) felder.push_back(form.feld(n));
    shown.SetModalResult(mrCancel);
  });
  verwaltung->BitBtn8.click();
  ui::test::settle();
  EXPECT_EQ(eintraege, std::vector<std::string>{document_company::kArtikelA});
  // Fields 1 to 9 come from the stored kBogen, and field 10 opens with one copy.
  EXPECT_EQ(felder, (std::vector<std::string>{"3", "8", "0", "0", "700", "370", "0", "0", "1", "1"}));
  verwaltung->Hide();
  ui::test::settle();
}

TEST_F(Etiketten, TheArticleFormsSalesListOpensTheOpenDeliveriesOfItsSingleArticle) {
  ASSERT_TRUE(b1_->AST.Locate("Artikelnummer", TVariant("4711"), {}));
  auto verwaltung = CreateForm<TArtikelverwaltung>();
  verwaltung->Show();
  ui::test::settle();
  ASSERT_TRUE(verwaltung->BitBtn12.isEnabled());
  std::vector<std::string> artikel;
  // Starts as true, so the expectation below can hold only if the handler ran and found the button
  // hidden.
  bool benachrichtigen = true;
  dialogs_.form("S1", [&](TForm& shown) {
    auto& form = dynamic_cast<TS1&>(shown);
    for (int i = 0; i < form.al.Count(); ++i) artikel.push_back(form.al[i]);
    benachrichtigen = form.BitBtn2.isVisible();
    shown.SetModalResult(mrCancel);
  });
  verwaltung->BitBtn12.click();
  ui::test::settle();
  EXPECT_EQ(artikel, std::vector<std::string>{document_company::kArtikelA});
  EXPECT_FALSE(benachrichtigen);
  verwaltung->Hide();
  ui::test::settle();
}

}  // namespace
