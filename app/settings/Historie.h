#pragma once
// The history of one group of dated company settings (name, address,
// sender line, register, tax number, tax status, letterhead, stamp,
// footer), without its window: one row per valid-from date. The rows stay
// in the table while the editor is open; closing checks the rows and then
// replaces the group's rows in one transaction.

#include <optional>
#include <string>
#include <vector>

#include "platform/db/Variant.h"

namespace settings {

enum class historienart { text, status, briefkopf, stempel, fusszeile };

struct historiengruppe {
  const char* klasse;        // "TEinstell01" ..
  const char* formtitel;     // the form's own caption
  std::vector<int> nummern;  // the settings of one row, in column order
  std::vector<const char*> beschreibungen;
  std::vector<const char*> spalten;  // headings, "Ab" first
  historienart art = historienart::text;
};
// The nine groups, TEinstell01 .. TEinstell09.
const std::vector<historiengruppe>& historiengruppen();

struct historienzeile {
  std::string ab;
  std::vector<std::string> zellen;  // one per shown column after "Ab"
  TVariant::Bytes bild;             // letterhead and stamp only
  // Cells whose setting the date had no row of when loaded; such a cell
  // left empty writes no row (one that would hide the earlier value).
  std::vector<bool> fehlt;
};

class historie {
 public:
  explicit historie(const historiengruppe& gruppe) : gruppe_(gruppe) {}

  const historiengruppe& gruppe() const { return gruppe_; }
  // Reads every row of the group, one row per date; a date without one of
  // the group's settings shows an empty cell. Letterhead: the options of
  // the last row.
  void laden();
  // The row that cannot be written and why (German), or nullopt.
  std::optional<std::string> pruefen() const;
  // Checks, then replaces the group's rows in one transaction; nothing is
  // written when the check fails.
  std::optional<std::string> speichern();

  std::vector<historienzeile> zeilen;
  int optionen = 7;  // letterhead generation options

 private:
  std::optional<std::string> wert_der_zeile(const historienzeile& z, size_t spalte) const;

  const historiengruppe& gruppe_;
};

}  // namespace settings
