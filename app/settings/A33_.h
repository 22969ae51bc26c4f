#pragma once
// "Vorgänge entfernen": purges the operations completed for longer than the
// chosen age and moves the start date of kept data (setting 38) along.

#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "app/settings/Einstell_.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"

namespace settings {

// Items of the age group; the last cuts at the current moment.
inline constexpr int kAlterStufen = 7;

// The cut date of an age item (0..6) counted back from now.
TDateTime schnittdatum(int item, TDateTime now);

// Moves setting 38 to the cut when it lies after it, then purges, all in
// one change. A setting 38 that is no date throws and changes nothing.
void vorgaenge_entfernen(TDateTime schnitt);

}  // namespace settings

class TA33 : public TForm, public mainwindow::formular {
  Q_OBJECT

 public:
  TA33();
  TForm& fenster() override { return *this; }

  TRadioGruppe RadioGroup1;
  QPushButton BitBtn1;  // OK
  QPushButton BitBtn2;  // "Abbrechen"

 private:
  void BitBtn1Click();
};
