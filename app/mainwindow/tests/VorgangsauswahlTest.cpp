// The operation pickers the returns page opens with "Liste": their searches
// over the main window's operations, the invoice shown beside them, the
// status blocks, "OK" into the returns page, the payment receipt, and their
// release with the main window.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QPointer>

#include "app/data/A1DataModule_.h"
#include "app/mainwindow/O1_.h"
#include "app/mainwindow/R1_.h"
#include "app/mainwindow/tests/MainWindowTest.h"
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/DialogScript.h"

namespace {

using data::testing::fixture_now;
using mainwindow::vorgangsauswahl;

constexpr int kNoOrder = 1;    // customer 12, nothing recorded
constexpr int kOrdered = 2;    // customer 12, order recorded; invoice 3 with a cash payment
constexpr int kOther = 3;      // customer 14
constexpr int kInvoice = 3;    // stored number of the sales invoice
constexpr int kPurchase = 40;  // supplier 30, invoiced as kSupplierInvoice
constexpr int kLaterPurchase = 45;
// The R is inside the quotes, so this is an ordinary literal and not a raw string. The value is
// R'17"x and holds both kinds of quote.
const std::string kSupplierInvoice = "R'17\"x";

// The row must exist and the table's current index must be on the number. If it is not found, the
// assertion marks the test as failed and leaves this helper only; the caller carries on.
void set_field(TVDRTable& table, int nr, const char* field, const TVariant& value) {
  ASSERT_TRUE(table.FindKey({TVariant(nr)}));
  table.Edit();
  table.FieldByName(field).SetValue(value);
  table.Post();
}

// Takes the place of the payment form. It is a TForm and the interface at once, so the test can
// cast from one to the other, and its name is the one the dialog script waits for.
class payment_form : public TForm, public mainwindow::zahlungseingang_formular {
 public:
  payment_form() { SetName("Zahlungseingang"); }
  TForm& fenster() override { return *this; }
};

// Every test starts on the returns page of a main window over the seeded sales and purchase
// operations. It opens pickers through picker, types into their search fields and reads the result
// from the current row of module_'s tables or from the invoice window beside the picker.
class Vorgangsauswahl : public mainwindow::testing::main_window_test<Vorgangsauswahl> {
 public:
  static void seed(TC1& c1) {
    // Only the first pair names its type; the other braces take theirs from it.
    for (auto [nr, kunde] : {std::pair{kNoOrder, 12}, {kOrdered, 12}, {kOther, 14}}) {
      rules::testing::add_operation(c1, nr);
      set_field(c1.VK, nr, "Kunde", TVariant(kunde));
      // An operation without positions does not outlive the main window.
      rules::testing::add_position(c1, nr, 1, "", "4711", 1, 10);
    }
    // Dates count in days, so this order is two days old. The date is what sets operation 2 apart
    // from operation 1 in the status blocks.
    set_field(c1.VK, kOrdered, "BestDatum", TVariant(fixture_now() - 2));
    rules::testing::add_document(c1.VKRECH, kOrdered, kInvoice, fixture_now());
    // Edit works on the current row, so the cursor is first placed on the invoice.
    ASSERT_TRUE(c1.VKRECH.Locate("Nr", TVariant(kInvoice), {}));
    c1.VKRECH.Edit();
    c1.VKRECH.FieldByName("Forderung").SetAsFloat(100);
    c1.VKRECH.Post();
    // The payment consists of two rows tied by Nr 1: this one has date, kind and receipt, the one
    // in VKZ the invoice and the amount. It covers 50 of the 100 demanded.
    c1.VKZST.Append();
    c1.VKZST.FieldByName("Nr").SetAsInteger(1);
    c1.VKZST.FieldByName("Datum").SetAsDateTime(fixture_now());
    c1.VKZST.FieldByName("Art").SetAsInteger(3);
    c1.VKZST.FieldByName("Beleg").SetAsString("B-1");
    c1.VKZST.Post();
    c1.VKZ.Append();
    c1.VKZ.FieldByName("Nr").SetAsInteger(1);
    c1.VKZ.FieldByName("Rechnung").SetAsInteger(kInvoice);
    c1.VKZ.FieldByName("Betraggezahlt").SetAsFloat(50);
    c1.VKZ.Post();

    rules::testing::add_purchase(c1, kPurchase, 30, fixture_now());
    rules::testing::add_purchase(c1, kLaterPurchase, 31, fixture_now());
    for (int nr : {kPurchase, kLaterPurchase}) rules::testing::add_purchase_position(c1, nr, 1, "", "4711", 1, 10);
    // Shown numbers differ from stored ones.
    c1.setStandard(75, 0, 0, 0, 0, 3, 1, 1000);
    c1.setStandard(73, 0, 0, 0, 0, 3, 1, 500);
    c1.EKRECH.Append();
    c1.EKRECH.FieldByName("Vorgang").SetAsInteger(kPurchase);
    c1.EKRECH.FieldByName("Datum").SetAsDateTime(fixture_now());
    c1.EKRECH.FieldByName("Rechnung").SetAsString(kSupplierInvoice);
    c1.EKRECH.FieldByName("Forderung").SetAsFloat(80);
    c1.EKRECH.Post();
  }

 protected:
  void SetUp() override {
    // The returns module exists before the main window is set up and is released only after it, so
    // the window never runs without it.
    returns_ = std::make_unique<TA1DataModule>();
    returns_->DataModuleCreate();
    main_window_test::SetUp();
    window_->PageControl1.setCurrentWidget(&window_->TabSheet3);
    ui::test::settle();
  }
  void TearDown() override {
    main_window_test::TearDown();
    returns_.reset();
  }

  // The picker of the side, opened through "Liste".
  template <class T>
  T& picker(bool sales) {
    (sales ? window_->Verkauf : window_->Einkauf).click();
    // The side has to be chosen before this click, as it decides which picker opens. T must fit
    // the flag, TO1 for sales and TR1 for purchases, because the window is looked up by the flag
    // and then cast to T.
    window_->Liste.click();
    ui::test::settle();
    T* made = dynamic_cast<T*>(window_->offenes_fenster(sales ? mainwindow::kTO1 : mainwindow::kTR1));
    EXPECT_NE(made, nullptr);
    return *made;
  }
  // Tests add offset(75) to stored sales operation numbers and offset(73) to sales invoice numbers
  // to get what a user would type. Purchase numbers are used as stored.
  int offset(int kind) const { return company_->c1().getOffset(kind); }
  void type(QLineEdit& edit, const std::string& text) {
    // The whole text arrives as one change, so a search sees the full number and not its digits
    // one by one. Setting the text already there raises no change at all.
    edit.setText(QString::fromStdString(text));
    ui::test::settle();
  }

  std::unique_ptr<TA1DataModule> returns_;
};

TEST_F(Vorgangsauswahl, StatusBlockColours) {
  // An arbitrary value that equals none of the named colours, so a returned font colour cannot be
  // mistaken for one of them.
  constexpr TColor font = 0x123456;
  struct Case {
    // Column 0 goes by wert alone in these cases: 0 red, 1 lime, 2 blue, 3 the font colour.
    // Columns 1 and 2 are gray while bestellt is 0. Once it is 1 or 2, wert 0 gives red, 1 lime, 2
    // maroon, and an unknown 7 the font colour.
    int spalte, bestellt, wert;
    TColor farbe;
  } cases[] = {{0, 0, 0, clRed},    {0, 1, 1, clLime},   {0, 2, 2, clBlue},   {0, 3, 3, font},
               {1, 0, 0, clGray},   {2, 0, 0, clGray},   {1, 1, 0, clRed},    {2, 2, 0, clRed},
               {1, 0, 1, clLime},   {2, 1, 2, clMaroon}, {1, -1, 0, font},    {2, 1, 7, font}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.spalte << "/" << c.bestellt << "/" << c.wert);
    EXPECT_EQ(vorgangsauswahl::status_farbe(c.spalte, c.bestellt, c.wert, font), c.farbe);
  }

  // In the grid a block hides its number: text and background are one colour.
  TO1& o1 = picker<TO1>(true);
  const QAbstractItemModel& model = *o1.DBGrid1.View().model();
  // The expected table relies on the order of rows: kNoOrder first, kOrdered second.
  module_->VK.First();
  ui::test::settle();
  ASSERT_GE(model.rowCount(), 2);
  const auto colour = [&](int row, int column, int role) {
    return model.data(model.index(row, column), role).value<QColor>();
  };
  const QColor red(255, 0, 0), gray(128, 128, 128), lime(0, 255, 0), maroon(128, 0, 0);
  // No order: red, gray, gray. Ordered, undelivered, invoiced with a
  // position still open: lime, red, maroon.
  const std::vector<std::vector<QColor>> expected{{red, gray, gray}, {lime, red, maroon}};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
      EXPECT_EQ(colour(row, column, Qt::BackgroundRole), expected[row][column]);
      EXPECT_EQ(colour(row, column, Qt::ForegroundRole), expected[row][column]);
    }
  EXPECT_EQ(colour(0, 3, Qt::BackgroundRole), QColor(255, 255, 255)) << "other columns are drawn normally";
}

TEST_F(Vorgangsauswahl, NumberSearchesUseTheShownNumbers) {
  TO1& o1 = picker<TO1>(true);
  type(o1.Edit1, std::to_string(kOrdered + offset(75)));
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), kOrdered);
  // Text that is no number must leave the cursor where the search before put it.
  type(o1.Edit1, "x");
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), kOrdered) << "no number, no move";
  // Switching to the search by customer empties the field and changes the index, so the 14 typed
  // next is a customer and leads to operation 3.
  o1.SpeedButton2.click();
  ui::test::settle();
  EXPECT_TRUE(o1.Edit1.text().isEmpty());
  EXPECT_EQ(module_->VK.IndexName(), "idxKundeNr");
  type(o1.Edit1, "14");
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), kOther);
  o1.SpeedButton1.click();

  TR1& r1 = picker<TR1>(false);
  // There is no purchase 41. The search goes on to the next higher key, 45, although 40 is closer
  // in value.
  type(r1.Edit1, std::to_string(kPurchase + 1));
  EXPECT_EQ(module_->EK.FieldByName("Nr").AsInteger(), kLaterPurchase) << "the nearest key";
}

TEST_F(Vorgangsauswahl, SalesInvoiceSearchShowsTheInvoiceUntilThePickerIsClicked) {
  TO1& o1 = picker<TO1>(true);
  o1.SpeedButton2.click();  // by customer: walks from the customer's first operation
  module_->VK.First();
  const std::string typed = std::to_string(kInvoice + offset(73));
  type(o1.Edit2, typed);
  mainwindow::rechnungsanzeige& shown = o1.begleiter();
  EXPECT_TRUE(shown.isVisible());
  EXPECT_EQ(shown.Caption(), "Rechnung Nr. " + typed + "/" + std::to_string(kOrdered + offset(75)));
  // Invoice 3 belongs to operation 2. An operation numbered 3 exists too, so confusing the two
  // numbers would land on the wrong row.
  EXPECT_EQ(module_->VK.FieldByName("Nr").AsInteger(), kOrdered);
  ASSERT_EQ(shown.Rechnung.rowCount(), 1);
  EXPECT_EQ(shown.Rechnung.item(0, 4)->text().toStdString(), "12");
  ASSERT_EQ(shown.Zahlungen.rowCount(), 1);
  EXPECT_EQ(shown.Zahlungen.item(0, 1)->text().toStdString(), "Kasse");
  EXPECT_EQ(shown.Zahlungen.item(0, 2)->text().toStdString(), "B-1");

  ui::test::click(*o1.DBGrid1.View().viewport());
  EXPECT_FALSE(shown.isVisible());

  // The invoice window is already hidden here, so a search without a hit must not bring it back.
  type(o1.Edit2, std::to_string(999 + offset(73)));
  EXPECT_FALSE(shown.isVisible()) << "an invoice number without a row does nothing";
  o1.SpeedButton1.click();
}

TEST_F(Vorgangsauswahl, ActivationHidesTheInvoiceAndLeavingEmptiesTheInvoiceSearch) {
  TO1& o1 = picker<TO1>(true);
  mainwindow::rechnungsanzeige& shown = o1.begleiter();
  const auto send = [](QWidget& window, QEvent::Type type) {
    // sendEvent delivers at once, so the outcome depends neither on the window system nor on
    // settling.
    QEvent event(type);
    QApplication::sendEvent(&window, &event);
  };
  const std::string typed = std::to_string(kInvoice + offset(73));
  type(o1.Edit2, typed);
  ASSERT_TRUE(shown.isVisible());
  send(shown, QEvent::WindowDeactivate);
  EXPECT_FALSE(shown.isVisible()) << "the invoice hides when it loses the activation";

  // The deactivation above has hidden the window, so it is shown again to give the picker's
  // activation something to hide.
  shown.Show();
  send(o1, QEvent::WindowActivate);
  send(o1, QEvent::WindowActivate);
  EXPECT_FALSE(shown.isVisible()) << "the picker's activation hides it";
  o1.Edit2.setText("12x");
  send(o1, QEvent::WindowDeactivate);
  EXPECT_TRUE(o1.Edit2.text().isEmpty());
}

TEST_F(Vorgangsauswahl, SupplierInvoiceNumberWithQuotesFindsItsRow) {
  TR1& r1 = picker<TR1>(false);
  // Starting from the last purchase, 45, makes sure that arriving at 40 is the work of the search.
  module_->EK.Last();
  type(r1.Edit2, kSupplierInvoice);
  EXPECT_TRUE(r1.begleiter().isVisible());
  EXPECT_EQ(r1.begleiter().Caption(), "Rechnung Nr. " + kSupplierInvoice);
  EXPECT_EQ(module_->EK.FieldByName("Nr").AsInteger(), kPurchase);
  EXPECT_EQ(r1.begleiter().Rechnung.item(0, 4)->text().toStdString(), "30");
  // Hidden by hand, so that the check after the next search cannot be met by the window still open
  // from this one.
  r1.begleiter().Hide();
  // Pasted between quotes into a filter, this text would be true for every row. Taken as a plain
  // value it matches no invoice number, and the window stays hidden.
  type(r1.Edit2, "' OR ''='");
  EXPECT_FALSE(r1.begleiter().isVisible());
}

TEST_F(Vorgangsauswahl, OkWritesOnlyIntoTheReturnsPageOfItsMode) {
  // The number is written only when the returns page is in front and its mode matches the picker's
  // side; the six cases break one or both of these conditions for each picker.
  struct Case {
    bool sales_picker;
    bool returns_page;
    bool sales_mode;
    bool written;
  } cases[] = {{true, true, true, true},   {true, true, false, false},  {true, false, true, false},
               {false, true, false, true}, {false, true, true, false}, {false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sales_picker << c.returns_page << c.sales_mode);
    TA1& w = *window_;
    // The case before may have left another page in front, and "Liste" is reached from this one.
    w.PageControl1.setCurrentWidget(&w.TabSheet3);
    vorgangsauswahl& p = c.sales_picker ? static_cast<vorgangsauswahl&>(picker<TO1>(true))
                                        : static_cast<vorgangsauswahl&>(picker<TR1>(false));
    TVDRTable& table = c.sales_picker ? module_->VK : module_->EK;
    ASSERT_TRUE(table.FindKey({TVariant(c.sales_picker ? kOrdered : kPurchase)}));
    (c.sales_mode ? w.Verkauf : w.Einkauf).click();
    if (!c.returns_page) w.PageControl1.setCurrentWidget(&w.TabSheet1);
    // Set after the clicks on side and page, so that a "0" at the end proves OK wrote nothing.
    w.RetNr.setText("0");
    ui::test::settle();
    p.OKButton.click();
    ui::test::settle();
    // A sales operation appears with its offset, a purchase with its stored number.
    const std::string expected = c.sales_picker ? std::to_string(kOrdered + offset(75)) : std::to_string(kPurchase);
    EXPECT_EQ(w.RetNr.text().toStdString(), c.written ? expected : "0");
    EXPECT_FALSE(p.isVisible()) << "the picker closes in every case";
  }
}

TEST_F(Vorgangsauswahl, PaymentReceiptOpensForTheOperationsCustomer) {
  TO1& o1 = picker<TO1>(true);
  session::registriere_modul(mainwindow::kTZahlungseingang, []() -> std::unique_ptr<session::sitzungsmodul> {
    return std::make_unique<payment_form>();
  });
  ASSERT_TRUE(module_->VK.FindKey({TVariant(kOther)}));
  int startkunde = -1;
  ui::DialogScript script;
  // The answer is prepared before the click, since the form is modal and needs a result to close.
  // The handler also copies the start customer out while the form exists; -1 would show that it
  // never ran.
  script.form("Zahlungseingang", [&](TForm& form) {
    startkunde = dynamic_cast<mainwindow::zahlungseingang_formular&>(form).startkunde;
    form.SetModalResult(mrOk);
  });
  o1.Zahlungseingang.click();
  ui::test::settle();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(startkunde, 14);
}

TEST_F(Vorgangsauswahl, PickersAndTheirInvoicesGoWithTheMainWindow) {
  TO1& o1 = picker<TO1>(true);
  TR1& r1 = picker<TR1>(false);
  EXPECT_EQ(&picker<TR1>(false), &r1) << "made once, shown again";
  // Widgets may have different parents, so their rectangles are compared in the coordinates of the
  // window.
  const auto in_window = [](const QWidget& widget) {
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
  };
  EXPECT_FALSE(in_window(o1.Zahlungseingang).intersects(in_window(o1.OKButton)));
  // right() is the last pixel inside, so adding 1 gives the first one beyond. OK must start at
  // least 4 pixels after the search field and end at least 8 before the window's edge.
  EXPECT_GE(in_window(r1.OKButton).left(), in_window(r1.Edit2).right() + 1 + 4);
  EXPECT_LE(in_window(r1.OKButton).right() + 1, r1.ClientWidth() - 8);
  const std::filesystem::path folder = ZR_ARTEFACTS;
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(ui::test::save_png(o1, (folder / "O1.png").string()));
  EXPECT_TRUE(ui::test::save_png(r1, (folder / "R1.png").string()));
  // A QPointer turns null when its widget is destroyed, which makes the release visible. The
  // references o1 and r1 must not be used after the reset below.
  const QPointer<QWidget> sales(&o1), purchase(&r1), sales_invoice(&o1.begleiter()),
      purchase_invoice(&r1.begleiter());
  window_.reset();
  EXPECT_TRUE(sales.isNull());
  EXPECT_TRUE(purchase.isNull());
  EXPECT_TRUE(sales_invoice.isNull());
  EXPECT_TRUE(purchase_invoice.isNull());
}

}  // namespace
