#pragma once
// TN1: the invoice that notes the delivery of the same goods in one step.

#include "app/sales/Rechnungsformular.h"

class TN1 : public TRechnungsformular {
 public:
  TN1();

  // Renders the invoice with delivery to RW's destination.
  void printrechlief() { dokument(1); }
};
