#include "app/payments/Zuordnung.h"

#include <algorithm>

#include "platform/rtl/Rounding.h"

namespace payments {

namespace {

// Amounts within this are equal.
constexpr double gleich_toleranz = 0.004;
constexpr double cent = 0.01;

// One row as the allocation fits it: what is left caps the payment, the
// open amount caps payment plus discount; a row that takes less than it
// could grows only when spreading.
void anpassen(zuordnungszeile& z, double rest, bool wachsen) {
  if (rest < z.gezahlt) {
    z.gezahlt = rest;
    z.skonto = 0;
  }
  if (z.offen < z.beglichen()) {
    if (z.offen < z.skonto) z.skonto = z.offen;
    z.gezahlt = z.offen - z.skonto;
  } else if (wachsen && z.offen > z.beglichen()) {
    z.gezahlt = rest >= z.offen ? z.offen - z.skonto : rest;
  }
}

double fitten(std::vector<zuordnungszeile>& zeilen, double rest, std::size_t ab, bool wachsen) {
  for (std::size_t i = ab; i < zeilen.size(); ++i) {
    anpassen(zeilen[i], rest, wachsen);
    rest -= zeilen[i].gezahlt;
  }
  return rest;
}

}  // namespace

double verteilen(std::vector<zuordnungszeile>& zeilen, double rest, std::size_t ab) {
  return fitten(zeilen, rest, ab, true);
}

double behalten(std::vector<zuordnungszeile>& zeilen, double rest) { return fitten(zeilen, rest, 0, false); }

double zeile_bearbeitet(std::vector<zuordnungszeile>& zeilen, std::size_t e, double rest) {
  for (std::size_t i = 0; i < e && i < zeilen.size(); ++i) rest -= zeilen[i].gezahlt;
  if (e >= zeilen.size()) return rest;
  zuordnungszeile& z = zeilen[e];
  if (rest < z.gezahlt) {
    z.gezahlt = rest;
    z.skonto = 0;
  }
  if (z.offen < z.beglichen()) {
    if (z.offen < z.skonto) z.skonto = z.offen;
    // The user's discount yields cent by cent to what was paid.
    while (z.skonto > gleich_toleranz && z.beglichen() > z.offen + gleich_toleranz / 4)
      z.skonto = std::max(0.0, rtl::round_money(z.skonto - cent));
    z.gezahlt = z.offen - z.skonto;
  }
  rest -= z.gezahlt;
  return verteilen(zeilen, rest, e + 1);
}

double ueberzahlung(double rest) { return rest > 0 ? rest : 0; }

std::string betrag_bereinigen(const std::string& text, char dezimaltrenner) {
  std::string out;
  bool trenner = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-' && i != 0) continue;
    if (c == dezimaltrenner) {
      if (trenner) continue;
      trenner = true;
    }
    out += c;
  }
  return out;
}

}  // namespace payments
