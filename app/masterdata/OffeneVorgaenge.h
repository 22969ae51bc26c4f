#pragma once
// The operations not yet finished, sales or purchase: a work table of the
// operations with a position not fully delivered, not fully invoiced or an
// unpaid amount above 0.1, rebuilt from the operations' tracking rows,
// its view by the three kinds of openness, and the landscape list printed
// from that view.

#include <string>

class TDataSet;
class TReportWorks;
class TVDRTable;

namespace masterdata {

// What the sales and the purchase list differ in.
struct offene_art {
  const char* name;          // form name
  const char* caption;
  const char* tabelle;       // work table
  const char* leer;          // shown when nothing is open
  const char* partei;        // grid title of the party number
  const char* drucktitel;    // document title, the date follows
  int offset_art;            // document kind of the number offset
  bool verkauf;
};

inline constexpr offene_art offene_ausgaenge{
    "A37", "Offene Ausgänge", "OffeneAusgaenge", "Es gibt keine offenen Ausgänge", "Kunde",
    "Liste offener Ausgänge per ", 75, true};
inline constexpr offene_art offene_eingaenge{
    "A38", "Offene Eingänge", "OffeneEingaenge", "Es gibt keine offenen Eingänge", "Lieferant",
    "Liste offener Eingänge per ", 80, false};

// The check boxes as bits of the view's number.
inline constexpr int offene_lieferungen = 1, offene_rechnungen = 2, offene_zahlungen = 4;
// An operation is listed for its unpaid amount above this (the view's
// threshold, 0.01, lies below it).
inline constexpr double offen_ab = 0.1;

// Binds the work table to the company, creates it when missing and opens it.
void arbeitstabelle_oeffnen(TVDRTable& table, const offene_art& art);
// Deletes every row and adds one per open operation, in one transaction.
void offene_vorgaenge_aufbauen(TVDRTable& table, const offene_art& art);
// The view's statement for the check-box number (1 to 7); empty for 0.
std::string offene_ansicht_sql(const offene_art& art, int auswahl);
// The operation number as shown: stored number plus the kind's offset.
int angezeigte_nummer(const offene_art& art, int nr);
// Prints the rows of view (the work table's columns) as a landscape list.
void drucke_offene_vorgaenge(TReportWorks& rw, const offene_art& art, TDataSet& view);

}  // namespace masterdata
