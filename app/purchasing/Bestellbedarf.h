#pragma once
// The reorder proposal's computation: for every stock article the stock it
// will have, its shortfalls against the minimum stock and the projected
// demand, the quantity the ordering rule asks for and the supplier to order
// from. The proposal form and the benchmark fill the table BestellBedarf
// with it.

#include <optional>
#include <string>
#include <vector>

class TVDRTable;

namespace purchasing {

// The ordering rules (bp): either shortfall, the minimum stock, the
// projected demand, both shortfalls.
enum class bestellregel { eines = 0, mindestbestand = 1, hochgerechnet = 2, beide = 3 };
// The supplier preference (lp).
enum class lieferantenwahl { preis = 0, lieferzeit = 1 };

// The quantity to order, or nothing when the rule asks for no line.
std::optional<double> bestellmenge(double mbedarf, double zbedarf, bestellregel bp);

// A supplier's terms for one article (EKLIEFER), visited in ascending
// supplier number.
struct lieferantenangebot {
  int nr = 0;
  double preis = 0, rabatt = 0, lieferzeit = 0, bezug = 0;
};
// The supplier to propose; 0 without offers.
int lieferant_waehlen(const std::vector<lieferantenangebot>& angebote, lieferantenwahl lp);

// Empties the table (BestellBedarf, opened) and fills it with the lines of
// the proposal over tage days.
void makeBestellbedarf(TVDRTable& bedarf, int tage, bestellregel bp, lieferantenwahl lp);

// Makes the table BestellBedarf in the company database when it is missing
// and binds bedarf to it (not opened).
void bestellbedarf_binden(TVDRTable& bedarf);

}  // namespace purchasing
