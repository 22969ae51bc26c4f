#pragma once
// The text forms of the composite settings the settings dialog and its
// history editors read and write. Pure functions: no table, no window.
// Numbers use the fixed German format settings (decimal comma), never the
// workstation's locale.

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// ---- Print defaults of a document kind (settings 70 to 87) ----

struct druckvorgaben {
  int eroeffnung = 0;
  int schluss = 0;
  int anlage = 0;
  int positionen = 0;  // column mask
  int formular = 3;    // letterhead mode
  int kopien = 1;
  int offset = 0;
};

// "Ö" opening "S" closing "A" attachment "P" mask "F" mode "K" copies "O"
// offset "E".
std::string druckvorgaben_text(const druckvorgaben& v);

// The four lists of document kinds and their codes.
struct belegart {
  const char* name;
  int code;
};
const std::vector<belegart>& belegarten(int liste);  // 0 Ausgänge .. 3 Sonstige

// What the panel shows for a kind (makepanel).
struct panel {
  std::bitset<14> aktiv;                       // bits whose check box is enabled
  std::array<std::string, 14> titel;           // caption of the check box of each bit
  // The captions this kind sets; the others keep what an earlier kind set.
  std::bitset<14> titel_gesetzt;
  bool check115 = false;                       // bit 9 is "nachzuliefernde Pos. aufführen"
  bool check116 = false;                       // bit 8 is CheckBox116
  std::array<int, 3> textverwendung{0, 0, 0};  // 0: choice hidden
  bool anlage_sichtbar = true;
  bool kopien_sichtbar = true;
  bool briefkopf_sichtbar = true;
  bool offset_sichtbar = true;
  bool art_av = false;                     // "A"/"V" pair of the offer
  bool netto_brutto = false;               // "netto"/"brutto" enabled
  bool lieferschein_und_rechnung = false;  // setting 100 shown
  bool online_lieferungen = false;         // setting 50 shown
};
panel makepanel(int code);

// The state of the panel's controls when the user changed one of them.
struct panelzustand {
  int briefkopf = 0;      // pressed letterhead button 1-3, 0 none
  std::bitset<14> haken;  // checked check boxes by bit
  bool a_gedrueckt = false;
  bool brutto = false;
  std::array<int, 3> textnummern{-1, -1, -1};
  std::string kopien;
  std::string offset;
};
// The defaults checkpanel stores for a kind from that state.
druckvorgaben checkpanel(int code, const panelzustand& z);

// ---- Label sheet, setting 93 ----

// Spalten, Zeilen, top and left margin of the sheet, label width and
// height, top and left margin of the label, then part I kept as read.
std::string etiketten_text(const std::array<std::string, 8>& teile, int estart);
// The start label (the text after "I") as loaded: 1 when missing or no number.
int etiketten_start(const std::string& teil_i);

// ---- Price-group discounts, settings 66 to 69 ----

enum class warengruppen_wahl { keine = -1, alle = 0, ausser = 1, diese = 2 };
struct preisgruppe {
  std::string prozent;
  warengruppen_wahl wahl = warengruppen_wahl::alle;
  std::string memo;
};
preisgruppe preisgruppe_lesen(const std::string& wert);
// Empty when no choice is selected (nothing is written then).
std::optional<std::string> preisgruppe_text(const std::string& prozent, warengruppen_wahl wahl,
                                            const std::string& memo);

// ---- Usage sets of text blocks and their variables ----

using verwendungen = std::bitset<256>;
verwendungen verwendungen_lesen(const std::string& text);  // usages 1-35
std::string verwendungen_text(const verwendungen& v);      // "*1*2*", "*"

struct TTextSchl {
  const char* schl;
  const char* bedeutung;
  verwendungen verwendung;
};
const std::vector<TTextSchl>& TextSchl();
// The variables replaced in every usage of the set, in table order.
std::vector<std::string> variablen_fuer(const verwendungen& v);

// ---- Currency, setting 42: "Name|Faktor" ----

struct waehrung {
  std::string symbol;
  double faktor = 0;  // units of the base per unit of the currency
};
// A factor that cannot be read (or 0) shows 0.
waehrung waehrung_lesen(const std::string& wert);
// Throws std::invalid_argument for a factor of 0.
std::string waehrung_text(const std::string& symbol, double faktor);

// ---- Late-payment interest, setting 35 ----

struct verzugszinsen {
  int wahl = 0;  // 0 Keine, 1 Gesetzlich (BGB), 2 Individuell, 3 Immer %
  std::string prozent = "0";
};
verzugszinsen verzugszinsen_lesen(const std::string& wert);
std::string verzugszinsen_text(const verzugszinsen& z);

// ---- Letterhead (21), stamp (22), footer (41), tax status (29) ----

// The text of part n (1-7) of a letterhead value.
std::string briefkopf_teil(const std::string& wert, int n);
// Centimetres to whole millimetres, halves to the even neighbour; "1" when
// the text is no number.
std::string cm_zu_mm(const std::string& cm);
// Millimetres (German decimal text) to the shortest centimetre text;
// nullopt when the text is no number.
std::optional<std::string> mm_zu_cm(const std::string& mm);

struct briefkopf {
  std::array<std::string, 6> mm;  // left, top, width, height, date left, date top
  int optionen = 7;
};
briefkopf briefkopf_lesen(const std::string& wert);
// nullopt when a size is no number.
std::optional<std::string> briefkopf_text(const std::array<std::string, 6>& mm, int optionen);

struct stempel {
  std::string breite_mm;
  std::string hoehe_mm;
};
stempel stempel_lesen(const std::string& wert);
std::optional<std::string> stempel_text(const std::string& breite_mm, const std::string& hoehe_mm);

std::string fusszeile_speichern(std::string editor);  // "|" -> LF
std::string fusszeile_anzeigen(std::string wert);     // LF -> "|"

// The items of the history editor's status column; the stored value is
// the item's number.
const std::array<const char*, 3>& steuerstatus_eintraege();
std::string steuerstatus_anzeigen(const std::string& wert);  // empty for others
std::optional<std::string> steuerstatus_speichern(const std::string& eintrag);
// The text of the settings page for setting 29 (empty for other values).
std::string steuerstatus_seite(int wert);

}  // namespace settings
