#pragma once
// The supplier invoice beside the purchase operation picker.

#include "app/mainwindow/Rechnungsanzeige.h"

class TR2 : public mainwindow::rechnungsanzeige {
 public:
  TR2()
      : rechnungsanzeige("R2", {"Datum", "Re-Betrag", "Fälligkeit", "Bezahlt", "Lieferant", " "},
                         {"Datum", "Art", "Zahlung", "Skonto", "Anrechnung"}, false) {}
};
