/*
 * Appends single payment rows for tests, with all field values set between the Append that opens a
 * row and the Post that stores it.
 */
#include "app/rules/testing/PaymentRows.h"

#include "app/data/C1_.h"

namespace rules::testing {

void add_debit_receipt(TC1& c1, const debit_receipt& r) {
  // Fixed here, so receipts of another kind need a function of their own; add_supplier_payment
  // takes its kind from the caller.
  constexpr int debit = 5;
  c1.VKZST.Append();
  c1.VKZST.FieldByName("Nr").SetAsInteger(r.nr);
  c1.VKZST.FieldByName("Kunde").SetAsInteger(r.kunde);
  c1.VKZST.FieldByName("Art").SetAsInteger(debit);
  c1.VKZST.FieldByName("Datum").SetAsDateTime(r.datum);
  c1.VKZST.FieldByName("Betrag").SetAsFloat(r.betrag);
  c1.VKZST.FieldByName("ZMiban").SetAsString(r.iban);
  c1.VKZST.FieldByName("ZMkto").SetAsString(r.konto);
  c1.VKZST.FieldByName("ZMbank").SetAsString(r.blz);
  c1.VKZST.FieldByName("ZMMandat").SetAsInteger(r.mandat);
  c1.VKZST.Post();
}

// The amount goes into Zahlung here, not into Betrag as for a receipt.
void add_supplier_payment(TC1& c1, int nr, int lieferant, int art, double zahlung, TDateTime faellig) {
  c1.EKZ.Append();
  c1.EKZ.FieldByName("Nr").SetAsInteger(nr);
  c1.EKZ.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EKZ.FieldByName("Art").SetAsInteger(art);
  c1.EKZ.FieldByName("Zahlung").SetAsFloat(zahlung);
  c1.EKZ.FieldByName("Faellig").SetAsDateTime(faellig);
  c1.EKZ.Post();
}

}  // namespace rules::testing
