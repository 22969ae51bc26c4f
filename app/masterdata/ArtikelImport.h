#pragma once
// The article import: each line of a delimited file, its columns connected
// to the 15 targets, becomes one new master article with its single
// article "<number>*0000*0000". Existing articles are never changed.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TC1;

namespace masterdata::artikelimport {

// The targets a file column can be connected to, numbered from 1, as the
// target list shows them after the column part "00<->".
inline constexpr const char* ziele[] = {
    "01 Artikelnummer (20 Stellen)", "02 Barcode (20 Stellen)",        "03 Warengruppe (0-30000)",
    "04 Bezeichnung (80 Stellen)",   "05 VK netto (Numerisch)",        "06 Steuerschlüssel (0-5)",
    "07 Liefereinheit (10 Stellen)", "08 Gewicht (Gramm)",             "09 Länge(mm)",
    "10 Breite(mm)",                 "11 Höhe (mm)",                   "12 Bestand (Numerisch)",
    "13 Mindestbestand (Numerisch)", "14 mittlerer EK (Numerisch)",    "15 Bilanzkonto (1-999999)"};
enum ziel {
  artikelnummer = 1, barcode, warengruppe, bezeichnung, vk_netto, steuerschluessel, liefereinheit, gewicht, laenge,
  breite, hoehe, bestand, mindestbestand, ek_mittel, bilanzkonto
};

// Target -> file column (from 1); an unconnected target reads as empty.
using verbindungen = std::map<int, int>;

// A decimal number as the import reads it: the last "." is the decimal
// separator, every character but digits, "-" and the separator is dropped;
// 0 when the rest is no number (so 12.50 and 12,50 give 12.5, 1.234,56 0).
double zstr(std::string_view text);
// The number as six digits with leading zeros.
std::string nnstr(int n);

// The running counter of numbers made for lines without one; it starts at
// 0 for each import and advances on every try.
struct nummernkreis {
  int zaehler = 0;
};

// The number the line's article gets: its own when free; "1", "2", ...
// appended when taken (the number cut so that it and the counter fit the
// 20 characters); "AAA" and the next free counter value when it has none.
std::string freie_nummer(TC1& c1, std::string_view gewuenscht, nummernkreis& kreis);

// Why a record cannot become an article (a line break in one of its
// values, which all hold one line); nothing when it can.
std::optional<std::string> artikel_pruefen(const std::vector<std::string>& felder, const verbindungen& spalten);

// Imports one record's fields (UTF-8) in one transaction: the master
// article, its variants and single article, the single article's figures;
// all or none. A failing write throws and leaves nothing of the record.
// The number used; verlust gets the note on the characters its texts lost
// (empty when none).
std::string artikel_einlesen(TC1& c1, const std::vector<std::string>& felder, const verbindungen& spalten,
                             nummernkreis& kreis, std::string* verlust = nullptr);

}  // namespace masterdata::artikelimport
