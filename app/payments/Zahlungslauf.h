#pragma once
// The payment run for purchase invoices: the open purchase invoices as
// proposals (open amount, the invoice's discount percentage, the rest to
// pay), the rules tying discount and amount together, and the booking of
// the chosen proposals as supplier payments.

#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

class TC1;

namespace payments {

// One purchase invoice to pay, amounts in the base unit.
struct zahlvorschlag {
  int rechnung = 0;  // shown number: stored number + offset of kind 78
  std::string lieferant;  // supplier number, a blank, the supplier's name
  double forderung = 0;  // open amount
  double skonto = 0;
  double betrag = 0;
  int art = 0;  // payment kind, 0 none
  TDateTime faellig = 0;
  TDateTime datum = 0;
};

// Every purchase invoice open by more than 0.004, in number order, with
// its discount proposed and the rest as the amount; due after bis left out.
std::vector<zahlvorschlag> offene_eingangsrechnungen(TC1& c1, TDateTime bis);

// The discount changed: one above the open amount is dropped; the amount
// is the rest.
void skonto_geaendert(zahlvorschlag& v);
// The amount changed: more than open pays the open amount without
// discount; a shortfall of at most 3 % of the open amount is discount; a
// larger one is a part payment and leaves the discount.
void betrag_geaendert(zahlvorschlag& v);

// Whether the supplier of the proposal may get kind art: transfers
// (kinds 2 and 6) need a stored account. The text tells why not.
inline constexpr const char* kKeineBankverbindung = "Für den Lieferanten ist keine Bankverbindung gespeichert!";
bool art_erlaubt(TC1& c1, const zahlvorschlag& v, int art);

// The supplier number before the first blank of the supplier text; 0 when
// it does not parse.
int extractlieferant(const std::string& text);

// Discount and amount together may not book more than the invoice's open
// amount.
inline constexpr const char* kUeberOffenenBetrag =
    "Skonto und Betrag zusammen übersteigen den offenen Betrag der Rechnung.";
bool ueber_offenem_betrag(const zahlvorschlag& v);

class EZahlungslauf : public Exception {
  using Exception::Exception;
};

// Books every proposal with a kind and an amount above 0 in one
// transaction, unless one of them books more than its invoice's open
// amount: then nothing is booked and EZahlungslauf names the invoice.
// Each proposal booked: an EKZ row dated heute, the supplier's balance raised by the
// amount, the invoice's paid amount raised by discount plus amount. An
// invoice that cannot be found gets its EKZ row only.
void zahlungen_buchen(TC1& c1, const std::vector<zahlvorschlag>& vorschlaege, TDateTime heute);

}  // namespace payments
