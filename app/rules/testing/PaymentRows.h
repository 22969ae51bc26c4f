#pragma once
// Small payment rows for the tests of the payment-file runs: a customer's
// receipt by direct debit and a payment to a supplier, written through the
// company module's own table components.

#include <string>

#include "platform/rtl/DateTime.h"

class TC1;

namespace rules::testing {

// A receipt by direct debit (kind 5) from the customer's account, under
// mandate mandat (KMANDATE.MNr).
struct debit_receipt {
  int nr = 0;
  int kunde = 0;
  int mandat = 0;
  std::string iban{}, konto{}, blz{};
  double betrag = 10;
  TDateTime datum = 0;
};
void add_debit_receipt(TC1& c1, const debit_receipt& r);

// A payment of zahlung to the supplier of kind art (2 transfer from bank 1,
// 6 from bank 2), due on faellig.
void add_supplier_payment(TC1& c1, int nr, int lieferant, int art, double zahlung, TDateTime faellig);

}  // namespace rules::testing
