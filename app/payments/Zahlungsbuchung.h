#pragma once
// What a payment received writes: its head (VKZST), its allocation rows
// (VKZ), the paid amounts of its invoices (VKRECH.Bezahlt), their dunning
// items (MAHN.Erledigt) and the payer's balance (KK.Saldo). A save books
// only the difference between what the allocation now credits and what it
// had booked before, so saving twice books once. Each routine is one
// transaction: a failure leaves every table as it was.

#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

class TC1;

namespace payments {

// One invoice row of the allocation, in base units.
struct buchungszeile {
  int rechnung = 0;  // stored invoice number
  double gezahlt = 0, skonto = 0, angerechnet = 0;
  // What the payment had booked on the invoice before (0 for a new one).
  double gebucht = 0;
};

// The payment as the form holds it, in base units.
struct zahlung {
  int nr = 0;
  int kunde = 0;
  TDateTime datum = 0;
  int art = 1;
  std::string beleg, zmnr, zmkto, zmbank, zmiban, zmbic;
  TDateTime zmablauf = 0;
  double betrag = 0, kursdiff = 0, geb_stpfl = 0, geb_stfrei = 0, zinsen = 0;
  double ueberzahlung = 0;
  double ueberzahlung_gebucht = 0;
  std::vector<buchungszeile> zeilen;
};

enum class gespeichert { geschrieben, entfernt };

// Saves the payment: all amounts zero undoes what it had booked and
// removes it; else the head, the allocation rows and the differences are
// written.
gespeichert zahlung_speichern(TC1& c1, const zahlung& z);

// Undoes what the payment had booked and removes it.
void zahlung_loeschen(TC1& c1, const zahlung& z);

// A new payment of the customer dated datum (kind 1, the next number)
// with its proposed allocation, nothing booked yet; dunning items whose
// demand the proposal covers are marked settled. Returns its number.
int zahlung_anlegen(TC1& c1, int kunde, TDateTime datum, double betrag, const std::vector<buchungszeile>& zeilen);

// Whether payment nr is already taken back by a counter-payment (a
// cancellation or a returned payment): a later payment of the same payer
// and voucher whose amounts are the negated ones, fee aside. Payments alike
// in every amount are paired with their counter-payments in number order,
// so that no payment is taken back twice.
bool hat_gegenzahlung(int nr);
inline constexpr const char* kSchonStorniert =
    "Diese Zahlung ist bereits storniert oder als Retoure gebucht; eine zweite Gegenbuchung ist nicht möglich.";
class EGegenzahlung : public Exception {
  using Exception::Exception;
};

// Cancels payment nr (one already handed to the bookkeeping) by a
// counter-payment of the negated amounts on the same invoices, booked at
// once: the invoices' paid amounts drop, the balance returns to where it
// stood before nr, the overpayment included. No fee, no dunning items.
// Returns the counter-payment's number, 0 when nr does not exist; raises
// EGegenzahlung, booking nothing, when nr has a counter-payment already.
int gegenzahlung(TC1& c1, int nr, TDateTime datum);

// Invoices of the payer listed for a new payment: the partly paid ones
// (only when one of them is open by more than 0.09, then each open by more
// than 0.009), followed by the never allocated ones with a claim above
// 0.009. Amounts in base units.
struct offene_rechnung {
  int nr = 0;
  TDateTime datum = 0;
  double offen = 0;
};
std::vector<offene_rechnung> offene_rechnungen(int kunde);

// The stored allocation of payment nr: per invoice what is open apart
// from the other payments, and what this payment paid, discounted and
// credited.
struct zugeordnete_rechnung {
  int nr = 0;
  TDateTime datum = 0;
  double offen = 0, gezahlt = 0, skonto = 0, angerechnet = 0;
};
std::vector<zugeordnete_rechnung> zuordnung_laden(int nr);

}  // namespace payments
