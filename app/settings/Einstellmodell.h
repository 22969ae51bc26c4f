#pragma once
// What the settings dialog edits, without its windows: every value is read
// when the dialog opens (a value that cannot be read shows its fallback and
// the later values still load), checked as a whole before anything is
// written, and then written in one transaction in the dialog's order,
// followed by the database mode in "ZR45.INI" and the session's mail
// client.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/Codecs.h"

namespace settings {

// One line of a dated grid: the valid-from date and the value as shown
// (for the currency the symbol and the factor).
struct datierte_zeile {
  std::string ab;
  std::string wert;
  std::string symbol;
};

struct datiertes_raster {
  int nummer = 0;
  const char* titel = "";  // panel or label the grid sits under
  std::vector<datierte_zeile> zeilen;
};

struct kontozeile {
  std::string nr;
  std::string kontierung;
  std::string konto;
  std::string erfolgsart;
};

// A value that cannot be saved: the page and field it sits in and the
// German message for the user.
struct eingabefehler {
  int seite = 0;  // page index in tab order
  std::string feld;
  std::string text;
};

// Page indexes in tab order.
enum seite : int {
  kStammdaten = 0,
  kBriefkopf = 1,
  kRechengroessen = 2,
  kStandardformulare = 3,
  kZahlungsarten = 4,
  kTextbausteine = 5,
  kLaenderBanken = 6,
  kKontierung = 7,
  kSprachen = 8,
  kSystem = 9,
  kEmailTexte = 10,
};
const std::array<const char*, 11>& seitennamen();

// The plain settings the dialog writes at closing, with the description it
// writes; flags with two descriptions name the one for "not checked".
struct schlichte_einstellung {
  int nummer;
  bool flag;
  const char* beschreibung_aus = nullptr;
};
// In the order of writing.
const std::vector<schlichte_einstellung>& schlichte_einstellungen();
const schlichte_einstellung* finde_schlicht(int nummer);

// The federal-state items of the bank panels: an empty one, then the 16.
const std::array<const char*, 17>& bundeslaender();

// Index in the dated grids of each setting, in saving order.
inline constexpr std::array<int, 7> kDatierteNummern{42, 51, 52, 54, 55, 56, 49};

class einstell_modell {
 public:
  // Reads everything as valid today (FormCreate).
  void laden();
  // The first value that cannot be saved; nullopt when all can.
  std::optional<eingabefehler> pruefen() const;
  // Checks, then writes everything in one transaction, then the INI key
  // and the session's mail client. Nothing is written when the check
  // fails. modus_geaendert: the INI key was written.
  std::optional<eingabefehler> speichern(bool& modus_geaendert);

  // Plain settings by number, as their texts will be written ("TRUE" or
  // "FALSE" for flags).
  std::map<int, std::string> werte;
  std::string wert(int nummer) const;
  bool flag(int nummer) const { return wert(nummer) == "TRUE"; }
  void setze_flag(int nummer, bool an) { werte[nummer] = an ? "TRUE" : "FALSE"; }

  // Shown only (dated settings valid today).
  std::map<int, std::string> anzeige;
  briefkopf briefkopf_heute;
  stempel stempel_heute;

  int vorgefunden = 0;
  int datenbankmodus = 0;
  int estart = 1;
  std::array<std::string, 8> etiketten;

  std::array<datiertes_raster, 7> raster;
  // The grid of a setting number; nullptr for others.
  datiertes_raster* raster_von(int nummer);
  static std::vector<datierte_zeile> vorgabezeilen(int nummer);

  int preisgruppe = 0;  // 0..3: settings 66..69
  settings::preisgruppe rabatt;
  void preisgruppe_zeigen(int gruppe);
  // Writes the selected group at once (a change on the panel).
  void preisgruppe_speichern();

  std::string gebuehr1, gebuehr2;  // shown with the currency of today
  verzugszinsen zinsen;

  std::vector<kontozeile> konten;
  int kontenrahmen = 0;
  int verfahren = 0;
  // Button12: the accounts of the selected chart; "---" fills nothing.
  void kontenrahmen_einsetzen();

  std::array<std::string, 5> sprachen;
  bool sprachen_geladen = false;
  int sprachvorgabe = 0;

  std::vector<std::string> zahlungsweisen, lastschriften, versandarten;
  std::vector<std::string> drucker;

  // The session's values that follow the page "Darstellung".
  std::string nachkommastellen;

  // The INI file of the program and the section of the open company.
  static std::string ini_datei();

 private:
  void lade_schlicht();
  void lade_anzeige();
  void lade_raster(datiertes_raster& r);
  void lade_konten();
  void lade_sprachen();
  void lade_listen();
  void schreibe_alles();
  void schreibe_raster(const datiertes_raster& r);
  void schreibe_schlicht(int nummer);
  void schreibe_ordner(int nummer, const char* ersatz);
};

}  // namespace settings
