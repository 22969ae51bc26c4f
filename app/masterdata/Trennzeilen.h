#pragma once
// Delimited text files as the imports read them, the program's own export
// files included. One reader streams the file record by record:
//   - a double quote opens a field only at the field's start; inside it,
//     "" is one quote, and separators and line breaks belong to the value;
//   - a quote inside an unquoted field is an ordinary character;
//   - a record holding a control character (NUL and the other bytes below
//     32 except the tab, and 127) is refused with its line number;
//   - a record that cannot be read (a quote never closed, too long) is
//     refused and reading goes on at the line after its first one, so it is
//     never merged into another record.
// Memory stays bounded by the longest record allowed, whatever the file's
// size.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CodePage.h"

namespace masterdata {

// The separators offered, in the order they are tried; "TAB" stands for
// the tab character.
inline constexpr const char* trennzeichen_auswahl[] = {"TAB", ";", "/", "_", "|"};
// A separator counts as found when the first record holds it this often
// outside quotes.
inline constexpr int mindest_trenner = 4;
// Bounds of one record: a longer line or record, or a quoted value running
// over more lines, is refused.
inline constexpr size_t max_zeilenlaenge = 1 << 20;
inline constexpr size_t max_satzlaenge = 1 << 20;
inline constexpr int max_satzzeilen = 100;
// A line break inside a quoted value is read as this.
inline constexpr const char* zeilenumbruch = "\r\n";

// The separator a choice text names; nothing for an empty text.
std::optional<char> trennzeichen(std::string_view auswahl);

// One record: its fields in UTF-8 and the line (from 1) it starts on.
struct datensatz {
  std::vector<std::string> felder;
  long zeile = 0;
  // Some field stood in double quotes.
  bool gequotet = false;
};

// Lines of a file with a note each: how many, and the first few, for one
// message when the run ends.
class zeilenliste {
 public:
  static constexpr size_t gezeigt = 10;

  void hinzu(long zeile, std::string grund);
  long anzahl() const { return anzahl_; }
  // The first lines, "Zeile <n>: <note>".
  const std::vector<std::string>& erste() const { return erste_; }

 protected:
  // The first lines, each on a line of its own after a line break, and
  // how many more there are.
  std::string aufgezaehlt() const;

 private:
  long anzahl_ = 0;
  std::vector<std::string> erste_;
};

// The records an import refused, with their reasons.
class abgelehnte_zeilen : public zeilenliste {
 public:
  // The German summary: how many were read, how many refused and the
  // first of them; empty when none was refused.
  std::string meldung(long eingelesen) const;
};

// The records an import wrote whose texts lost characters the tables
// cannot hold (stored as "?"), each with those characters.
class zeichenverluste : public zeilenliste {
 public:
  // The German note; empty when no record lost any.
  std::string meldung() const;
};

// The one message after an import: the refused records, then those that
// lost characters; empty when there are neither.
std::string einlesemeldung(long eingelesen, const abgelehnte_zeilen& abgelehnt, const zeichenverluste& verluste);

class trennleser {
 public:
  // Bytes in the code page; with Windows-1252, a record that is valid UTF-8
  // with characters beyond ASCII (or a file starting with the UTF-8 byte
  // order mark) is read as UTF-8.
  trennleser(std::istream& in, char sep, rtl::code_page page);

  // The next record that can be read; records refused on the way are
  // added to abgelehnt. False at the end of the file. Empty lines are no
  // records.
  bool naechster(datensatz& satz, abgelehnte_zeilen& abgelehnt);

 private:
  struct zeile {
    long nummer;
    std::string bytes;
    std::string zu_lang;  // why the line cannot be read, else empty
  };
  struct zerlegung;
  bool mehr(size_t index);
  std::optional<zeile> physische_zeile();
  // Cuts the record that starts with the first line read ahead.
  zerlegung zerlegen();
  // The fields' bytes as UTF-8.
  std::vector<std::string> texte(const std::vector<std::string>& felder) const;

  std::istream& in_;
  char sep_;
  rtl::code_page page_;
  bool utf8_ = false;
  long gelesen_ = 0;
  std::vector<zeile> vorrat_;  // lines read ahead, the next record's first
};

// The current choice when the first record holds it often enough, else the
// first of the offered ones that does; the choice text found. Nothing when
// none does. Reads from the start of the stream.
std::optional<std::string> trennzeichen_finden(std::istream& in, std::string_view current, rtl::code_page page);

// Why trennzeichen_finden found no separator, as the German message: line
// ends of CR alone, a first line that cannot be read (too long, control
// characters, as in a file that is no text), or no offered separator often
// enough in the first record. Reads from the start of the stream.
std::string keine_spalten(std::istream& in, rtl::code_page page);

// The first records of a stream, at most count (for showing a file's
// columns).
std::vector<datensatz> erste_saetze(std::istream& in, char sep, rtl::code_page page, size_t count);

// A value as a field of a ";"-file the reader gives back unchanged: in
// double quotes with its quotes doubled when it holds the separator or a
// quote at its start, else as it is.
std::string feld_geschuetzt(std::string_view value, char sep);

}  // namespace masterdata
