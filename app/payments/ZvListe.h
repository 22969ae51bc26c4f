#pragma once
// The landscape list a payment run prints of its items (DTAUS transfers,
// SEPA submissions): a bold title with the company's name, the run's number
// and date, bold column heads over a rule, then one Arial 8 line an item,
// the head again on every new page.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/report/RptWorks.h"

namespace payments {

// The texts of one line: the holder and the five tabbed columns.
using zv_zeile = std::array<std::string, 6>;

class zv_liste {
 public:
  // Starts the document on the printer with its tab stops and prints the
  // head: titel, untertitel, the column heads.
  zv_liste(TReportWorks& rw, const std::string& dokument, const std::vector<std::pair<double, TJustify>>& tabs,
           std::string titel, std::string untertitel, zv_zeile spalten);

  // One item; its holder is cut to 35 characters.
  void zeile(const zv_zeile& texte);
  void ende() { rw_.EndDoc(); }

 private:
  void kopf();

  TReportWorks& rw_;
  const std::string titel_, untertitel_;
  const zv_zeile spalten_;
  double y_;
};

}  // namespace payments
