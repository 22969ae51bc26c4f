/*
 * Builds the text fields of the audit files and writes finished lines to disk. Callers format
 * single values with m_str, anf, betragstr or anzahlstr, join them with datensatz and pass the
 * lines to schreibe_pruefdatei, as firmazeilen and erzeugefirmafile do for the company file. A
 * living zeichenpruefung is reached through a file-wide pointer, so the writer can report
 * unrepresentable characters without taking it as a parameter.
 */
#include "app/settings/PruefFelder.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "app/data/C1_.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace settings {
namespace {

// |value| as a count of units, halves to the even neighbour (the default
// rounding mode of nearbyint).
std::int64_t zaehle(double value) { return static_cast<std::int64_t>(std::nearbyint(std::fabs(value))); }

// zaehle drops the sign, so it is put back from the original value.
std::string vorzeichen(double value) { return value < -0.001 ? "-" : ""; }

std::string einstellung(int art) { return C1->geteinstellungstr(art, 0, 0); }

// Not owned. A second object would take over the pointer, and destroying either one clears it,
// hence one at a time.
zeichenpruefung* aktive_pruefung = nullptr;

}  // namespace

zeichenpruefung::zeichenpruefung() { aktive_pruefung = this; }
zeichenpruefung::~zeichenpruefung() { aktive_pruefung = nullptr; }

void zeichenpruefung::melde(const std::string& datei, size_t zeile) {
  ++anzahl_;
  // Counting goes on after the list is full: with 13 lines reported, meldung lists ten and adds "3
  // weitere".
  if (erste_.size() < gezeigt) erste_.push_back(datei + ", Zeile " + std::to_string(zeile));
}

std::string zeichenpruefung::meldung() const {
  if (anzahl_ == 0) return std::string();
  std::string text = std::to_string(anzahl_) + (anzahl_ == 1 ? " Zeile enthält" : " Zeilen enthalten") +
                     " Zeichen, die der Zeichensatz Windows-1252 nicht darstellen kann; sie stehen als \"?\" in "
                     "den Dateien:";
  for (const std::string& stelle : erste_) text += "\n" + stelle;
  if (anzahl_ > static_cast<long>(erste_.size()))
    text += "\n... und " + std::to_string(anzahl_ - static_cast<long>(erste_.size())) + " weitere";
  return text;
}

std::string m_str(TDateTime datum) {
  Word jahr = 0, monat = 0, tag = 0;
  DecodeDate(datum, jahr, monat, tag);
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned(jahr), unsigned(monat), unsigned(tag));
  return text;
}

std::string anf(const std::string& text) {
  std::string feld(1, kTextbegrenzer);
  for (const char c : Trim(text)) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, compare below 0x20 and
    // turn into blanks; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      feld += ' ';
    else if (c == kTextbegrenzer)
      feld += kErsatzBegrenzer;
    else
      feld += c;
  }
  return feld + kTextbegrenzer;
}

std::string betragstr(double betrag, double faktor) {
  const std::int64_t n = zaehle(betrag * 100 * faktor);
  // The two decimals are taken digit by digit to keep a leading zero: 12.05 counts as 1205 and
  // gives "12", "0" and "5".
  return vorzeichen(betrag) + std::to_string(n / 100) + "," + std::to_string(n % 100 / 10) + std::to_string(n % 10);
}

std::string anzahlstr(double anzahl) {
  const std::int64_t n = zaehle(anzahl * 10000);
  std::string dezimalen = std::to_string(n % 10000);
  // Restores leading zeros before trailing ones are cut: 2.05 leaves 500, padded to "0500", cut to
  // "05", giving "2,05". For 3 all four zeros go, and the comma with them.
  dezimalen.insert(0, 4 - dezimalen.size(), '0');
  while (!dezimalen.empty() && dezimalen.back() == '0') dezimalen.pop_back();
  return vorzeichen(anzahl) + std::to_string(n / 10000) + (dezimalen.empty() ? "" : "," + dezimalen);
}

// Adds no quotes and replaces nothing, so text fields must have passed through anf first.
std::string datensatz(const std::vector<std::string>& felder) {
  std::string satz;
  for (size_t i = 0; i < felder.size(); ++i) satz += (i ? ";" : "") + felder[i];
  return satz;
}

void schreibe_pruefdatei(const std::filesystem::path& datei, const std::vector<std::string>& zeilen) {
  // In the same directory as the target, so the rename does not have to cross file systems.
  const std::filesystem::path vorlaeufig = datei.string() + ".tmp";
  std::string bytes;
  for (size_t i = 0; i < zeilen.size(); ++i) {
    if (aktive_pruefung != nullptr && !rtl::fits_code_page(zeilen[i], rtl::code_page::windows_1252))
      aktive_pruefung->melde(datei.filename().string(), i + 1);
    bytes += rtl::utf8_to_cp1252(zeilen[i]) + "\r\n";
  }
  // Removes the temporary file and returns the exception for the caller to throw; a failed removal
  // is ignored so that it cannot replace the real message.
  const auto fehler = [&] {
    std::error_code ignoriert;
    std::filesystem::remove(vorlaeufig, ignoriert);
    return Exception("Die Datei \"" + datei.filename().string() + "\" konnte nicht geschrieben werden.");
  };
  {
    // Binary mode keeps the CR LF already in the bytes from being translated again.
    std::ofstream out(vorlaeufig, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write error that shows up only then is still caught by the
    // test below.
    out.close();
    if (!out) throw fehler();
  }
  std::error_code ec;
  std::filesystem::rename(vorlaeufig, datei, ec);
  if (ec) throw fehler();
}

std::vector<std::string> firmazeilen() {
  // The order follows kFirmaKopf and not the setting numbers: postcode (4) and town (5) come
  // before street (3). If setting 2 is empty, anf trims the blank left after the name.
  return {kFirmaKopf, datensatz({anf(einstellung(1) + " " + einstellung(2)), anf(kFirmaLand), anf(einstellung(4)),
                                 anf(einstellung(5)), anf(einstellung(3)), anf(einstellung(7)), anf(einstellung(9)),
                                 anf(einstellung(25)), anf(einstellung(24)), anf(einstellung(23)),
                                 anf(einstellung(57) == "TRUE" ? "ja" : "nein")})};
}

void erzeugefirmafile(const std::filesystem::path& datei) { schreibe_pruefdatei(datei, firmazeilen()); }

}  // namespace settings
