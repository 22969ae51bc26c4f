#pragma once
// "Buchungen": the stored booking lists by number and date; choosing one
// moves the booking-list form to it.

#include <QPushButton>

#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

class TA27 : public TForm {
 public:
  TA27();

  TDBGrid DBGrid1;
  QPushButton BitBtn1;  // OK

 protected:
  void FormResize() override;
};
