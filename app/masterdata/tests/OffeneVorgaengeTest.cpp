// The lists of unfinished sales and purchase operations: which operations
// the rebuild lists and why, the view by the check boxes, the number offset
// in grid and print, reasons that run on under a fresh page head, and the
// windows the main window keeps through the registry.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTableView>
#include <QTest>

#include "app/data/B1_.h"
#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Datenbank.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/Formulare.h"
#include "app/masterdata/A37_.h"
#include "app/masterdata/Formulare.h"
#include "app/masterdata/tests/Aufzeichnung.h"
#include "app/report/testing/ReportTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "engine/access/VDRTable.h"
#include "platform/ui/DialogScript.h"

namespace {

using namespace rules::testing;
using masterdata_test::aufzeichnung;

constexpr const char* kArtikel = "OV*0000*0000";
constexpr int kKunde = 1000, kLieferant = 70001;

void set_field(TVDRTable& table, const char* field, const TVariant& value) {
  table.Edit();
  table.FieldByName(field).SetAsVariant(value);
  table.Post();
}

// A sales operation of positions each ordered anzahl, of which geliefert
// went out and berechnet was invoiced; one title per position.
void sales(TC1& c1, int vg, int positions, double anzahl, double geliefert, double berechnet) {
  add_operation(c1, vg);
  set_field(c1.VK, "Kunde", TVariant(kKunde));
  std::vector<int> indexes;
  for (int p = 1; p <= positions; ++p) {
    const int index = add_position(c1, vg, p, "Titel " + std::to_string(p), kArtikel, anzahl);
    EXPECT_TRUE(c1.VKPOS.FindKey({TVariant(vg), TVariant(index)}));
    set_field(c1.VKPOS, "Bezeichnung", TVariant(std::string("Schraube mit langer Bezeichnung")));
    set_field(c1.VKPOS, "Einheit", TVariant(std::string("Stk")));
    indexes.push_back(index);
  }
  c1.VKaddBestellung(vg);
  if (geliefert > 0) {
    for (const int index : indexes) set_current_quantity(c1, vg, index, geliefert);
    c1.VKaddLieferung(vg, vg * 10 + 1);
  }
  if (berechnet > 0) {
    for (const int index : indexes) set_current_quantity(c1, vg, index, berechnet);
    c1.VKaddRechnung(vg, vg * 10 + 2);
  }
}

void invoice(TC1& c1, int vg, int nr, double forderung, double bezahlt) {
  c1.VKRECH.Append();
  c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vg);
  c1.VKRECH.FieldByName("Nr").SetAsInteger(nr);
  c1.VKRECH.FieldByName("Datum").SetAsDateTime(EncodeDate(2026, 2, 1));
  c1.VKRECH.FieldByName("Forderung").SetAsFloat(forderung);
  c1.VKRECH.FieldByName("Bezahlt").SetAsFloat(bezahlt);
  c1.VKRECH.Post();
}

class OpenDocuments : public data::testing::shared_company<OpenDocuments, report_test::ReportTest> {
 public:
  static void seed(TC1& c1) {
    c1.seteinstellung(1, 0, "Muster Handel GmbH", "");
    c1.seteinstellung(42, EncodeDate(2002, 1, 1), "EUR|1", "");
    add_stock(c1, kArtikel, 1000);
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(kKunde);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.FieldByName("Name1").SetAsString("Kunde Eins");
    c1.KK.Post();
    // 1: done, 0.05 unpaid; 2: done, 0.11 unpaid (paid as a negative
    // amount); 3: nothing delivered; 4: no tracking rows but unpaid.
    sales(c1, 1, 1, 2, 2, 2);
    invoice(c1, 1, 11, 100, 99.95);
    sales(c1, 2, 1, 2, 2, 2);
    invoice(c1, 2, 21, 100, -99.89);
    sales(c1, 3, 1, 2, 0, 0);
    add_operation(c1, 4);
    invoice(c1, 4, 41, 50, 0);
    // 5: seventy titles, nothing delivered: a reason longer than a page.
    sales(c1, 5, 70, 2, 0, 0);
    // Purchase 12 ordered, nothing received.
    c1.setStandard(80, 0, 0, 0, 0, 3, 1, 1000);
    add_purchase(c1, 12, kLieferant, EncodeDate(2026, 2, 1));
    add_purchase_position(c1, 12, 1, "", kArtikel, 5);
    c1.EKaddBestellung(12);
  }

 protected:
  static TC1& c1() { return company_->c1(); }

  template <class Form>
  std::unique_ptr<Form> open() {
    auto form = CreateForm<Form>();
    form->Show();
    ui::test::settle();
    return form;
  }
  static std::vector<std::string> column(TOffeneVorgaenge& form, int c) {
    std::vector<std::string> cells;
    for (int row = 0; row < form.op; ++row) cells.push_back(form.DBGrid1.CellText(row, c));
    return cells;
  }
};

TEST_F(OpenDocuments, SalesListsWhatIsUndeliveredUninvoicedOrUnpaidAboveTenCents) {
  auto form = open<TA37>();
  EXPECT_EQ(form->op, 3);
  EXPECT_TRUE(form->DBGrid1.isVisible());
  EXPECT_EQ(column(*form, 0), (std::vector<std::string>{"2", "3", "5"}));
  EXPECT_EQ(column(*form, 4), (std::vector<std::string>{"ok", "unvollständig", "unvollständig"}));
  EXPECT_EQ(column(*form, 5), (std::vector<std::string>{"ok", "unvollständig", "unvollständig"}));
  EXPECT_EQ(column(*form, 6).front(), "0,11 EUR");
  EXPECT_EQ(column(*form, 3).front(), c1().getkundenname(kKunde));
  form->Arbeitstabelle.Locate("Nr", TVariant(3), {});
  EXPECT_NE(form->Arbeitstabelle.FieldByName("LGrund").AsString().find(kArtikel), std::string::npos);
  EXPECT_NE(form->Arbeitstabelle.FieldByName("RGrund").AsString(), "");
  form->Hide();
}

TEST_F(OpenDocuments, TheCheckBoxesChooseTheView) {
  auto form = open<TA37>();
  struct fall {
    bool lieferung, rechnung, zahlung;
    std::vector<std::string> vorgaenge;
  };
  const fall faelle[] = {{true, false, false, {"3", "5"}},
                         {false, true, false, {"3", "5"}},
                         {false, false, true, {"2"}},
                         {true, false, true, {"2", "3", "5"}},
                         {true, true, true, {"2", "3", "5"}}};
  for (const fall& f : faelle) {
    form->CheckBox1.setChecked(f.lieferung);
    form->CheckBox2.setChecked(f.rechnung);
    form->CheckBox3.setChecked(f.zahlung);
    ui::test::settle();
    EXPECT_EQ(column(*form, 0), f.vorgaenge) << f.lieferung << f.rechnung << f.zahlung;
  }
  for (QCheckBox* box : {&form->CheckBox1, &form->CheckBox2, &form->CheckBox3}) box->setChecked(false);
  ui::test::settle();
  EXPECT_EQ(form->op, 0);
  EXPECT_FALSE(form->DBGrid1.isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  form->Hide();
}

TEST_F(OpenDocuments, PurchaseNumbersCarryTheirOffsetInGridAndPrint) {
  auto form = open<TA38>();
  ASSERT_EQ(form->op, 1);
  EXPECT_EQ(form->DBGrid1.CellText(0, 0), "1012");
  EXPECT_EQ(form->DBGrid1.CellText(0, 2), std::to_string(kLieferant));
  EXPECT_EQ(form->DBGrid1.CellText(0, 4), "unvollständig");
  c1().seteinstellung(92, 0, "FALSE", "");
  aufzeichnung recorded(form->rw);
  report_test::printer_to_pdf(dir_.path().toStdString() + "/eingaenge.pdf", 150);
  form->BitBtn45.click();
  ui::test::settle();
  EXPECT_EQ(recorded.with("1012").size(), 1u);
  EXPECT_EQ(recorded.with("Liste offener Aufträge - Muster Handel GmbH").size(), 1u);
  EXPECT_EQ(form->rw.Title, "Liste offener Eingänge per " + strichdatetostr(Date()));
  form->Hide();
}

TEST_F(OpenDocuments, ALongReasonContinuesUnderAFreshHead) {
  auto form = open<TA37>();
  c1().seteinstellung(92, 0, "FALSE", "");
  aufzeichnung recorded(form->rw);
  report_test::printer_to_pdf(dir_.path().toStdString() + "/ausgaenge.pdf", 150);
  form->BitBtn45.click();
  ui::test::settle();
  ASSERT_GE(recorded.pages(), 2);
  // Every page has its head; the reasons of operation 5 go on on page 2.
  for (int page = 1; page <= recorded.pages(); ++page) EXPECT_EQ(recorded.with("Auftrag", page).size(), 1u) << page;
  EXPECT_FALSE(recorded.with(kArtikel, 1).empty());
  EXPECT_FALSE(recorded.with(kArtikel, 2).empty());
  // Nothing of a reason is printed below the limit.
  for (const aufzeichnung::run& r : recorded.runs()) EXPECT_LT(r.y, 20.5) << r.text;
  form->Hide();
}

TEST_F(OpenDocuments, AufsuchenPositionsTheMainWindowsOperation) {
  TB1 b1;
  b1.B1Create();
  auto form = open<TA37>();
  b1.VK.Locate("Nr", TVariant(1), {});
  ASSERT_TRUE(form->Ansicht.Locate("Nr", TVariant(3), {}));
  form->BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(b1.VK.FieldByName("Nr").AsInteger(), 3);
  form->Hide();
}

// Mouse and keys as the window system delivers them to the list's window.
void click_in(TForm& window, QWidget& widget, QPoint at) {
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget.mapTo(&window, at));
  ui::test::settle();
}

void click_in(TForm& window, QWidget& widget) { click_in(window, widget, widget.rect().center()); }

TEST_F(OpenDocuments, BesideTheModalMainWindowTheListIsWorkedByMouseAndKeys) {
  TB1 b1;
  b1.B1Create();
  masterdata::formulare_registrieren();
  auto main = CreateForm<TA1>();
  ASSERT_TRUE(b1.VK.Locate("Nr", TVariant(1), {}));
  ui::DialogScript script;
  script.form("A1", [&](TForm& shown) {
    main->PageControl1.setCurrentWidget(&main->TabSheet2);
    main->OffeneAusgaenge1->trigger();
    ui::test::settle();
    auto* list = dynamic_cast<TA37*>(&main->offenes_fenster(mainwindow::kTA37)->fenster());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(list->op, 3);
    // The columns share the grid's width 3, 5, 3, 13, 3, 3, 5 out of 35.
    const int client = list->DBGrid1.ClientWidth();
    EXPECT_GT(client, 600);
    const int shares[] = {3, 5, 3, 13, 3, 3, 5};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(list->DBGrid1.View().columnWidth(c), client * shares[c] / 35 - 1) << c;
    // At its first size a flag's text is shown whole in its share.
    const int flag = list->DBGrid1.View().fontMetrics().horizontalAdvance(QString::fromUtf8("unvollständig"));
    EXPECT_GE(list->DBGrid1.View().columnWidth(4), flag + 8);
    // A click chooses the third row, a key the one above it; the main
    // window's operation stays.
    QTableView& view = list->DBGrid1.View();
    click_in(*list, *view.viewport(), view.visualRect(view.model()->index(2, 3)).center());
    EXPECT_EQ(list->Ansicht.FieldByName("Nr").AsInteger(), 5);
    QTest::keyClick(list->windowHandle(), Qt::Key_Up);
    ui::test::settle();
    EXPECT_EQ(list->Ansicht.FieldByName("Nr").AsInteger(), 3);
    EXPECT_EQ(b1.VK.FieldByName("Nr").AsInteger(), 1);
    // "Aufsuchen" shows it on the main window's sales page.
    click_in(*list, list->BitBtn2);
    EXPECT_EQ(b1.VK.FieldByName("Nr").AsInteger(), 3);
    EXPECT_EQ(main->PageControl1.currentWidget(), &main->TabSheet1);
    EXPECT_TRUE(list->isVisible());
    click_in(*list, list->BitBtn4);
    EXPECT_FALSE(list->isVisible()) << "Schließen";
    // Open again when the session ends.
    main->OffeneAusgaenge1->trigger();
    ui::test::settle();
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->Ansicht.Active());
    shown.SetModalResult(mrOk);
  });
  EXPECT_EQ(main->ShowModal(), mrOk);
  EXPECT_TRUE(script.done());
  // The session's end frees the list and deletes its work table without a
  // word to the user (an unscripted message fails the test).
  main.reset();
  TVDRTable work;
  work.SetDatabaseName(Datenbank);
  work.SetTableName("OffeneAusgaenge");
  EXPECT_FALSE(work.Exists());
}

TEST_F(OpenDocuments, TheMainWindowKeepsTheFormsWithTheirWorkTables) {
  masterdata::formulare_registrieren();
  for (auto [klasse, tabelle] : {std::pair{mainwindow::kTA37, "OffeneAusgaenge"}, std::pair{mainwindow::kTA38, "OffeneEingaenge"}}) {
    auto form = mainwindow::erzeuge_formular(klasse);
    ASSERT_NE(form, nullptr) << klasse;
    ASSERT_NE(form->arbeitstabelle(), nullptr);
    EXPECT_TRUE(form->arbeitstabelle()->Active());
    EXPECT_EQ(form->arbeitstabelle()->TableName(), tabelle);
  }
}

}  // namespace
