#pragma once
// A company with one of every document the booking list takes, for the
// tests of the booking run and of its form: two sales invoices with
// shipping and packaging, a return to a supplier whose purchase return is
// missing, a purchase invoice with an extra-cost line, receipts of kinds 1,
// 3, 4, 5 and 6 (with discount), a credit-card receipt, a cheque not yet
// submitted, a supplier payment with discount, a shrinkage voucher and a
// stock-taking.

#include <initializer_list>
#include <utility>

#include "app/data/C1_.h"
#include "platform/db/Variant.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace buchung_test {

// Standard accounts of the company.
inline constexpr int kErloese = 8400, kVersand = 8401, kVerpackung = 8402, kWareneingang = 3400, kNebenkosten = 3800;
inline constexpr int kSkontoaufwand = 8730, kSkontoertrag = 3730, kKasse = 1000, kBank1 = 1200, kSchecks1 = 1210,
                     kLastschriften1 = 1220, kZinsen = 2650, kGebuehren = 8520, kBestand = 3980,
                     kBestandsveraenderung = 3960, kSchwundkonto = 4900;
inline constexpr int kErfolgsart = 12;
inline constexpr int kKunde = 10001, kLieferant = 20001;
inline constexpr const char* kKonto1 = "1111111";
inline constexpr const char* kIban1 = "DE02370400440532013000";

inline void satz(TVDRTable& t, std::initializer_list<std::pair<const char*, TVariant>> felder) {
  t.Append();
  for (const auto& [name, wert] : felder) t.FieldByName(name).SetValue(wert);
  t.Post();
}

inline TDateTime tag(int d) { return EncodeDate(2026, 2, d); }

// The settings and standard accounts alone.
inline void seed_konten(TC1& c1) {
  const TDateTime ab = EncodeDate(2000, 1, 1);
  c1.seteinstellung(29, ab, "1", "");
  c1.seteinstellung(51, ab, FloatToStr(0.19), "");
  c1.seteinstellung(52, ab, FloatToStr(0.07), "");
  c1.seteinstellung(10, 0, kKonto1, "");
  c1.seteinstellung(14, 0, kIban1, "");
  const std::pair<int, int> konten[] = {
      {21, kErloese},        {31, kVersand},         {41, kVerpackung},    {11, kWareneingang},
      {61, kNebenkosten},    {71, kSkontoaufwand},   {81, kSkontoertrag},  {100, kKasse},
      {110, kBank1},         {111, kSchecks1},       {112, kLastschriften1}, {101, kZinsen},
      {51, kGebuehren},      {1, kBestand},          {2, kBestandsveraenderung}};
  for (const auto& [n, konto] : konten) {
    c1.setstandardkonto(n, konto);
    c1.setstandardkonto(1000 + n, kErfolgsart);
  }
}

inline void seed(TC1& c1) {
  seed_konten(c1);
  satz(c1.KK, {{"Nr", kKunde}, {"Art", 1}, {"Name1", "Kunde"}, {"Konditionen", 17}});
  satz(c1.KK, {{"Nr", kLieferant}, {"Art", 2}, {"Name1", "Lieferant"}});

  // Invoice 1: two positions on one account, shipping and packaging, due on
  // its date.
  satz(c1.VK, {{"Nr", 5001}, {"Kunde", kKunde}, {"KSteuer", 0}, {"KS", "KS-4711"}, {"Versandkosten", 5.95},
               {"Verpackung", 1.19}});
  satz(c1.VKPOS, {{"Nr", 5001}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 2.0}, {"EPreis", 10.0}, {"Steuer", 1}});
  satz(c1.VKPOS, {{"Nr", 5001}, {"UPosNr", 1}, {"Artikel", "A2"}, {"Anzahl", 1.0}, {"EPreis", 5.0}, {"Steuer", 1}});
  satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 5001}, {"Rechnung", " 1(2)"}});
  satz(c1.VKART, {{"Artikel", "A2"}, {"UPosNr", 1}, {"VK", 5001}, {"Rechnung", " 1(1)"}});
  satz(c1.VKRECH, {{"Vorgang", 5001}, {"Nr", 1}, {"Datum", tag(10)}, {"Faellig", tag(10)}, {"Forderung", 36.89}});
  satz(c1.VKUST, {{"Nr", 1}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 31.0}});
  // Invoice 2, due later, without cost centre.
  satz(c1.VK, {{"Nr", 5002}, {"Kunde", kKunde}, {"KSteuer", 0}});
  satz(c1.VKPOS, {{"Nr", 5002}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 100.0}, {"Steuer", 1}});
  satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 5002}, {"Rechnung", " 2(1)"}});
  satz(c1.VKRECH, {{"Vorgang", 5002}, {"Nr", 2}, {"Datum", tag(11)}, {"Faellig", tag(25)}, {"Forderung", 119.0}});
  satz(c1.VKUST, {{"Nr", 2}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 100.0}});
  // Invoice 3: a return to a supplier whose purchase return is missing.
  satz(c1.VK, {{"Nr", 5003}, {"Kunde", kKunde}, {"Retoure", 99}});
  satz(c1.VKPOS, {{"Nr", 5003}, {"UPosNr", 1}, {"Artikel", "A1"}, {"Anzahl", 1.0}, {"EPreis", 7.0}, {"Steuer", 1}});
  satz(c1.VKART, {{"Artikel", "A1"}, {"UPosNr", 1}, {"VK", 5003}, {"Rechnung", " 3(1)"}});
  satz(c1.VKRECH, {{"Vorgang", 5003}, {"Nr", 3}, {"Datum", tag(12)}, {"Faellig", tag(20)}, {"Forderung", 8.33}});

  // Purchase invoice 1: a line of 3 x 4.00 and shipping of 2.00 net.
  satz(c1.EK, {{"Nr", 7001}, {"Lieferant", kLieferant}, {"LSteuer", 0}});
  satz(c1.EKPOS, {{"Nr", 7001}, {"UPosNr", 1}, {"Artikel", "B1"}, {"Anzahl", 3.0}, {"EPreis", 4.0}, {"Steuer", 1}});
  satz(c1.EKART, {{"Artikel", "B1"}, {"UPosNr", 1}, {"EK", 7001}, {"Rechnung", " 1(3)"}});
  satz(c1.EKRECH, {{"Vorgang", 7001}, {"Datum", tag(13)}, {"Forderung", 16.66}});
  satz(c1.EKUST, {{"Nr", 1}, {"Art", 1}, {"Satz", 0.19}, {"Netto", 12.0}});
  satz(c1.EKUST, {{"Nr", 1}, {"Art", 11}, {"Satz", 0.19}, {"Netto", 2.0}});

  // Receipts.
  satz(c1.VKZST, {{"Nr", 1}, {"Datum", tag(20)}, {"Kunde", kKunde}, {"Betrag", 36.89}, {"Art", 1}});
  satz(c1.VKZ, {{"Nr", 1}, {"Rechnung", 1}, {"Betraggezahlt", 36.89}, {"Betragskonto", 0.0},
                {"Betragangerechnet", 36.89}});
  satz(c1.VKZST, {{"Nr", 2}, {"Datum", tag(21)}, {"Kunde", kKunde}, {"Betrag", 116.62}, {"Art", 6}});
  satz(c1.VKZ, {{"Nr", 2}, {"Rechnung", 2}, {"Betraggezahlt", 116.62}, {"Betragskonto", 2.38},
                {"Betragangerechnet", 119.0}});
  satz(c1.DSE_ST, {{"Nummer", "26030201"}, {"Konto", kKonto1}});
  satz(c1.VKZST, {{"Nr", 3}, {"Datum", tag(22)}, {"Kunde", kKunde}, {"Betrag", 50.0}, {"Art", 4},
                  {"Exported", "26030201"}, {"Ueberzahlung", 50.0}, {"Zinsen", 3.0}, {"Geb_stpfl", 11.90}});
  satz(c1.SEPA_ST, {{"Nummer", "260302L001"}, {"IBAN", kIban1}});
  satz(c1.VKZST, {{"Nr", 4}, {"Datum", tag(23)}, {"Kunde", kKunde}, {"Betrag", 20.0}, {"Art", 5},
                  {"Exported", "260302L001"}, {"Ueberzahlung", 20.0}});
  satz(c1.VKZST, {{"Nr", 5}, {"Datum", tag(24)}, {"Kunde", kKunde}, {"Betrag", 5.0}, {"Art", 3},
                  {"Ueberzahlung", 5.0}});
  satz(c1.VKZST, {{"Nr", 6}, {"Datum", tag(24)}, {"Kunde", kKunde}, {"Betrag", 9.0}, {"Art", 7},
                  {"Exported", "26030299"}, {"Ueberzahlung", 9.0}});
  satz(c1.VKZST, {{"Nr", 7}, {"Datum", tag(24)}, {"Kunde", kKunde}, {"Betrag", 8.0}, {"Art", 4},
                  {"Ueberzahlung", 8.0}});

  // Supplier payment in cash with discount: 16.33 + 0.33 settle 16.66.
  satz(c1.EKZ, {{"Rechnung", 1}, {"Lieferant", kLieferant}, {"Zahlung", 16.33}, {"Skonto", 0.33}, {"Art", 1},
                {"Datum", tag(26)}});

  satz(c1.L_S, {{"Nr", 1}, {"Datum", tag(27)}, {"KS", "7"}, {"Konto", kSchwundkonto}});
  satz(c1.L_SPOS, {{"Nr", 1}, {"Artikel", "A1"}, {"Anzahl", 2.0}, {"Preis", 3.5}});
  satz(c1.DINV_ST, {{"Nr", 1}, {"Datum", tag(28)}});
  satz(c1.DINV, {{"Nr", 1}, {"Artikel", "A1"}, {"EWert", 2.0}, {"Bestand", 10.0}});
}

}  // namespace buchung_test
