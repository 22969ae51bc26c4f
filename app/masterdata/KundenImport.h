#pragma once
// The customer and supplier import: each line of a delimited file, its
// columns connected to the 19 targets, updates or adds one party with its
// house address, phones and one bank connection.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/masterdata/Trennzeilen.h"

class TC1;

namespace masterdata {

// The targets a file column can be connected to, numbered from 1.
inline constexpr const char* import_ziele[] = {
    "01 Kontonummer", "02 Art",     "03 Anrede",  "04 Name(1); Nachname", "05 Name(2); Vorname", "06 Straße",
    "07 PLZ",         "08 Ort",     "09 EMail",   "10 Telefon",          "11 Fax",              "12 UStIdNr",
    "13 Bankkonto",   "14 BLZ",     "15 Bemerkung", "16 Schlüssel",      "17 Matchcode",        "18 IBAN",
    "19 BIC"};
enum ziel {
  kontonummer = 1, art, anrede, name1, name2, strasse, plz, ort, email, telefon, fax, ustidnr, bankkonto, blz,
  bemerkung, schluessel, matchcode, iban, bic
};
// Below this number a party without a kind column is a customer.
inline constexpr int erste_lieferantennummer = 70000;

// Target -> file column (from 1).
using verbindungen = std::map<int, int>;

// The country code in front of a postcode ("D" of "D-78467"); a blank when
// the postcode does not start with a letter.
std::string getlandfromplz(std::string_view plz);
// The salutation code of a target 03 value.
int anrede_aus(std::string_view value);

// Writes one record's fields (UTF-8) in one transaction: all its rows or
// none. Nothing when written; else why the record was refused and nothing
// written (no whole number in its account column, a line break in a value
// that holds one line). A failing write throws, and nothing of the record
// stays. IBAN and BIC are stored normalised; one a bank would refuse is not
// stored, and why is added to hinweise.
std::optional<std::string> aktualisierekonten(TC1& c1, const std::vector<std::string>& felder,
                                              const verbindungen& spalten,
                                              std::vector<std::string>* hinweise = nullptr);
// Records written per transaction by kunden_einlesen: one commit per
// record made a large file crawl, one for the whole file held it all in
// memory.
inline constexpr size_t saetze_je_transaktion = 2000;
inline constexpr size_t bytes_je_transaktion = size_t{8} << 20;
// Reads every record of reader through aktualisierekonten, a batch of
// records in one transaction: a batch is written whole or not at all, so
// a run that is killed leaves whole records only; a write that fails
// leaves the records before the failing one and throws. A record refused is
// added to abgelehnt and writes nothing; so is a record whose account
// number an earlier record of the file was written with ("Kontonummer
// schon in Zeile n dieser Datei"). A record written whose texts lost
// characters the tables cannot hold is added to verluste. With kopf, a
// first record on line 1 names the columns and is skipped. nach_stapel
// runs after each committed batch (no transaction open). The records
// written.
long kunden_einlesen(TC1& c1, trennleser& reader, const verbindungen& spalten, bool kopf,
                     abgelehnte_zeilen& abgelehnt, std::vector<std::string>* hinweise,
                     zeichenverluste* verluste = nullptr, const std::function<void()>& nach_stapel = {});
// The one message after a run telling which bank data were not taken: the
// first notes, and how many more.
inline constexpr size_t shown_notes = 20;
std::string bankdaten_hinweis(const std::vector<std::string>& hinweise);

}  // namespace masterdata
