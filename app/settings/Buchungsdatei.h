#pragma once
// The booking-list file for the bookkeeping program: one line per booking
// row, nine fields each followed by ";", German date and number forms
// whatever the machine's locale, Windows-1252 text with CR LF after every
// line. The same lines go to the company data server.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace settings {

// Rows whose stored gross amount is this or less stay out of the file.
inline constexpr double kDateiMindestbetrag = 0.004;
inline constexpr int kDateiDezimalen = 2;

// The document table of each booking-row kind (the kinds of Buchungslauf.h,
// from 1), whose column pn holds the list that exported the document.
inline constexpr const char* kBelegtabellen[] = {"", "vkrech", "ekrech", "vkzst", "ekz", "l_s", "l_v", "dinv_st"};

// One row of a list as the file reads it; Beleg empty when the stored value
// is no number.
struct datei_zeile {
  TDateTime BeDatum = 0;
  std::optional<int> Beleg;
  int Soll = 0;
  int Haben = 0;
  double BetragB = 0;
  double UStSatz = 0;
  int Schl1 = 0;
  std::string Kommentar;
  std::string KAKS;
};

// x rounded to two decimals, in the shortest form with a decimal comma and
// no thousands separator: 119,5  10  0,01.
std::string dateizahl(double x);
// A text as a field: the separator ";" becomes "," and a line break or
// other control character a blank, so that every line keeps its nine
// fields.
std::string dateitext(const std::string& text);
// The line of one row (UTF-8), amounts converted by faktor.
std::string dateizeile(const datei_zeile& z, double faktor);
// The lines of list nummer: the rows in list order, or by document date
// with nach_datum; rows of gross 0.004 or less left out.
std::vector<std::string> buchungsdatei_zeilen(int nummer, bool nach_datum, double faktor);
// The lines as the file's bytes.
std::string buchungsdatei_bytes(const std::vector<std::string>& zeilen);
// Documents of list nummer that the export of another list already
// stamped: how many, and the numbers of those lists.
struct fremde_stempel {
  int belege = 0;
  std::set<int> listen;
};
fremde_stempel bereits_gestempelt(int nummer);
// The question before such a list is exported.
std::string doppelexport_frage(const fremde_stempel& stempel);

// Writes the file under a temporary name beside it and renames it into
// place; false (and no file under the name) when that fails. A name
// without a folder part counts as a failure.
bool buchungsdatei_schreiben(const std::string& pfad, const std::vector<std::string>& zeilen);
// As buchungsdatei_schreiben, but the file of list nummer goes into place
// only after stempeln committed the list's stamps: a run ended between the
// two keeps its draft, which payments::laeufe_nachholen finishes at the next
// opening of the lists' window. False when the file or the stamps fail;
// then neither the file nor a draft is left.
bool buchungsdatei_ablegen(const std::string& pfad, int nummer, const std::vector<std::string>& zeilen,
                           const std::function<void()>& stempeln);

}  // namespace settings
