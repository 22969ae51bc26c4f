#pragma once
// The two export files of the parties: the address file "Adressen.txt" for
// other address programs and the account file "KK.QMB" the bookkeeping
// program reads (and the party import reads back). Both are ";"-separated
// lines in Windows-1252 ended by CR LF, customers and suppliers by number.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TC1;

namespace masterdata {

enum class exportart { adressen = 0, konten = 1 };

inline constexpr const char* adressen_datei = "Adressen.txt";
inline constexpr const char* konten_datei = "KK.QMB";
inline constexpr const char* adressen_kopf =
    "Nummer;Suchschlüssel;Anredeschlüssel;Name(1);Name(2);Straße;PLZ;Ort;Land;E-Mail;Telefon;Telefax;"
    "Bemerkungen;Schlüsselfeld;Briefanrede;Grußformel;PublKey SMIME;PublKey PGP;";

// The one-letter keys of a party's salutation, dunning and lock kind.
std::string anrede_schluessel(int anrede);
std::string mahn_schluessel(int mahnkondition);
std::string konditions_schluessel(int konditionen);
// A value as a column: a line break becomes a blank, so that each party
// keeps one line, and a value holding ";" or starting with a double quote
// stands in double quotes with its quotes doubled, so that the import
// reads it back unchanged.
std::string spalte(std::string_view value);

// The lines of the file (UTF-8, without line ends): the header of the
// address file, then one line per customer and supplier with a number
// above 0, walking TC1.KK in its primary order. on_row sees each number
// written.
std::vector<std::string> export_zeilen(TC1& c1, exportart art, const std::function<void(int)>& on_row = {});

// Writes the lines as the file's bytes through a temporary file beside it
// that replaces it only when complete; throws on any failure, leaving an
// earlier file as it was.
void export_schreiben(const std::string& path, const std::vector<std::string>& zeilen);

}  // namespace masterdata
