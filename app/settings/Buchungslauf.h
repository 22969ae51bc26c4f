#pragma once
// The run that builds a booking list for the bookkeeping program: every
// sales and purchase invoice, payment received and made, stock voucher and
// stock-taking not yet taken by an exported list, booked by the company's
// taxation method. A run replaces the list's rows in one transaction; it
// changes no source document.

#include <string>
#include <vector>

#include "app/settings/Buchungsregeln.h"
#include "platform/rtl/DateTime.h"

class TC1;

namespace settings {

// Option bits of a list (DPN_ST.Art).
inline constexpr int kDpnRechnungen = 4;
inline constexpr int kDpnZahlungen = 8;
inline constexpr int kDpnLager = 16;
inline constexpr int kDpnQm17v1 = 32;
inline constexpr int kDpnQm17v2 = 64;
inline constexpr int kDpnDrucken = 128;

// Document kinds of a booking row (DPN.Art).
enum dpn_art { kDpnVerkauf = 1, kDpnEinkauf, kDpnEingang, kDpnAusgang, kDpnSchwund, kDpnVerbrauch, kDpnInventur };

// One booking row as the run writes it.
struct dpn_zeile {
  TDateTime BeDatum = 0;
  TDateTime BuDatum = 0;
  int Beleg = 0;
  int Soll = 0;
  int Haben = 0;
  std::string KAKS;
  double BetragN = 0;
  double BetragB = 0;
  double UStSatz = 0;
  double UStBetrag = 0;
  int Schl1 = 0;
  std::string Kommentar;
  int Referenz = 0;
  int Art = 0;
};

// A document the run could not book, which stays bookable; or, with
// teilweise, an amount of a document booked without it for want of an
// account, which no later list books.
struct uebergangen {
  int art = 0;
  std::string nummer;  // as shown
  std::string grund;
  bool teilweise = false;
};

struct dpn_ergebnis {
  // The voucher counter reached: 0 when nothing was booked.
  int beleg = 0;
  std::vector<dpn_zeile> zeilen;
  std::vector<uebergangen> offen;
};

// One invoiced line of a purchase invoice (the working table TMP_EK_R).
struct ek_zeile {
  int Index = 0;
  int UPosNr = 0;
  std::string Artikel;
  double Anzahl = 0;
  double Preis = 0;
  double Steuer = 0;
  int ArtSteuer = 0;
};

// The booking run: the rows of list nummer for the options art, the
// booking date and the voucher numbering. Reads only.
dpn_ergebnis dpn_bauen(TC1& c1, int nummer, int art, TDateTime budatum, int startbeleg, bool nur_diese);

// Replaces the rows of list nummer by zeilen in one transaction; a failure
// leaves the previous rows.
void dpn_ersetzen(TC1& c1, int nummer, const std::vector<dpn_zeile>& zeilen);

// The invoiced lines of purchase invoice rechnung_gezeigt (its shown
// number) of operation vg with the two extra-cost lines "ZR45_001"
// (shipping) and "ZR45_002" (packaging, insurance); none when the text is
// no number or nothing of the operation is in the invoice.
std::vector<ek_zeile> EKmakeBerechnetListe(TC1& c1, int vg, const std::string& rechnung_gezeigt);

// The notice listing skipped documents, then the amounts left out of booked
// ones; empty when there are neither.
std::string offen_meldung(const std::vector<uebergangen>& offen);

}  // namespace settings
