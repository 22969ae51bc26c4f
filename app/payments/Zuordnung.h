#pragma once
// How the amount of a payment received is spread over the payer's open
// invoices, in display units: the rows in their order each take what they
// have open, at most what is left; a discount counts as settled but is not
// paid. What no row takes is the overpayment.

#include <cstddef>
#include <string>
#include <vector>

namespace payments {

struct zuordnungszeile {
  double offen = 0;
  double gezahlt = 0;
  double skonto = 0;
  double beglichen() const { return gezahlt + skonto; }
  double noch_offen() const { return offen - beglichen(); }
};

// Spreads rest over rows[ab..]; returns what is left (negative or zero
// when nothing is left to be an overpayment).
double verteilen(std::vector<zuordnungszeile>& zeilen, double rest, std::size_t ab = 0);

// A stored allocation as it was saved: a row is only cut to what is left
// and to what it has open, never raised, so that a split made by hand
// stays where it was put. Returns what is left.
double behalten(std::vector<zuordnungszeile>& zeilen, double rest);

// After the user edited the paid or discount cell of row e: the rows above
// keep their values, row e is fitted into what it has open (a discount too
// large steps down by cents), the rows below are spread again. Returns
// what is left.
double zeile_bearbeitet(std::vector<zuordnungszeile>& zeilen, std::size_t e, double rest);

// The overpayment a rest gives: the rest when positive, else 0.
double ueberzahlung(double rest);

// An amount as typed, cleaned: a minus only as the first character, only
// the first decimal separator; everything else is kept ("1-2,3,4" gives
// "12,34").
std::string betrag_bereinigen(const std::string& text, char dezimaltrenner = ',');

}  // namespace payments
