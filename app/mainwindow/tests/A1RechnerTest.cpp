// The desk calculator on the main window's number fields: what it starts
// from, and that its result lands in the field as the same entry typed
// there would, prices in their day's currency included.

#include <memory>
#include <string>

#include <QTest>

#include "app/data/A1DataModule_.h"
#include "app/mainwindow/TR_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/Tracking.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/Format.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::fixture_now;

constexpr int kSale = 1;       // 4711: 5 ordered and delivered at 10
constexpr int kOpen = 2;       // 4711: 3 at 12, nothing delivered
constexpr int kPurchase = 60;  // 4711: 6 at 8

class A1Rechner : public mainwindow::testing::main_window_test<A1Rechner> {
 public:
  static void seed(TC1& c1) {
    rules::testing::add_operation(c1, kSale);
    rules::testing::add_position(c1, kSale, 1, "", "4711", 5, 10);
    c1.VKART.Append();
    c1.VKART.FieldByName("Artikel").SetAsString("4711");
    c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
    c1.VKART.FieldByName("VK").SetAsInteger(kSale);
    c1.VKART.FieldByName(rules::delivery_field).SetAsString(rules::tracking_entry(1, 5));
    c1.VKART.Post();
    rules::testing::add_operation(c1, kOpen);
    rules::testing::add_position(c1, kOpen, 1, "", "4711", 3, 12);
    rules::testing::add_purchase(c1, kPurchase, 30, fixture_now());
    rules::testing::add_purchase_position(c1, kPurchase, 1, "", "4711", 6, 8);
  }

 protected:
  void SetUp() override {
    returns_ = std::make_unique<TA1DataModule>();
    returns_->DataModuleCreate();
    main_window_test::SetUp();
    window_->PageControl1.setCurrentWidget(&window_->TabSheet3);
    window_->RetNr.setText(QString::number(kSale));
    ui::test::settle();
    ASSERT_EQ(returns_->TMP_RET.RecordCount(), 1);
    // The lookup moved the sales page to the delivered sale.
    show_operation(kOpen);
    ASSERT_TRUE(module_->EK.Locate("Nr", TVariant(kPurchase), {}));
  }
  void TearDown() override {
    for (TDataSet* table : {static_cast<TDataSet*>(&module_->VKPOS), static_cast<TDataSet*>(&module_->VK),
                            static_cast<TDataSet*>(&module_->EKPOS), static_cast<TDataSet*>(&returns_->TMP_RET)})
      if (table->State() == dsEdit || table->State() == dsInsert) table->Cancel();
    main_window_test::TearDown();
    returns_.reset();
  }
  // The currency factor of a day; the fixture's company shows its money
  // converted.
  double factor(TDateTime day) {
    std::string name;
    return company_->c1().wf(day, name);
  }
  // Opens the calculator from the pop-up of field; it closes with OK and
  // the result given.
  void calculate(TDBEdit& field, QMenu& popup, QAction* entry, double result) {
    ui::DialogScript script;
    script.form("TR", [&](TForm& form) {
      dynamic_cast<TTR&>(form).aktuellergebnis = result;
      form.SetModalResult(mrOk);
    });
    emit field.customContextMenuRequested(QPoint(2, 2));
    entry->trigger();
    popup.close();
    ui::test::settle();
    EXPECT_TRUE(script.done());
  }

  std::unique_ptr<TA1DataModule> returns_;
};

TEST_F(A1Rechner, TheResultIsStoredAsTheSameEntryTypedIntoTheField) {
  TA1& w = *window_;
  const TDateTime sale_day = module_->VK.FieldByName("Datum").AsDateTime();
  const TDateTime purchase_day = module_->EK.FieldByName("Datum").AsDateTime();
  struct Case {
    TDBEdit* field;
    bool price_popup;
    double factor;
  };
  const Case cases[] = {
      {&w.VKEpreis, true, factor(sale_day)},     {&w.VKLpreis, false, factor(sale_day)},
      {&w.Versandkosten, false, factor(sale_day)}, {&w.EKEpreis, true, factor(purchase_day)},
      {&w.EKLpreis, false, factor(purchase_day)}, {&w.RetEPreis, true, factor(0)},
      {&w.EKVersandkosten, false, factor(purchase_day)}, {&w.EKVerpackung, false, factor(purchase_day)},
      {&w.Verpackung, false, factor(sale_day)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field->objectName().toStdString() + " " + c.field->Field()->FieldName());
    ASSERT_NE(c.factor, 1) << "a currency that converts";
    TField& stored = *c.field->Field();
    calculate(*c.field, c.price_popup ? w.PreisPopup : w.ZahlPopup,
              c.price_popup ? w.PreisTaschenrechner1 : w.ZahlTaschenrechner1, 40);
    const double by_calculator = stored.AsFloat();
    EXPECT_NEAR(by_calculator * c.factor, 40, 1e-9);

    // The same number typed into the field is stored alike.
    stored.DataSet()->Cancel();
    ui::test::settle();
    // Erased key by key: the purchase grid keeps no selection on entry.
    ui::test::focus(*c.field);
    ui::test::press_key(*c.field, Qt::Key_End);
    while (!c.field->text().isEmpty()) ui::test::press_key(*c.field, Qt::Key_Backspace);
    ui::test::type_text(*c.field, "40");
    ui::test::press_key(*c.field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(stored.AsFloat(), by_calculator);
    stored.DataSet()->Cancel();
    ui::test::settle();
  }
}

// The shipping cost a new operation takes from its shipping method is a
// whole-cent amount of its currency: the calculator starts from it as the
// field shows it, with no digits beyond the cents.
TEST_F(A1Rechner, ANewOperationsShippingCostReachesTheCalculatorInWholeCents) {
  TA1& w = *window_;
  w.PageControl1.setCurrentWidget(&w.TabSheet1);
  ui::test::click(w.Neu);
  TVDRTable& vk = module_->VK;
  ASSERT_EQ(vk.FieldByName("Versandart").AsInteger(), 1) << "shipped by post, 4,90 DM by default";
  double start = -1;
  std::string entry;
  ui::DialogScript script;
  script.form("TR", [&](TForm& form) {
    auto& rechner = dynamic_cast<TTR&>(form);
    start = rechner.aktuellzahl;
    entry = rechner.aktuellzahlstr;
    form.SetModalResult(mrCancel);
  });
  ui::test::focus(w.Versandkosten);
  EXPECT_EQ(w.Versandkosten.text().toStdString(), "2,51");
  emit w.Versandkosten.customContextMenuRequested(QPoint(2, 2));
  w.ZahlTaschenrechner1->trigger();
  w.ZahlPopup.close();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_DOUBLE_EQ(start, 2.51);
  EXPECT_EQ(entry, "2,51");
  vk.Delete();
}

TEST_F(A1Rechner, DoubleClickOnTheReturnsPriceStartsFromItsTextWithoutAResult) {
  TA1& w = *window_;
  TVDRTable& entries = returns_->TMP_RET;
  const double today = factor(0);
  ASSERT_DOUBLE_EQ(entries.FieldByName("EPreis").AsFloat(), 10);
  struct Case {
    const char* text;         // in the field when it is double-clicked
    double start;             // the calculator's entry
    TModalResult result;
    double stored;            // the price afterwards, stored
  };
  const Case cases[] = {
      {"7", 7, mrOk, 12.5 / today},
      // Text that is no number: the stored price as the field edits it.
      {"x", 10 * today, mrOk, 12.5 / today},
      {"7", 7, mrCancel, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.result));
    ui::test::focus(w.RetEPreis);
    w.RetEPreis.setText(QString::fromUtf8(c.text));
    double start = -1, preset = -1;
    bool ok_enabled = false;
    ui::DialogScript script;
    script.form("TR", [&](TForm& form) {
      auto& rechner = dynamic_cast<TTR&>(form);
      start = rechner.aktuellzahl;
      preset = rechner.aktuellergebnis;
      ok_enabled = rechner.OK.isEnabled();
      rechner.aktuellergebnis = 12.5;
      form.SetModalResult(c.result);
    });
    QTest::mouseDClick(&w.RetEPreis, Qt::LeftButton, {}, w.RetEPreis.rect().center());
    ui::test::settle();
    EXPECT_TRUE(script.done());
    EXPECT_NEAR(start, c.start, 1e-9);
    EXPECT_EQ(preset, 0) << "no preset result";
    EXPECT_TRUE(ok_enabled);
    EXPECT_NEAR(entries.FieldByName("EPreis").AsFloat(), c.stored, 1e-9);
    EXPECT_EQ(entries.State() == dsEdit, c.result == mrOk);
    if (entries.State() == dsEdit) entries.Cancel();
    ui::test::settle();
  }
  EXPECT_EQ(w.RetEPreis.toolTip().toStdString(), "Doppelklick für Rechner");
}

}  // namespace
