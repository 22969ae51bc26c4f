/*
 * Writes purchase headers, positions, goods receipts and supplier articles for tests and reads
 * back what the rules made of them. Each adding function stores one complete row, and the position
 * and document helpers of the sales rows are reused with the purchase tables passed in. A test
 * keeps the Index returned by add_purchase_position, because set_purchase_quantity finds the
 * position by it.
 */
#include "app/rules/testing/PurchaseRows.h"
#include "app/rules/testing/SalesRows.h"

#include <stdexcept>

#include "app/data/C1_.h"
#include "app/rules/Tracking.h"

namespace rules::testing {

void add_purchase(TC1& c1, int nr, int lieferant, TDateTime datum, int retoure) {
  c1.EK.Append();
  c1.EK.FieldByName("Nr").SetAsInteger(nr);
  c1.EK.FieldByName("Lieferant").SetAsInteger(lieferant);
  c1.EK.FieldByName("Datum").SetAsDateTime(datum);
  c1.EK.FieldByName("Retoure").SetAsInteger(retoure);
  c1.EK.Post();
}

int add_purchase_position(TC1& c1, int vg, int uposnr, const std::string& upos, const std::string& artikel,
                          double anzahl, double epreis, int steuer) {
  c1.EKPOS.Append();
  c1.EKPOS.FieldByName("Nr").SetAsInteger(vg);
  c1.EKPOS.FieldByName("UPosNr").SetAsInteger(uposnr);
  c1.EKPOS.FieldByName("UPos").SetAsString(upos);
  c1.EKPOS.FieldByName("Artikel").SetAsString(artikel);
  c1.EKPOS.FieldByName("Bezeichnung").SetAsString("Artikel " + artikel);
  c1.EKPOS.FieldByName("Anzahl").SetAsFloat(anzahl);
  c1.EKPOS.FieldByName("EPreis").SetAsFloat(epreis);
  c1.EKPOS.FieldByName("Steuer").SetAsInteger(steuer);
  c1.EKPOS.Post();
  // Index is not among the fields set above; it is read from the row just posted, before anything
  // moves the cursor.
  return c1.EKPOS.FieldByName("Index").AsInteger();
}

void set_purchase_quantity(TC1& c1, int vg, int index, const char* field, double value) {
  set_position_field(c1.EKPOS, vg, index, field, value);
}

// Goods receipts live in EKLIEF; the similarly named EKLIEFER holds the supplier articles.
void add_receipt(TC1& c1, int vg, int nr, TDateTime datum) { add_document(c1.EKLIEF, vg, nr, datum); }

void add_supplier_article(TC1& c1, int lieferant, const std::string& artikel, double bezug, double lieferzeit) {
  c1.EKLIEFER.Append();
  c1.EKLIEFER.FieldByName("Nr").SetAsInteger(lieferant);
  c1.EKLIEFER.FieldByName("Artikel").SetAsString(artikel);
  c1.EKLIEFER.FieldByName("Bezug").SetAsFloat(bezug);
  c1.EKLIEFER.FieldByName("Lieferzeit").SetAsFloat(lieferzeit);
  c1.EKLIEFER.Post();
}

double supplier_article(TC1& c1, int lieferant, const std::string& artikel, const char* field) {
  // Throws instead of returning 0, so that a missing row cannot pass for a counter of 0.
  if (!c1.EKLIEFER.FindKey({TVariant(lieferant), TVariant(artikel)})) throw std::runtime_error("no supplier article");
  return c1.EKLIEFER.FieldByName(field).AsFloat();
}

std::string purchase_tracking(TC1& c1, int vg, int uposnr, const std::string& artikel, const char* field) {
  // The "-" keeps a missing row apart from a row whose field is empty.
  if (!find_tracking_row(c1.EKART, artikel, uposnr, vg)) return "-";
  return c1.EKART.FieldByName(field).AsString();
}

}  // namespace rules::testing
