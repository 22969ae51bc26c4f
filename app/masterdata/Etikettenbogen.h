#pragma once
// The label sheet the two label forms share: its geometry typed in tenths
// of a millimetre (kept in the workstation setting 93 as "A…B…C…D…E…F…G…H…I…J"),
// read into centimetres with each form's fallbacks, the label the next print
// starts at, and the fitting of names and barcodes into a label.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace masterdata {

// Workstation setting of the sheet; its parts 21 to 29 are the nine fields.
inline constexpr int kEtikettendruck = 93;
inline constexpr int kErsterBogenteil = 21;
inline constexpr const char* kEtikettendruckName = "Etikettendruck";

// A sheet in centimetres.
struct etiketten_bogen {
  int spalten = 1;
  int zeilen = 1;
  double oben = 0;          // sheet top and bottom margin
  double links = 0;         // sheet left and right margin
  double breite = 0;        // label pitch
  double hoehe = 0;
  double etikett_oben = 0;  // first text line below the label's top
  double etikett_links = 0;
  int ab = 1;               // first label used on the first sheet
};

// The fallbacks of the address and the article labels.
inline constexpr etiketten_bogen kAdressVorgabe{1, 1, 0, 0.5, 4, 2, 0, 0, 1};
inline constexpr etiketten_bogen kArtikelVorgabe{3, 8, 0.45, 0, 4, 2, 0, 0, 1};

// The nine fields as typed: "Spalten", "Zeilen", sheet top and left, label
// width, height, top and left, "Ab Etikett".
using bogen_felder = std::array<std::string, 9>;

// A whole number of digits only; none for anything else.
std::optional<int> ziffern(std::string_view text);

// The sheet of the fields; a field that is no number takes the fallback.
etiketten_bogen lies_bogen(const bogen_felder& felder, const etiketten_bogen& vorgabe);
// The fields of a sheet, lengths back in tenths of a millimetre.
bogen_felder felder_von(const etiketten_bogen& bogen);

// The label the next print starts at after `etiketten` labels printed from
// label `ab` on sheets of spalten × zeilen labels (each 1 when below 1).
int naechstes_etikett(int etiketten, int ab, int spalten, int zeilen);

// The text of setting 93: the first eight fields, "I" with the next start
// label, and the closing "J".
std::string bogen_einstellung(const bogen_felder& felder, int naechstes);

// The narrow-bar width of a barcode: a tenth of an inch in device units,
// then the device's units per inch divided by 15, 20, … until the code's
// width (breite_bei of a module width) fits into max_breite, or the module
// is one unit.
int barcode_modul(int units_per_inch, int max_breite, const std::function<int(int)>& breite_bei);

// The name shortened until its width fits max_breite: four characters
// dropped and "..." appended at a time, while it has 5 characters or more.
std::string gekuerzt(std::string name, double max_breite, const std::function<double(const std::string&)>& breite);

}  // namespace masterdata
