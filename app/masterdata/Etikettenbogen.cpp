/*
 * Does the arithmetic of the label sheet without a window or printer. Typed fields become a sheet
 * and a sheet becomes fields again, with ziffern() deciding whether a field counts or its fallback
 * does. Text and barcode widths are measured by functions the caller passes in.
 */
#include "app/masterdata/Etikettenbogen.h"

#include <QString>
#include <charconv>

namespace masterdata {

namespace {

// The fields are tenths of a millimetre; the sheet is in centimetres.
constexpr double kZehntelMmJeCm = 100;

double laenge(const std::string& feld, double vorgabe) {
  // "45" gives 0.45 cm; a typed "0" is a number and does not take the fallback.
  const std::optional<int> wert = ziffern(feld);
  return wert ? *wert / kZehntelMmJeCm : vorgabe;
}

std::string zehntel(double cm) { return std::to_string(static_cast<int>(cm * kZehntelMmJeCm + 0.5)); }

}  // namespace

std::optional<int> ziffern(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int wert = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wert);
  // The end check refuses "12a"; a number too large for int comes back as an error.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') return std::nullopt;
  return wert;
}

etiketten_bogen lies_bogen(const bogen_felder& felder, const etiketten_bogen& vorgabe) {
  etiketten_bogen bogen;
  bogen.spalten = ziffern(felder[0]).value_or(vorgabe.spalten);
  bogen.zeilen = ziffern(felder[1]).value_or(vorgabe.zeilen);
  bogen.oben = laenge(felder[2], vorgabe.oben);
  bogen.links = laenge(felder[3], vorgabe.links);
  bogen.breite = laenge(felder[4], vorgabe.breite);
  bogen.hoehe = laenge(felder[5], vorgabe.hoehe);
  bogen.etikett_oben = laenge(felder[6], vorgabe.etikett_oben);
  bogen.etikett_links = laenge(felder[7], vorgabe.etikett_links);
  bogen.ab = ziffern(felder[8]).value_or(vorgabe.ab);
  return bogen;
}

bogen_felder felder_von(const etiketten_bogen& b) {
  return {std::to_string(b.spalten), std::to_string(b.zeilen), zehntel(b.oben),         zehntel(b.links),
          zehntel(b.breite),         zehntel(b.hoehe),         zehntel(b.etikett_oben), zehntel(b.etikett_links),
          std::to_string(b.ab)};
}

int naechstes_etikett(int etiketten, int ab, int spalten, int zeilen) {
  const int je_bogen = std::max(spalten, 1) * std::max(zeilen, 1);
  int n = etiketten + ab;
  // On sheets of 24, 20 labels from label 10 give 30 and so label 6; a sum of 48 leaves 0, which
  // stands for the last label, 24.
  if (n > je_bogen) n %= je_bogen;
  return n == 0 ? je_bogen : n;
}

std::string bogen_einstellung(const bogen_felder& felder, int naechstes) {
  std::string text;
  for (size_t i = 0; i < 8; ++i) text += static_cast<char>('A' + i) + felder[i];
  return text + "I" + std::to_string(naechstes) + "J";
}

int barcode_modul(int units_per_inch, int max_breite, const std::function<int(int)>& breite_bei) {
  // 600 units per inch try 60, 40, 30, 24 and so on.
  for (int teiler = 10;; teiler += 5) {
    const int modul = units_per_inch / teiler;
    if (modul <= 1) return 1;
    if (breite_bei(modul) <= max_breite) return modul;
  }
}

std::string gekuerzt(std::string name, double max_breite, const std::function<double(const std::string&)>& breite) {
  // As a QString, an umlaut is one character and is not cut between its bytes. Each pass shortens
  // by one: "Schraube", "Schr...", "Sch...".
  QString text = QString::fromStdString(name);
  while (breite(text.toStdString()) > max_breite && text.size() >= 5) text = text.left(text.size() - 4) + "...";
  return text.toStdString();
}

}  // namespace masterdata
