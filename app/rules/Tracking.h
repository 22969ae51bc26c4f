#pragma once
// Position tracking shared by the sales and the purchase chain: the entry
// format of the tracking fields, reading and rewriting them, finding a
// tracking row, the positions of an operation and the picker tests. The
// tracking tables (VKART, EKART) and the position tables (VKPOS, EKPOS)
// share their field names; only the operation field of the tracking key
// differs.

#include <string>
#include <string_view>
#include <vector>

class TVDRTable;

namespace rules {

// Tracking fields and their widths in characters.
inline constexpr const char* order_field = "Order";
inline constexpr const char* confirmation_field = "Bestaetigung";
inline constexpr const char* delivery_field = "Lieferung";
inline constexpr const char* invoice_field = "Rechnung";

// The article master: the key's text before its first "*"; empty for a
// key without one.
std::string master_of(std::string_view artikel);
// Articles of the master "0" are tracked, but their stock counters never
// move.
bool is_temporary_article(std::string_view artikel);

// One entry: a blank, the document number, "(", the quantity as German
// float text, ")".
std::string tracking_entry(int nr, double anzahl);
// The entries with the quantity of document nr set to anzahl (the last
// entry of that number when several carry it), or (nr, anzahl) appended;
// the whole text rewritten from the entries in order.
std::string with_entry(std::string_view entries, int nr, double anzahl);
// The single entry that replaces an order or confirmation: the number of
// the first entry (0 without one) with the new quantity.
std::string renewed_first_entry(std::string_view entries, double anzahl);
double first_quantity(std::string_view entries);
double sum_of_quantities(std::string_view entries);
// The quantity of document nr: the text after the first " nr(" up to ")";
// 0 when the document is not there or the text is no number. The blank
// keeps 1 from matching inside the entry of 11.
double quantity_of(std::string_view entries, int nr);
// True only when the entries name exactly one document above 0 and it is
// nr.
bool only_document(std::string_view entries, int nr);

// Chain flags of a tracking row: 1 order, 2 confirmation, 4 delivery,
// 8 invoice recorded; the confirmed, delivered and invoiced sums.
struct chain_state {
  int flags = 0;
  double bestaetigt = 0, geliefert = 0, berechnet = 0;
};
// The state of the tracking table's current row.
chain_state chain_state_of(const TVDRTable& tracking);

// Finds the tracking row (artikel, uposnr, operation) on the full key.
bool find_tracking_row(TVDRTable& tracking, const std::string& artikel, int uposnr, int vg);
// Whether text fits the field of the table.
bool fits_field(const TVDRTable& table, const char* field, std::string_view text);

// A position of an operation as the chain reads it.
struct position {
  int index = 0;
  int uposnr = 0;
  std::string upos;
  std::string artikel;
  std::string bezeichnung;
  std::string einheit;
  double anzahl = 0;
  double aktanzahl = 0;
  double epreis = 0;
};
// The positions of operation vg in key order (Nr;Index).
std::vector<position> positions_of(TVDRTable& positions, int vg);
// The positions of operation vg of the position table ("vkpos", "ekpos")
// in title-group order, as the label numbering and the pickers read them.
std::vector<position> positions_by_group(const std::string& table, int vg);

// Picker tests. Deliverable: a quantity still to go out, of which at least
// part can come from stock (nicht_lieferbar is what stock cannot cover);
// a negative quantity until it has been taken back. Invoiceable: a
// quantity that differs from what was invoiced.
bool is_deliverable(double anzahl, double geliefert, double nicht_lieferbar);
bool is_invoiceable(double anzahl, double berechnet);

}  // namespace rules
