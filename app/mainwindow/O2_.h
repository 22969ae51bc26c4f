#pragma once
// The sales invoice beside the sales operation picker, always on top.

#include "app/mainwindow/Rechnungsanzeige.h"

class TO2 : public mainwindow::rechnungsanzeige {
 public:
  TO2()
      : rechnungsanzeige("O2", {"Datum", "Re-Betrag", "Fälligkeit", "Bezahlt", "Kunde", " "},
                         {"Datum", "Art", "Beleg", "Zahlung", "Skonto", "Anrechnung"}, true) {}
};
