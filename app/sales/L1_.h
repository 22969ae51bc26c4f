#pragma once
// TL1: the invoice of a sales operation, chosen from the positions still to
// be billed; the model of the other document forms.

#include "app/sales/Rechnungsformular.h"

class TL1 : public TRechnungsformular {
 public:
  TL1();

  // Renders the invoice to RW's destination; nr is the row the tables stand
  // on, the attachment page prints only for copy 1.
  void printrechnung(int nr, int numkopie);
};
