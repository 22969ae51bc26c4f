/*
 * Sets up sales data for tests, reads stock counters and tracking fields back, and can make a
 * booking fail on purpose. Rows are added with Append and changed with Edit, in both cases ended
 * by Post. Stock records are reached through find_stock, which leaves the cursor of AEI on the
 * record, so its callers work on that current row. set_position_field and add_document take the
 * table as a parameter and so serve the purchase rows too.
 */
#include "app/rules/testing/SalesRows.h"

#include <stdexcept>

#include "app/data/C1_.h"
#include "app/rules/Tracking.h"

namespace rules::testing {

namespace {

// The returned reference is the shared AEI table, not a copy of the record: the next search moves
// it away.
TVDRTable& find_stock(TC1& c1, const std::string& artikel) {
  if (!c1.AEI.FindKey({TVariant(master_of(artikel)), TVariant(artikel)}))
    throw std::runtime_error("no stock record " + artikel);
  return c1.AEI;
}

}  // namespace

void add_stock(TC1& c1, const std::string& artikel, double bestand) {
  c1.AEI.Append();
  // The master must be derived just as find_stock derives it, or the record could not be found
  // again by its key.
  c1.AEI.FieldByName("Artikelstamm").SetAsString(master_of(artikel));
  c1.AEI.FieldByName("Artikelnummer").SetAsString(artikel);
  c1.AEI.FieldByName("Bestand").SetAsFloat(bestand);
  c1.AEI.FieldByName("Lagerartikel").SetAsBoolean(true);
  c1.AEI.Post();
}

void add_operation(TC1& c1, int nr, int retoure) {
  c1.VK.Append();
  c1.VK.FieldByName("Nr").SetAsInteger(nr);
  c1.VK.FieldByName("Retoure").SetAsInteger(retoure);
  c1.VK.Post();
}

int add_position(TC1& c1, int vg, int uposnr, const std::string& upos, const std::string& artikel, double anzahl,
                 double epreis) {
  c1.VKPOS.Append();
  c1.VKPOS.FieldByName("Nr").SetAsInteger(vg);
  c1.VKPOS.FieldByName("UPosNr").SetAsInteger(uposnr);
  c1.VKPOS.FieldByName("UPos").SetAsString(upos);
  c1.VKPOS.FieldByName("Artikel").SetAsString(artikel);
  c1.VKPOS.FieldByName("Bezeichnung").SetAsString("Artikel " + artikel);
  c1.VKPOS.FieldByName("Anzahl").SetAsFloat(anzahl);
  c1.VKPOS.FieldByName("EPreis").SetAsFloat(epreis);
  c1.VKPOS.Post();
  // Read after Post from the row still current; set_position_field needs this value to find the
  // position.
  return c1.VKPOS.FieldByName("Index").AsInteger();
}

void set_position_field(TVDRTable& positions, int vg, int index, const char* field, double value) {
  // Checked before Edit, since otherwise some other row could be changed.
  if (!positions.FindKey({TVariant(vg), TVariant(index)})) throw std::runtime_error("no position");
  positions.Edit();
  positions.FieldByName(field).SetAsFloat(value);
  positions.Post();
}

void add_document(TVDRTable& documents, int vg, int nr, TDateTime datum) {
  documents.Append();
  documents.FieldByName("Vorgang").SetAsInteger(vg);
  documents.FieldByName("Nr").SetAsInteger(nr);
  documents.FieldByName("Datum").SetAsDateTime(datum);
  documents.Post();
}

void set_current_quantity(TC1& c1, int vg, int index, double aktanzahl) {
  set_position_field(c1.VKPOS, vg, index, "AktAnzahl", aktanzahl);
}

void add_delivery_note(TC1& c1, int vg, int nr, TDateTime datum) { add_document(c1.VKLIEF, vg, nr, datum); }

double stock(TC1& c1, const std::string& artikel, const char* field) {
  return find_stock(c1, artikel).FieldByName(field).AsFloat();
}

void set_stock(TC1& c1, const std::string& artikel, const char* field, double value) {
  TVDRTable& aei = find_stock(c1, artikel);
  aei.Edit();
  aei.FieldByName(field).SetAsFloat(value);
  aei.Post();
}

// The articles must have stock records already, and failing should be among them, as only listed
// records are touched.
failing_stock_post::failing_stock_post(TC1& c1, const std::vector<std::string>& articles,
                                       const std::string& failing)
    : c1_(c1) {
  for (const std::string& artikel : articles) {
    TVDRTable& aei = find_stock(c1, artikel);
    aei.Edit();
    aei.FieldByName("Lagerstelle").SetAsString(artikel == failing ? "" : "R1");
    aei.Post();
  }
  // Comes after the loop: were the field required earlier, the Post that empties the storage place
  // of failing would itself be refused.
  c1.AEI.FieldByName("Lagerstelle").SetRequired(true);
}

// Lifts only the requirement, and c1 must still exist then. The storage places written by the
// constructor stay as they are.
failing_stock_post::~failing_stock_post() { c1_.AEI.FieldByName("Lagerstelle").SetRequired(false); }

std::string tracking(TC1& c1, int vg, int uposnr, const std::string& artikel, const char* field) {
  // The key wants article, position and operation in that order, unlike the parameters of this
  // function.
  if (!find_tracking_row(c1.VKART, artikel, uposnr, vg)) return "-";
  return c1.VKART.FieldByName(field).AsString();
}

}  // namespace rules::testing
