#pragma once
// The field forms and the text form of the tax-audit data files: ";"
// between fields, text fields in double quotes, amounts with two decimals
// and quantities with up to four, dates as YYYYMMDD; files in
// Windows-1252 with CR LF after every line.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

namespace settings {

inline constexpr const char* kFirmaDatei = "firma.txt";
inline constexpr const char* kFirmaKopf =
    "Name;Land;Plz;Ort;StrasseNr;Telefon;EMail;Steuernummer;Steueridentifikationsnummer;UStIdNr;"
    "UnternehmenImSinneP13b";
// The company's country: the data are a German company's.
inline constexpr const char* kFirmaLand = "Deutschland";

// YYYYMMDD.
std::string m_str(TDateTime datum);
// The trimmed text between double quotes, nothing escaped.
std::string anf(const std::string& text);
// An amount in the base unit converted by the currency factor, with
// exactly two decimals; "-" only below -0.001. Counted in 64 bits.
std::string betragstr(double betrag, double faktor);
// A quantity with up to four decimals, trailing zeros and a bare comma
// dropped; "-" only below -0.001. Counted in 64 bits.
std::string anzahlstr(double anzahl);
// The fields of one record joined by ";".
std::string datensatz(const std::vector<std::string>& felder);

// Writes the lines (UTF-8) as Windows-1252 with CR LF under a temporary
// name and renames it into place; a failure throws a German message
// naming the file and leaves no partial file under its name.
void schreibe_pruefdatei(const std::filesystem::path& datei, const std::vector<std::string>& zeilen);

// The company file's lines: header and one data line from today's settings.
std::vector<std::string> firmazeilen();
void erzeugefirmafile(const std::filesystem::path& datei);

}  // namespace settings
