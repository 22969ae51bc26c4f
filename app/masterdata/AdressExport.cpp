/*
 * Turns the customers and suppliers in TC1.KK into text lines and writes such lines to a file.
 * export_zeilen walks the table, completes each row with lookups on TC1 and passes free text
 * through spalte, while codes become fixed letters. The lines stay in UTF-8 until export_schreiben
 * converts them, so building the content and replacing the file are separate steps.
 */
#include "app/masterdata/AdressExport.h"

#include <cstdio>
#include <fstream>

#include "app/data/C1_.h"
#include "app/data/FieldCodes.h"
#include "app/masterdata/Trennzeilen.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace masterdata {
namespace {

// The position is the salutation code: 0 gives "O", 2 gives "K". Codes 5 and 7 share "Z", so that
// letter does not lead back to one code. The bound in anrede_schluessel must match this length.
constexpr const char* anrede_schluessel_nach_code = "OFKHWZBZ";
constexpr const char* line_end = "\r\n";
constexpr char separator = ';';
// The four empty trailing columns of the address file.
constexpr const char* adressen_rest = ";;;;";
constexpr const char* fax_label = "FAX";

std::string join(const std::vector<std::string>& columns) {
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += separator;
    line += columns[i];
  }
  return line;
}

}  // namespace

std::string anrede_schluessel(int anrede) {
  if (anrede < 0 || anrede > 7) return "O";
  return std::string(1, anrede_schluessel_nach_code[anrede]);
}

std::string mahn_schluessel(int mahnkondition) { return mahnkondition == 0 ? "K" : "F"; }

// Only the remainder by the modulus decides, so higher parts of the value have no effect;
// remainders other than 1 and 2 give "K".
std::string konditions_schluessel(int konditionen) {
  switch (konditionen % data::conditions_modulus) {
    case 1: return "V";
    case 2: return "L";
    default: return "K";
  }
}

// Each CR and each LF is replaced singly, so a CR LF pair leaves two blanks. This happens before
// quoting, so no break can survive inside the quotes.
std::string spalte(std::string_view value) {
  std::string result(value);
  for (char& c : result)
    if (c == '\r' || c == '\n') c = ' ';
  return feld_geschuetzt(result, separator);
}

// Moves the cursor of the shared table KK and leaves it at the end. The rows are read in place, so
// the lookups on c1 must not move KK during the walk.
std::vector<std::string> export_zeilen(TC1& c1, exportart art, const std::function<void(int)>& on_row) {
  std::vector<std::string> lines;
  if (art == exportart::adressen) lines.emplace_back(adressen_kopf);
  TVDRTable& kk = c1.KK;
  kk.First();
  for (; !kk.Eof(); kk.Next()) {
    const int nr = kk.FieldByName("Nr").AsInteger();
    const int kind = kk.FieldByName("Art").AsInteger();
    // Leaves out numbers of 0 or below and kinds other than 1 (customer) and 2 (supplier).
    if (nr <= 0 || (kind != 1 && kind != 2)) continue;
    if (on_row) on_row(nr);
    auto field = [&kk](const char* name) { return spalte(kk.FieldByName(name).AsString()); };
    const std::string telefon = spalte(c1.getTelefon(nr));
    const std::string fax = spalte(c1.getTel(nr, fax_label));
    std::vector<std::string> columns = {std::to_string(nr),
                                        field("Matchcode"),
                                        anrede_schluessel(kk.FieldByName("Anrede").AsInteger()),
                                        field("Name1"),
                                        field("Name2"),
                                        spalte(c1.getStrasse(nr, 0)),
                                        spalte(c1.getPlz(nr, 0)),
                                        spalte(c1.getOrt(nr, 0))};
    // Both kinds share the first eight columns. The address file adds six values and four empty
    // columns, matching the 18 names of its header; the account file adds eleven, 19 in all, and
    // has no header.
    if (art == exportart::adressen) {
      columns.insert(columns.end(), {spalte(c1.getLand(nr, 0)), field("Email"), telefon, fax, field("Frei2"),
                                     field("Frei1")});
      lines.push_back(join(columns) + adressen_rest);
    } else {
      columns.insert(columns.end(),
                     {telefon, fax, spalte(c1.getbankkonto(nr)), spalte(c1.getBankBLZ(nr)), field("UStIdNr"),
                      field("Gewerbe"), field("Frei2"), mahn_schluessel(kk.FieldByName("Mahnkondition").AsInteger()),
                      konditions_schluessel(kk.FieldByName("Konditionen").AsInteger()),
                      kind == 1 ? "KUNDE" : "LIEFERANT", field("Email")});
      lines.push_back(join(columns));
    }
  }
  return lines;
}

void export_schreiben(const std::string& path, const std::vector<std::string>& zeilen) {
  const std::string temporary = path + ".tmp";
  {
    // Binary mode keeps the stream from altering the CR LF written here.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception("cannot create " + temporary);
    for (const std::string& line : zeilen) out << rtl::utf8_to_cp1252(line) << line_end;
    // Flushing brings a late write error, such as a full disk, to light before the old file is
    // replaced.
    out.flush();
    if (!out) {
      // Closed first because Windows does not normally remove a file that is still open.
      out.close();
      std::remove(temporary.c_str());
      throw Exception("cannot write " + temporary);
    }
  }
  // By now the inner block has closed the stream. If the rename fails, the temporary file is
  // removed and the error passed on.
  try {
    os::rename_file(temporary, path, os::Replace::yes);
  } catch (...) {
    std::remove(temporary.c_str());
    throw;
  }
}

}  // namespace masterdata
