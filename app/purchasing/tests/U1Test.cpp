// The incoming invoice: the work table's totals and converters, what a
// document books into stock, tracking, balance, VAT lines and rate
// entries, the lines a new document offers, the refused and failed
// bookings that change nothing, the printed copies and files, and its
// opening from the purchase page.

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "app/rules/Tracking.h"
#include "platform/rtl/DateTime.h"
#include "app/mainwindow/A1_.h"
#include "app/mainwindow/TR_.h"
#include "app/purchasing/Formulare.h"
#include "app/purchasing/U1_.h"
#include "app/purchasing/tests/PurchasingTest.h"
#include "app/report/Email_.h"
#include "app/report/testing/TableDump.h"
#include "platform/print/RecordingCanvas.h"
#include "platform/print/SystemPrinter.h"

namespace purchasing_test {
namespace {

namespace fs = std::filesystem;
using report_test::Word;

constexpr int kZeile = 301;       // the converters on one line
constexpr int kMittel = 302;      // 10 at 2.00 onto 20 at 1.50
constexpr int kRetoure = 303;     // a customer's return
constexpr int kSaetze = 304;      // 19 %, 7 % and shipping
constexpr int kDreizehn = 305;    // thirteen rates
constexpr int kDrei = 306;        // three positions, the second invoiced
constexpr int kOffen = 307;       // 10 with 4 invoiced, and −3
constexpr int kUeber = 308;       // invoiced beyond the order
constexpr int kFehler = 309;      // the stock booking fails
constexpr int kKopien = 310;      // printed and mailed
constexpr int kGruppen = 311;     // two groups, the first line of group 2 at 0
constexpr int kRegister = 312;    // opened from the purchase page
constexpr int kLang = 313;        // lines down to the totals' limit
constexpr int kVoll = 314;        // the tracking of invoices is nearly full
constexpr int kWaehrung = 315;    // dates across currency changes
constexpr int kAusgabe = 316;     // outputs that fail
constexpr int kSchliessen = 317;  // closed by the person
constexpr int kCent = 318;        // 5 at 12,10 and 19 %: VAT of half a cent
constexpr int kGutschrift = 319;  // a customer's return, not credited
constexpr int kOhneBriefkopf = 320;  // a customer's return credited
const std::string A = document_company::kArtikelA;
const std::string B = document_company::kArtikelB;
const std::string K = document_company::kArtikelKnapp;

class U1 : public purchasing_fixture<U1> {
 public:
  static void seed(TC1& c1) {
    purchase_company::seed(c1);
    using p = purchase_company;
    for (const int vg : {kZeile, kMittel, kSaetze, kDreizehn, kDrei, kOffen, kUeber, kFehler, kKopien, kGruppen,
                         kRegister, kLang, kVoll, kWaehrung, kAusgabe, kSchliessen})
      p::add_operation(c1, vg);
    p::add_operation(c1, kRetoure, document_company::kKundeMitMail, 1);
    p::add_operation(c1, kCent);
    for (const int vg : {kGutschrift, kOhneBriefkopf}) p::add_operation(c1, vg, document_company::kKundeMitMail, 1);
    p::add_position(c1, kCent, A, 5, 1);
    p::add_position(c1, kGutschrift, B, 1, 5);
    p::add_position(c1, kOhneBriefkopf, B, 1, 5);
    p::add_position(c1, kZeile, A, 1, 100);
    p::add_position(c1, kMittel, A, 10, 2);
    p::add_position(c1, kRetoure, B, 4, 5);
    p::add_position(c1, kSaetze, A, 2, 10, 1, "", 1);
    p::add_position(c1, kSaetze, B, 1, 20, 1, "", 2);
    c1.EK.Locate("Nr", TVariant(kSaetze), {});
    c1.EK.Edit();
    c1.EK.FieldByName("VK").SetAsFloat(5 * (1 + c1.getUstSatz(Date(), 1)));
    c1.EK.Post();
    for (int i = 0; i < 13; ++i) p::add_position(c1, kDreizehn, A, 1, 1);
    p::add_position(c1, kDrei, A, 1, 10);
    p::add_position(c1, kDrei, B, 2, 20);
    p::add_position(c1, kDrei, K, 3, 30);
    p::add_position(c1, kOffen, A, 10, 1);
    p::add_position(c1, kOffen, B, -3, 1);
    p::add_position(c1, kUeber, A, 2, 1);
    p::add_position(c1, kFehler, A, 3, 10);
    p::add_position(c1, kKopien, A, 2, 10);
    p::add_position(c1, kGruppen, A, 1, 1, 1, "Erste");
    p::add_position(c1, kGruppen, B, 2, 1, 2, "Zweite");
    p::add_position(c1, kGruppen, K, 3, 1, 2, "Zweite");
    p::add_position(c1, kRegister, A, 1, 10);
    p::add_position(c1, kVoll, A, 100, 1);
    p::add_position(c1, kWaehrung, A, 1, 1);
    p::add_position(c1, kAusgabe, A, 4, 10);
    p::add_position(c1, kSchliessen, A, 5, 10);
    // Two currencies to come, the first at the factor 1.
    c1.seteinstellung(42, EncodeDate(2100, 1, 1), "ZUK|1", "");
    c1.seteinstellung(42, EncodeDate(2101, 1, 1), "ZWEI|2", "");
    for (int i = 0; i < 31; ++i) p::add_position(c1, kLang, i % 2 ? A : B, 1 + i, 1);
    for (const int vg : {kZeile, kMittel, kRetoure, kSaetze, kDreizehn, kDrei, kOffen, kUeber, kFehler, kKopien,
                         kGruppen, kRegister, kLang, kVoll, kWaehrung, kAusgabe, kSchliessen, kCent, kGutschrift, kOhneBriefkopf})
      c1.EKaddBestellung(vg);
  }

 protected:
  void TearDown() override {
    if (form_) close();
    purchasing_fixture<U1>::TearDown();
  }
  // Opens the form on operation vg as the purchase page does.
  TU1& open(int vg) {
    stand_on(vg);
    c1().EKaddBestellung(vg);
    main_window_.EKsperreaufgehoben = true;
    form_ = CreateForm<TU1>();
    form_->Show();
    ui::test::settle();
    return *form_;
  }
  void close() {
    form_->Hide();
    ui::test::settle();
    form_.reset();
  }
  // Chooses the last stored document of the list.
  void choose_last() {
    form_->ComboBox1.setCurrentIndex(form_->ComboBox1.count() - 1);
    form_->ComboBox1Exit();
  }
  // Sets a field of the line numbered i1.
  void set(int i1, const char* field, double value) {
    TVDRTable& t = form_->U1datenmodul.TMP_EK_R;
    ASSERT_TRUE(t.Locate("I1", TVariant(i1), {}));
    t.Edit();
    t.FieldByName(field).SetAsFloat(value);
    t.Post();
  }
  double field(int i1, const char* name) {
    TVDRTable& t = form_->U1datenmodul.TMP_EK_R;
    EXPECT_TRUE(t.Locate("I1", TVariant(i1), {}));
    return t.FieldByName(name).AsFloat();
  }
  std::vector<std::pair<int, double>> listed() {
    std::vector<std::pair<int, double>> out;
    for (const TU1::line& l : form_->lines())
      if (!l.extra_cost()) out.emplace_back(l.i1, l.anzahl);
    return out;
  }
  // "Speichern"; the form closes with OK.
  void speichern() {
    form_->BitBtn2.click();
    ui::test::settle();
    EXPECT_EQ(form_->ModalResult(), mrOk);
    close();
  }
  void set_stock(const std::string& artikel, double berechnet, double mittel) {
    TVDRTable& aei = c1().AEI;
    ASSERT_TRUE(aei.FindKey({TVariant(artikel.substr(0, artikel.find('*'))), TVariant(artikel)}));
    aei.Edit();
    aei.FieldByName("EKberechnet").SetAsFloat(berechnet);
    aei.FieldByName("EKMittel").SetAsFloat(mittel);
    aei.Post();
  }
  double saldo() { return number("SELECT saldo FROM kk WHERE nr=" + IntToStr(purchase_company::kLieferant)); }
  std::string stabw(int vg) {
    const auto query =
        data::company_query("SELECT stabw FROM ekrech WHERE vorgang=" + IntToStr(vg) + " ORDER BY nr DESC");
    query->Open();
    return query->Eof() ? "-" : query->Fields()[0].AsString();
  }
  static std::vector<std::string> booked_tables() { return {"EKRECH", "KK", "EKUST", "AEI", "EKART", "EK"}; }

  std::unique_ptr<TU1> form_;
};

TEST_F(U1, TheLinesCarryTheDocumentTotalsAndConvertEntries) {
  stand_on(kZeile);
  TU1datenmodul modul;
  TVDRTable& t = modul.TMP_EK_R;
  t.Append();
  t.FieldByName("I1").SetAsInteger(1);
  t.FieldByName("Anzahl").SetAsFloat(1);
  t.FieldByName("Preis").SetAsFloat(100);
  t.FieldByName("Steuer").SetAsFloat(0.19);
  t.FieldByName("Datum").SetAsDateTime(Date());
  t.Post();
  // Amounts in whole cents of the day's currency, kept in the base unit.
  EXPECT_DOUBLE_EQ(t.FieldByName("gpreis").AsFloat(), cents_at(100, Date()));
  EXPECT_DOUBLE_EQ(t.FieldByName("netto").AsFloat(), t.FieldByName("gpreis").AsFloat());
  const double vorsteuer = cents_at(cents_at(100, Date()) * 0.19, Date());
  EXPECT_NEAR(t.FieldByName("vorsteuer").AsFloat(), vorsteuer, 1e-9);
  const double brutto = cents_at(100, Date()) + vorsteuer;
  EXPECT_NEAR(t.FieldByName("brutto").AsFloat(), brutto, 1e-9);
  // The discount of the open document row.
  module_->EKRECH.Append();
  module_->EKRECH.FieldByName("Skonto").SetAsInteger(3);
  t.Refresh();
  EXPECT_NEAR(t.FieldByName("zb").AsFloat(), brutto * 0.97, 1e-9);
  module_->EKRECH.Cancel();

  t.Edit();
  const struct {
    const char* entry;
    double stored;
  } rates[] = {{"7", 0.07}, {"19", 0.19}, {"abc", 0}};
  for (const auto& r : rates) {
    t.FieldByName("Steuer").SetText(r.entry);
    EXPECT_NEAR(t.FieldByName("Steuer").AsFloat(), r.stored, 1e-12) << r.entry;
  }
  std::string name;
  const double f = c1().wf(Date(), name);
  QLineEdit faktor, waehrung;
  waehrung.setText("USD");
  modul.SetForm(&faktor, &waehrung);
  const struct {
    const char* faktor;
    double k;
  } factors[] = {{"2", 2}, {"0", 1}, {"x", 1}, {"0,5", 0.5}};
  for (const auto& c : factors) {
    faktor.setText(c.faktor);
    t.FieldByName("Preis").SetText("10");
    EXPECT_NEAR(t.FieldByName("Preis").AsFloat(), 10 / f / c.k, 1e-9) << c.faktor;
    EXPECT_EQ(t.FieldByName("Preis").Text(), "10") << c.faktor;
    EXPECT_EQ(t.FieldByName("Preis").DisplayText(), "10,00 USD") << c.faktor;
  }
  modul.SetForm(nullptr, nullptr);
  const double before = t.FieldByName("Preis").AsFloat();
  EXPECT_EQ(t.FieldByName("Preis").DisplayText(), "");
  t.FieldByName("Preis").SetText("55");
  EXPECT_DOUBLE_EQ(t.FieldByName("Preis").AsFloat(), before);
  t.Cancel();
}

TEST_F(U1, QuantityAndPriceChangesMoveTheMeanPriceOnce) {
  set_stock(A, 20, 1.5);
  const double saldo_vorher = saldo();
  open(kMittel);
  ASSERT_EQ(form_->ComboBox1.currentText().toStdString(), TU1::kNeu);
  set(1, "Preis", 2);
  speichern();
  EXPECT_DOUBLE_EQ(stock(A, "EKberechnet"), 30);
  EXPECT_NEAR(stock(A, "EKMittel"), 50.0 / 30, 1e-9);
  // The claim is the printed total, in whole cents.
  const auto claim_of = [this](double anzahl, double preis) {
    return cents_at(line_amount_at(preis, anzahl, Date()) * (1 + c1().getUstSatz(Date(), 1)), Date());
  };
  EXPECT_NEAR(saldo(), saldo_vorher - claim_of(10, 2), 1e-9);

  // 10 at 2.00 out, 8 at 2.50 in.
  open(kMittel);
  choose_last();
  EXPECT_DOUBLE_EQ(field(1, "Altanzahl"), 10);
  set(1, "Anzahl", 8);
  set(1, "Preis", 2.5);
  speichern();
  EXPECT_DOUBLE_EQ(stock(A, "EKberechnet"), 28);
  EXPECT_NEAR(stock(A, "EKMittel"), 50.0 / 28, 1e-9);
  // The balance moves by the change of the claim only.
  EXPECT_NEAR(saldo(), saldo_vorher - claim_of(8, 2.5), 1e-9);

  // Saved again unchanged: nothing is booked.
  const auto before = report_test::tables({"AEI", "EKART", "KK", "EKUST"});
  open(kMittel);
  choose_last();
  speichern();
  EXPECT_EQ(report_test::tables({"AEI", "EKART", "KK", "EKUST"}), before);

  // A price changed alone moves the mean price and comes back on loading.
  open(kMittel);
  choose_last();
  EXPECT_DOUBLE_EQ(field(1, "Preis"), 2.5);
  set(1, "Preis", 3);
  speichern();
  EXPECT_DOUBLE_EQ(stock(A, "EKberechnet"), 28);
  EXPECT_NEAR(stock(A, "EKMittel"), (50.0 - 20 + 24) / 28, 1e-9);
  open(kMittel);
  choose_last();
  EXPECT_DOUBLE_EQ(field(1, "Preis"), 3);
  EXPECT_DOUBLE_EQ(field(1, "AltPreis"), 3);
}

TEST_F(U1, AReturnLowersTheInvoicedSalesQuantity) {
  const double vorher = stock(B, "VKBerechnet");
  TU1& form = open(kRetoure);
  // A new document starts as a confirmation even where that button is off.
  EXPECT_FALSE(form.SpeedButton4.isEnabled());
  EXPECT_TRUE(form.SpeedButton4.isChecked());
  EXPECT_EQ(form.Label10.text().toStdString(), "Umsatzsteuer");
  speichern();
  EXPECT_DOUBLE_EQ(stock(B, "VKBerechnet"), vorher - 4);
}

TEST_F(U1, RatesFillTheirSlotsAndTheShippingStandsApart) {
  const double r19 = c1().getUstSatz(Date(), 1), r7 = c1().getUstSatz(Date(), 2);
  TU1& form = open(kSaetze);
  Tgposarray su{};
  form.EKgetprintGesamt(su);
  EXPECT_EQ(su[0].g, 0);
  EXPECT_EQ(su[0].u, 0);
  // In Euro: 2 × 5,11 and the shipping's 2,56 at 19 %, 1 × 10,23 at 7 %;
  // each rate's VAT from its rounded lines.
  EXPECT_DOUBLE_EQ(su[1].s, r19);
  EXPECT_EQ(euro(su[1].g), 10.22);
  EXPECT_EQ(euro(su[1].u), 2.43);
  EXPECT_DOUBLE_EQ(su[2].s, r7);
  EXPECT_EQ(euro(su[2].g), 10.23);
  EXPECT_EQ(euro(su[2].u), 0.72);
  EXPECT_EQ(euro(su[11].g), 2.56);
  EXPECT_DOUBLE_EQ(su[11].s, r19);
  speichern();
  const auto query = data::company_query(
      "SELECT art, satz, netto FROM ekust WHERE nr=(SELECT MAX(nr) FROM ekrech WHERE vorgang=" + IntToStr(kSaetze) +
      ") ORDER BY art");
  query->Open();
  const struct {
    int art;
    double satz, netto;
  } expected[] = {{1, r19, 10.22}, {2, r7, 10.23}, {11, r19, 2.56}};
  for (const auto& e : expected) {
    ASSERT_FALSE(query->Eof());
    EXPECT_EQ(query->Fields()[0].AsInteger(), e.art);
    EXPECT_DOUBLE_EQ(query->Fields()[1].AsFloat(), e.satz);
    EXPECT_EQ(euro(query->Fields()[2].AsFloat()), e.netto);
    query->Next();
  }
  EXPECT_TRUE(query->Eof());
}

TEST_F(U1, MoreRatesThanTheirSlotsAreRefusedWithNothingWritten) {
  open(kDreizehn);
  // 1 % to 11 % and the main rate of the extra costs: eleven rates would
  // overwrite the slots of shipping and packing.
  for (int i = 1; i <= 11; ++i) set(i, "Steuer", i / 100.0);
  for (int i = 12; i <= 13; ++i) set(i, "Steuer", c1().getUstSatz(Date(), 1));
  const auto before = report_test::tables(booked_tables());
  dialogs_.answer("Der Beleg wurde nicht gespeichert: Er enthält mehr als zehn verschiedene Steuersätze.", mrOk);
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_NE(form_->ModalResult(), mrOk);
  EXPECT_EQ(report_test::tables(booked_tables()), before);
  // Ten are taken, each with its own net.
  set(10, "Steuer", 0.09);
  set(11, "Steuer", 0.09);
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_EQ(form_->ModalResult(), mrOk);
  close();
  const auto query = data::company_query(
      "SELECT satz FROM ekust WHERE (art<=10)AND(nr=(SELECT MAX(nr) FROM ekrech WHERE vorgang=" +
      IntToStr(kDreizehn) + "))");
  std::vector<double> rates;
  for (query->Open(); !query->Eof(); query->Next()) rates.push_back(query->Fields()[0].AsFloat());
  std::sort(rates.begin(), rates.end());
  EXPECT_EQ(rates.size(), 10u);
  if (rates.size() == 10u) {
    EXPECT_DOUBLE_EQ(rates.front(), 0.01);
    EXPECT_DOUBLE_EQ(rates.back(), c1().getUstSatz(Date(), 1));
  }
}

TEST_F(U1, LinesKeepThePositionNumberSoARateComesBackOnItsLine) {
  open(kDrei);
  set(1, "Anzahl", 0);
  set(3, "Anzahl", 0);
  speichern();
  open(kDrei);
  ASSERT_EQ(form_->ComboBox1.currentText().toStdString(), TU1::kNeu);
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 1}, {3, 3}}));
  set(3, "Steuer", 0.07);
  speichern();
  EXPECT_NE(stabw(kDrei).find("00003=0,07"), std::string::npos) << stabw(kDrei);
  open(kDrei);
  choose_last();
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 1}, {3, 3}}));
  EXPECT_DOUBLE_EQ(field(3, "Steuer"), 0.07);
  EXPECT_DOUBLE_EQ(field(1, "Steuer"), c1().getUstSatz(Date(), 1));
}

TEST_F(U1, AStoredInvoiceReopensWithItsNegativeLineAndSavesToTheSameClaim) {
  open(kOffen);
  speichern();
  const std::string claim = "SELECT forderung FROM ekrech WHERE vorgang=" + IntToStr(kOffen) + " ORDER BY nr DESC";
  const double forderung = number(claim);
  const double saldo_vorher = saldo();
  open(kOffen);
  choose_last();
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 10}, {2, -3}}));
  speichern();
  EXPECT_DOUBLE_EQ(number(claim), forderung);
  EXPECT_DOUBLE_EQ(saldo(), saldo_vorher);
}

TEST_F(U1, ANewDocumentOffersWhatIsNotYetInvoiced) {
  open(kOffen);
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 10}, {2, -3}}));
  set(1, "Anzahl", 4);
  set(2, "Anzahl", 0);
  speichern();
  open(kOffen);
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 6}, {2, -3}}));
  close();

  // Over-invoiced: "neu" is offered, but has nothing to invoice.
  open(kUeber);
  set(1, "Anzahl", 3);
  speichern();
  const double saldo_vorher = saldo();
  TU1& form = open(kUeber);
  ASSERT_EQ(form.ComboBox1.currentText().toStdString(), TU1::kNeu);
  EXPECT_TRUE(form.lines().empty());
  speichern();
  EXPECT_EQ(number("SELECT forderung FROM ekrech WHERE vorgang=" + IntToStr(kUeber) + " ORDER BY nr DESC"), 0);
  EXPECT_DOUBLE_EQ(saldo(), saldo_vorher);
}

TEST_F(U1, AnInvoiceTheTrackingCannotHoldIsRefused) {
  // Eight invoices of 1 fill 56 of the 60 characters.
  ASSERT_TRUE(rules::find_tracking_row(c1().EKART, A, 1, kVoll));
  std::string full;
  for (int nr = 101; nr <= 108; ++nr) full += " " + IntToStr(nr) + "(1)";
  c1().EKART.Edit();
  c1().EKART.FieldByName("Rechnung").SetAsString(full);
  c1().EKART.Post();
  open(kVoll);
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 92}}));
  const auto before = report_test::tables(booked_tables());
  dialogs_.answer("Der Beleg wurde nicht gespeichert: Für den Artikel " + A +
                      " ist in der Positionsverfolgung kein Platz mehr für weitere Rechnungen.",
                  mrOk);
  form_->BitBtn2.click();
  ui::test::settle();
  EXPECT_NE(form_->ModalResult(), mrOk);
  EXPECT_EQ(report_test::tables(booked_tables()), before);
  // The lines stay as they were entered.
  EXPECT_EQ(listed(), (std::vector<std::pair<int, double>>{{1, 92}}));
}

TEST_F(U1, ADateInAnotherCurrencyKeepsThePricesInTheInvoiceCurrency) {
  TU1& form = open(kWaehrung);
  std::string heute;
  c1().wf(Date(), heute);
  ASSERT_EQ(form.Edit3.text().toStdString(), heute);
  const struct {
    const char* waehrung;
    const char* faktor;
    const char* datum;
    const char* neue_waehrung;
    const char* neuer_faktor;
  } cases[] = {
      {nullptr, "3", "01.06.2100", "ZUK", "1"},     // the system currency follows the date
      {"USD", "3", "01.06.2101", "USD", "1,5"},     // from factor 1: divided by the new factor
      {"USD", "1,5", "01.06.2100", "USD", "3"},     // otherwise multiplied by the old one
      {"ZUK", "4", "01.06.2101", "ZWEI", "1"},      // the old system currency follows too
      {"ZUK", "4", "01.06.2100", "ZUK", "1"},       // the new system currency is at the factor 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datum);
    if (c.waehrung != nullptr) form.Edit3.setText(c.waehrung);
    form.Edit4.setText(c.faktor);
    // The whole date at once: every keystroke is a change of its own.
    form.DBEdit2.setText(c.datum);
    form.DBEdit2Change();
    EXPECT_EQ(form.Edit3.text().toStdString(), c.neue_waehrung);
    EXPECT_EQ(form.Edit4.text().toStdString(), c.neuer_faktor);
    TDateTime datum = 0;
    ASSERT_TRUE(TryStrToDate(c.datum, datum));
    for (const TU1::line& l : form.lines()) EXPECT_EQ(l.datum, datum);
  }
}

TEST_F(U1, AFailingBookingLeavesEverythingAsItWas) {
  const auto before = report_test::tables(booked_tables());
  {
    rules::testing::failing_stock_post failing(c1(), {A}, A);
    open(kFehler);
    dialogs_.answer("Das Feld „Lagerstelle“ muss ausgefüllt werden.", mrOk);
    form_->BitBtn2.click();
    ui::test::settle();
    EXPECT_NE(form_->ModalResult(), mrOk);
    close();
  }
  EXPECT_EQ(report_test::tables(booked_tables()), before);
}

// The form has no cancel of its own: closing it by the window manager's
// close box (Alt+F4) or by Escape books nothing, as every close other than
// its three buttons.
TEST_F(U1, EscapeOrTheCloseBoxBookNothing) {
  const auto before = report_test::tables(booked_tables());
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "close box");
    TU1& form = open(kSchliessen);
    form.Hide();
    ui::test::settle();
    dialogs_.form(form.Name(), [&](TForm& shown) {
      set(1, "Preis", 11);
      if (escape) {
        ui::test::press_key(form.BitBtn2, Qt::Key_Escape);
      } else {
        ui::test::close_by_window_manager(shown);
      }
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_TRUE(dialogs_.done());
    close();
    EXPECT_EQ(report_test::tables(booked_tables()), before);
  }
}

// "Drucken" and "EMail (PDF)" book only what came out: an output that fails
// or is cancelled takes the booking back, says so, and leaves the form open
// with the entry as it was typed; the next good print books it.
TEST_F(U1, AnOutputThatFailsOrIsCancelledBooksNothingAndKeepsTheEntry) {
  constexpr int kDruckdialog = 92;
  const std::string druckdialog = c1().geteinstellungstr(kDruckdialog, 0, Date());
  const auto before = report_test::tables(booked_tables());
  const double saldo_before = saldo();
  const std::string refused = (fs::path(ZR_ARTEFACTS) / "fehlt" / "eingang.pdf").string();
  const auto cases = failed_outputs(dialogs_, refused, 72);
  TU1& form = open(kAusgabe);
  set(1, "Preis", 12.5);
  B1->EKRECH.FieldByName("Rechnung").SetAsString("RE-4711");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    dialogs_.answer(c.message, mrOk);
    form.UpDown1.setValue(1);
    ui::guarded([&] { form.BitBtn20Click(c.mail ? form.BitBtn1 : form.BitBtn20); });
    ui::test::settle();
    EXPECT_TRUE(dialogs_.done());
    EXPECT_NE(form.ModalResult(), mrOk);
    EXPECT_EQ(report_test::tables(booked_tables()), before);
    EXPECT_EQ(saldo(), saldo_before);
    EXPECT_TRUE(form.BitBtn20.isEnabled());
    EXPECT_EQ(B1->EKRECH.State(), dsInsert);
    EXPECT_EQ(B1->EKRECH.FieldByName("Rechnung").AsString(), "RE-4711");
    EXPECT_EQ(field(1, "Preis"), 12.5);
  }
  const std::string printed = (fs::path(ZR_ARTEFACTS) / "u1-nach-fehler.pdf").string();
  fs::create_directories(ZR_ARTEFACTS);
  report_test::printer_to_pdf(printed, 72);
  form.BitBtn20Click(form.BitBtn20);
  ui::test::settle();
  EXPECT_EQ(form.ModalResult(), mrOk);
  EXPECT_FALSE(report_test::run("pdftotext '" + printed + "' -").empty());
  EXPECT_NE(saldo(), saldo_before);
  const auto query = data::company_query("SELECT rechnung FROM ekrech WHERE vorgang=" + IntToStr(kAusgabe));
  query->Open();
  ASSERT_FALSE(query->Eof());
  EXPECT_EQ(query->Fields()[0].AsString(), "RE-4711");
  close();
  document_company::set(c1(), kDruckdialog, druckdialog);
}

TEST_F(U1, CopiesArePrintedOnceEachAndTheMailFollowsTheMode) {
  const std::string printed = (fs::path(ZR_ARTEFACTS) / "u1-gedruckt.pdf").string();
  fs::create_directories(ZR_ARTEFACTS);
  report_test::printer_to_pdf(printed, 72);
  document_company::set(c1(), 98, "TRUE");
  // The session's mail hands its messages to a recorder: a mail that did
  // not go out would book nothing.
  std::vector<std::string> attachments;
  TEmail mail;
  mail.SetSender([&](const net::SmtpSettings&, const net::MailMessage& message) {
    for (const auto& a : message.attachments) attachments.push_back(fs::path(a).filename().string());
  });
  struct session_mail {
    explicit session_mail(TEmail& m) { Email = &m; }
    ~session_mail() { Email = nullptr; }
  } session{mail};
  const struct {
    const char* name;
    bool mail;
    bool gutschrift;
    int printer_runs;
    const char* file;
  } cases[] = {{"Drucken", false, false, 3, nullptr},
               {"Bestätigung", true, false, 0, "Rechnungseingangsbestätigung "},
               {"Gutschrift", true, true, 1, "Gutschrift "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TU1& form = open(kKopien);
    int runs = 0;
    form.RW.SetCanvasWrapper([&](std::unique_ptr<print::Canvas> inner) {
      if (form.RW.Destination == dPrinter) ++runs;
      return inner;
    });
    form.UpDown1.setValue(3);
    if (c.gutschrift) form.SpeedButton5.click();
    // The printer dialog comes before every paper output.
    if (c.printer_runs > 0) dialogs_.choose(ui::DialogKind::print, std::string(), c.printer_runs);
    form.BitBtn20Click(c.mail ? form.BitBtn1 : form.BitBtn20);
    ui::test::settle();
    EXPECT_EQ(form.ModalResult(), mrOk);
    EXPECT_EQ(runs, c.printer_runs);
    EXPECT_EQ(print::SystemPrinter::instance().copies(), 1);
    if (c.file != nullptr) {
      const int nr = static_cast<int>(number("SELECT MAX(nr) FROM ekrech WHERE vorgang=" + IntToStr(kKopien)));
      const std::string name = std::string(c.file) + IntToStr(nr + c1().getOffset(78)) + "-" +
                               IntToStr(kKopien + c1().getOffset(80)) + ".pdf";
      EXPECT_EQ(fs::path(form.myFilename).filename().string(), name);
      EXPECT_TRUE(fs::exists(form.myFilename));
      ASSERT_FALSE(attachments.empty());
      EXPECT_EQ(attachments.back(), name);
    }
    close();
  }
  document_company::set(c1(), 98, "");
}

TEST_F(U1, ThePrintedTableLeavesOutZeroAndExtraCostLinesAndNumbersByGroup) {
  TU1& form = open(kGruppen);
  set(2, "Anzahl", 0);
  form.RW.Destination = dFile;
  form.printrechnung(0, 1);
  const fs::path kept = fs::path(ZR_ARTEFACTS) / "u1-gruppen.pdf";
  fs::copy_file(form.myFilename, kept, fs::copy_options::overwrite_existing);
  const std::vector<Word> words = report_test::pdf_words(form.myFilename);
  std::vector<std::string> numbers;
  bool extra = false;
  for (const Word& w : words) {
    if (w.y_min > 1 + 11 && (w.text == "1.1" || w.text == "2.1" || w.text == "2.2" ||
                                                   w.text == "2.3"))
      numbers.push_back(w.text);
    if (w.text.rfind("ZR45_00", 0) == 0) extra = true;
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1.1", "2.1"}));
  EXPECT_FALSE(extra);
  const std::string file = fs::path(form.myFilename).filename().string();
  EXPECT_EQ(file.rfind("Rechnungseingangsbestätigung ", 0), 0u);
  // The mail names the document by its mode.
  EXPECT_EQ(form.fillin(purchase_company::kLieferant, "Unsere GUTSCHRBESTÄT: ANHANG"),
            "Unsere Rechnungseingangsbestätigung: " + file);
  form.SpeedButton5.click();
  EXPECT_EQ(form.fillin(purchase_company::kLieferant, "Unsere GUTSCHRBESTÄT: ANHANG"), "Unsere Gutschrift: " + file);
}

TEST_F(U1, TotalsBelow25CentimetresStartANewPageWithoutTableHead) {
  // Without footer text and banks the lines may come down so far that the
  // totals would start below 25 cm.
  const std::pair<int, const char*> footer[] = {
      {41, "Muster Handel GmbH, Hauptstraße 1, 79098 Freiburg"}, {10, "1234567890"}, {14, "DE12680501011234567890"}};
  for (const auto& [setting, text] : footer) document_company::set(c1(), setting, "");
  TU1& form = open(kLang);
  form.RW.Destination = dFile;
  auto rows_on = [&](const std::vector<Word>& words, int page) {
    int n = 0;
    for (const Word& w : words)
      if (w.page == page && (w.text == A || w.text == B)) ++n;
    // The article stands in its column and in the description.
    return n / 2;
  };
  form.printrechnung(0, 1);
  // The first page full, nothing after it.
  const int full = rows_on(report_test::pdf_words(form.myFilename), 1);
  ASSERT_GT(full, 10);
  for (int i1 = full + 1; i1 <= 31; ++i1) set(i1, "Anzahl", 0);
  print::RecordingCanvas* recording = nullptr;
  report_test::record_documents(form.RW, recording);
  form.printrechnung(0, 1);
  form.RW.SetCanvasWrapper(nullptr);
  ASSERT_NE(recording, nullptr);
  // The frame round the totals leaves them readable.
  EXPECT_EQ(recording->covered_text(), "");
  fs::copy_file(form.myFilename, fs::path(ZR_ARTEFACTS) / "u1-summen.pdf", fs::copy_options::overwrite_existing);
  const std::vector<Word> words = report_test::pdf_words(form.myFilename);
  EXPECT_EQ(rows_on(words, 1), full);
  const Word* netto = nullptr;
  int heads_on_2 = 0;
  for (const Word& w : words) {
    if (w.text == "Netto-Warenwert") netto = &w;
    if (w.text == "Gesamtpreis" && w.page == 2) ++heads_on_2;
  }
  ASSERT_NE(netto, nullptr);
  EXPECT_EQ(netto->page, 2);
  EXPECT_EQ(heads_on_2, 0);
  EXPECT_NEAR(netto->y_min, 1 + 3.4 + 0.1, 0.3);
  close();
  for (const auto& [setting, text] : footer) document_company::set(c1(), setting, text);
}

TEST_F(U1, ThePriceFieldOpensTheCalculator) {
  TU1& form = open(kZeile);
  dialogs_.form("TR", [&](TForm& rechner) {
    EXPECT_EQ(rechner.Tag(), reinterpret_cast<std::intptr_t>(&form));
    dynamic_cast<TTR&>(rechner).aktuellergebnis = 12.5;
    rechner.SetModalResult(mrOk);
  });
  form.U1datenmodul.TMP_EK_R.Locate("I1", TVariant(1), {});
  form.DBEdit7DblClick();
  ui::test::settle();
  form.U1datenmodul.TMP_EK_R.Post();
  // The result is taken in the currency the price is shown in.
  std::string name;
  EXPECT_NEAR(field(1, "Preis"), 12.5 / c1().wf(Date(), name), 1e-9);
  EXPECT_EQ(form.U1datenmodul.TMP_EK_R.FieldByName("Preis").Text(), "12,5");
}

TEST_F(U1, ThePurchasePageOpensTheIncomingInvoiceThroughTheRegistry) {
  purchasing::formulare_registrieren();
  const auto window = CreateForm<TA1>();
  window->Show();
  ui::test::settle();
  stand_on(kRegister);
  ui::test::settle();
  bool opened = false;
  dialogs_.form("U1", [&](TForm& form) {
    opened = dynamic_cast<TU1*>(&form) != nullptr && form.Caption() == "Rechnungseingang / Gutschrifterteilung";
    form.SetModalResult(mrCancel);
  });
  window->Rechnungseingang.click();
  ui::test::settle();
  EXPECT_TRUE(opened);
  EXPECT_EQ(number("SELECT COUNT(*) FROM ekrech WHERE vorgang=" + IntToStr(kRegister)), 0);
}

// The claim is the printed total, in whole cents: a VAT of half a cent
// (5 × 12,10 net at 19 % = 60,50 + 11,495) is claimed, shown, printed and
// paid as 72,00, never as 71,99.
TEST_F(U1, TheClaimIsThePrintedTotalInWholeCents) {
  std::string name;
  const double f = c1().wf(Date(), name);
  const auto euro = [f](double base) { return base * f; };
  constexpr int kDruckdialog = 92;
  const std::string druckdialog = c1().geteinstellungstr(kDruckdialog, 0, Date());
  document_company::set(c1(), kDruckdialog, "FALSE");
  TU1& form = open(kCent);
  TVDRTable& t = form.U1datenmodul.TMP_EK_R;
  ASSERT_TRUE(t.Locate("I1", TVariant(1), {}));
  t.Edit();
  t.FieldByName("Preis").SetText("12,10");
  t.FieldByName("Steuer").SetAsFloat(0.19);
  t.Post();
  EXPECT_NEAR(euro(t.FieldByName("netto").AsFloat()), 60.50, 1e-9);
  EXPECT_NEAR(euro(t.FieldByName("vorsteuer").AsFloat()), 11.50, 1e-9);
  EXPECT_NEAR(euro(t.FieldByName("brutto").AsFloat()), 72.00, 1e-9);
  const std::string printed = (fs::path(ZR_ARTEFACTS) / "u1-cent.pdf").string();
  fs::create_directories(ZR_ARTEFACTS);
  report_test::printer_to_pdf(printed, 72);
  form.UpDown1.setValue(1);
  form.BitBtn20Click(form.BitBtn20);
  ui::test::settle();
  ASSERT_EQ(form.ModalResult(), mrOk);
  close();
  const std::string text = report_test::run("pdftotext -layout '" + printed + "' -");
  EXPECT_NE(text.find("72,00"), std::string::npos) << text;
  EXPECT_EQ(text.find("71,99"), std::string::npos) << text;
  const double forderung = number("SELECT forderung FROM ekrech WHERE vorgang=" + IntToStr(kCent));
  EXPECT_NEAR(euro(forderung), 72.00, 1e-9);
  document_company::set(c1(), kDruckdialog, druckdialog);
}

// Every new document opens on the standard letterhead, in either mode and
// also where the stored default names no letterhead; the document stores
// the letterhead it printed with.
TEST_F(U1, EveryNewDocumentOpensOnTheStandardLetterhead) {
  for (const int vg : {kZeile, kGutschrift}) {
    SCOPED_TRACE(vg);
    TU1& form = open(vg);
    EXPECT_TRUE(form.SpeedButton3.isChecked());
    EXPECT_TRUE(form.SpeedButton4.isChecked());
    form.SpeedButton5.click();
    EXPECT_TRUE(form.SpeedButton5.isChecked());
    EXPECT_FALSE(form.SpeedButton4.isChecked());
    EXPECT_TRUE(form.SpeedButton3.isChecked()) << "the mode releases no letterhead";
    form.SpeedButton1.click();
    EXPECT_TRUE(form.SpeedButton5.isChecked()) << "the letterhead releases no mode";
    close();
  }
  const std::string before = c1().geteinstellungstr(TU1::kArtRechnung, 0, Date());
  document_company::set(c1(), TU1::kArtRechnung, "Ö0S0A0P0F0K1O0E");
  TU1& form = open(kOhneBriefkopf);
  EXPECT_TRUE(form.SpeedButton3.isChecked());
  form.SpeedButton5.click();
  speichern();
  EXPECT_EQ(number("SELECT formular FROM ekrech WHERE vorgang=" + IntToStr(kOhneBriefkopf)), 3);
  document_company::set(c1(), TU1::kArtRechnung, before);
}

TEST_F(U1, TypingKeepsTheWidthOfTheForm) {
  TU1& form = open(kZeile);
  const QSize opened = form.size();
  for (QWidget* edit : std::initializer_list<QWidget*>{&form.DBEdit8, &form.DBEdit3, &form.DBEdit7}) {
    edit->setFocus();
    QTest::keyClicks(edit, "1234567890");
    ui::test::settle();
  }
  EXPECT_EQ(form.size(), opened);
  EXPECT_EQ(form.DBCtrlGrid1.width(), form.HeaderControl1.width()) << "the lines stand under their heading";
  // The user may make the form narrower again.
  form.resize(opened.width() - 60, opened.height());
  ui::test::settle();
  EXPECT_EQ(form.width(), opened.width() - 60);
}

}  // namespace
}  // namespace purchasing_test
