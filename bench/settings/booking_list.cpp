// Building a booking list over 10,000 sales invoices of 5 positions each,
// every one paid by a receipt, once per taxation method. Prints the
// milliseconds of each run and the booking rows made per second.

#include <chrono>
#include <cstdio>
#include <string>

#include "app/data/C1_.h"
#include "app/data/WriteTransaction.h"
#include "app/data/testing/CompanyFixture.h"
#include "app/settings/Buchungslauf.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int invoices = 10000;
constexpr int positions_each = 5;
constexpr int customers = 100;

// Fills the tables as linked rows: customer, operation (vg), positions, invoice, tax row, receipt
// and the row that ties receipt to invoice. The links are plain numbers repeated by hand, so a
// changed number has to change in each table that carries it.
void seed(TC1& c1) {
  // One commit for the seed keeps the bench short; the run is what is timed.
  data::write_transaction transaction(c1.transaction_database());
  const TDateTime day = EncodeDate(2026, 2, 1);
  c1.seteinstellung(29, EncodeDate(2000, 1, 1), "1", "");
  c1.seteinstellung(51, EncodeDate(2000, 1, 1), FloatToStr(0.19), "");
  for (const auto& [n, konto] : {std::pair{21, 8400}, std::pair{31, 8401}, std::pair{41, 8402}, std::pair{110, 1200}})
    c1.setstandardkonto(n, konto);
  for (int k = 1; k <= customers; ++k) {
    c1.KK.Append();
    c1.KK.FieldByName("Nr").SetAsInteger(10000 + k);
    c1.KK.FieldByName("Art").SetAsInteger(1);
    c1.KK.Post();
  }
  for (int re = 1; re <= invoices; ++re) {
    // Operations run from 100001 to 110000 and invoices from 1 to 10000, so the two number ranges
    // never overlap; the VKRECH row below pairs them through Vorgang and Nr.
    const int vg = 100000 + re;
    c1.VK.Append();
    c1.VK.FieldByName("Nr").SetAsInteger(vg);
    // The remainder spreads the invoices evenly over the customers seeded above: invoice 99 gets
    // 10100, invoice 100 wraps round to 10001. The receipt below repeats the expression so that
    // payer and buyer stay the same.
    c1.VK.FieldByName("Kunde").SetAsInteger(10000 + re % customers + 1);
    c1.VK.FieldByName("Versandkosten").SetAsFloat(5.95);
    c1.VK.Post();
    for (int p = 1; p <= positions_each; ++p) {
      const std::string artikel = "A" + std::to_string(p);
      c1.VKPOS.Append();
      c1.VKPOS.FieldByName("Nr").SetAsInteger(vg);
      // UPosNr is 1 in all five rows, so the article is what tells the positions of an operation
      // apart; the VKART row repeats article, UPosNr and operation to match its position.
      c1.VKPOS.FieldByName("UPosNr").SetAsInteger(1);
      c1.VKPOS.FieldByName("Artikel").SetAsString(artikel);
      c1.VKPOS.FieldByName("Anzahl").SetAsFloat(1);
      c1.VKPOS.FieldByName("EPreis").SetAsFloat(10 * p);
      c1.VKPOS.FieldByName("Steuer").SetAsInteger(1);
      c1.VKPOS.Post();
      c1.VKART.Append();
      c1.VKART.FieldByName("Artikel").SetAsString(artikel);
      c1.VKART.FieldByName("UPosNr").SetAsInteger(1);
      c1.VKART.FieldByName("VK").SetAsInteger(vg);
      // The invoice is entered as text with a leading space and the quantity in brackets: invoice
      // 7 gives " 7(1)", the 1 matching Anzahl above.
      c1.VKART.FieldByName("Rechnung").SetAsString(" " + std::to_string(re) + "(1)");
      c1.VKART.Post();
    }
    c1.VKRECH.Append();
    c1.VKRECH.FieldByName("Vorgang").SetAsInteger(vg);
    c1.VKRECH.FieldByName("Nr").SetAsInteger(re);
    c1.VKRECH.FieldByName("Datum").SetAsDateTime(day);
    c1.VKRECH.FieldByName("Forderung").SetAsFloat(185.45);
    c1.VKRECH.Post();
    c1.VKUST.Append();
    c1.VKUST.FieldByName("Nr").SetAsInteger(re);
    c1.VKUST.FieldByName("Art").SetAsInteger(1);
    c1.VKUST.FieldByName("Satz").SetAsFloat(0.19);
    // Net and rate give the amount claimed: 155.84 * 1.19 = 185.4496, rounded to 185.45.
    // Forderung, Betrag and both VKZ amounts hold that same figure, which leaves each invoice paid
    // in full.
    c1.VKUST.FieldByName("Netto").SetAsFloat(155.84);
    c1.VKUST.Post();
    c1.VKZST.Append();
    c1.VKZST.FieldByName("Nr").SetAsInteger(re);
    c1.VKZST.FieldByName("Datum").SetAsDateTime(day + 10);
    c1.VKZST.FieldByName("Kunde").SetAsInteger(10000 + re % customers + 1);
    c1.VKZST.FieldByName("Betrag").SetAsFloat(185.45);
    c1.VKZST.FieldByName("Art").SetAsInteger(1);
    c1.VKZST.Post();
    c1.VKZ.Append();
    c1.VKZ.FieldByName("Nr").SetAsInteger(re);
    c1.VKZ.FieldByName("Rechnung").SetAsInteger(re);
    c1.VKZ.FieldByName("Betraggezahlt").SetAsFloat(185.45);
    c1.VKZ.FieldByName("Betragangerechnet").SetAsFloat(185.45);
    c1.VKZ.Post();
  }
  transaction.commit();
}

}  // namespace

int main() {
  data::testing::company_fixture company;
  TC1& c1 = company.c1();
  seed(c1);
  const struct {
    const char* name;
    int art;
  } methods[] = {{"Sollversteuerung", 28}, {"Istversteuerung", 29}, {"Einnahmen / Ausgaben", 30}};
  // All three methods run on the one seeded company, so the second and third start after the rows
  // of the run before have been handed to dpn_ersetzen.
  for (const auto& m : methods) {
    const auto start = clock_type::now();
    const settings::dpn_ergebnis e = settings::dpn_bauen(c1, 1, m.art, EncodeDate(2026, 3, 1), 1, false);
    settings::dpn_ersetzen(c1, 1, e.zeilen);
    // The time covers building the rows and handing them over, but not the seeding. Divided by
    // 1000 it gives the rate: 50,000 rows in 2,000 ms would print 25,000 rows/s.
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    std::printf("makeDPN %-22s %8.0f ms  %6zu rows  %8.0f rows/s  %d vouchers\n", m.name, ms, e.zeilen.size(),
                e.zeilen.size() / (ms / 1000), e.beleg);
  }
  return 0;
}
