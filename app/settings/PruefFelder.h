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
// The text encapsulator the index declares for every table.
inline constexpr char kTextbegrenzer = '"';
// What a text holds in place of the encapsulator: the description standard
// defines no escape for it, so a doubled one splits the record for a reader
// that takes the standard at its word.
inline constexpr char kErsatzBegrenzer = '\'';
// The trimmed text between double quotes; a double quote inside becomes a
// single one and a line break or other control character (a tab too) a
// blank, so that every reader finds each record on one line with its
// declared fields.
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
// naming the file and leaves no partial file under its name. Lines with
// characters Windows-1252 cannot hold (written as "?") are told to the
// zeichenpruefung alive, if any.
void schreibe_pruefdatei(const std::filesystem::path& datei, const std::vector<std::string>& zeilen);

// While it lives, collects the lines of the files written whose characters
// Windows-1252 cannot hold, for one message after the run. One at a time.
class zeichenpruefung {
 public:
  static constexpr size_t gezeigt = 10;
  zeichenpruefung();
  ~zeichenpruefung();
  zeichenpruefung(const zeichenpruefung&) = delete;
  zeichenpruefung& operator=(const zeichenpruefung&) = delete;

  void melde(const std::string& datei, size_t zeile);
  long anzahl() const { return anzahl_; }
  // The German message; empty when every character could be written.
  std::string meldung() const;

 private:
  long anzahl_ = 0;
  std::vector<std::string> erste_;
};

// The company file's lines: header and one data line from today's settings.
std::vector<std::string> firmazeilen();
void erzeugefirmafile(const std::filesystem::path& datei);

}  // namespace settings
