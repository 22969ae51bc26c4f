#pragma once
// What the order and the credit note share of their printout: the
// operation's positions as both read them, the operation's printed number,
// the supplier's address as typed into the operation, and the frame of a
// rendering that goes to the preview, the printer or a PDF file.

#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <string>
#include <vector>

#include "app/report/RptWorks.h"
#include "engine/access/VDRTable.h"

namespace purchasing {

// One row of EKPOS.
struct ek_position {
  int index = 0;
  int uposnr = 0;
  std::string upos, artikel, bestell, einheit, bezeichnung;
  double anzahl = 0, epreis = 0;
};
// The operation's positions in the order of their group numbers.
std::vector<ek_position> ek_positionen(int vg);

// The current operation's number as printed (with the offset of kind 80).
std::string vorgangsnummer();

// The address fields of the operation row, four lines from 4.7 cm down.
void ek_anschrift(TReportWorks& rw, TVDRTable& ek);

// Runs draw to rw's destination with "Drucken" off meanwhile; to a file it
// writes the PDF pdf whole or not at all and opens it where setting 96 asks.
// The page spinner then reaches the last page drawn; returns the pages.
int beleg_zeichnen(TReportWorks& rw, const std::string& pdf, QPushButton& drucken, QSpinBox& seite,
                   const std::function<void()>& draw);

}  // namespace purchasing
