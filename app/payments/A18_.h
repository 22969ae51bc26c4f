#pragma once
// "DTA - Auswahl": the stored DTAUS runs; the run chosen becomes the
// current one of the DTAUS form.

#include <QPushButton>

#include "platform/ui/DBGrids.h"
#include "platform/ui/Forms.h"

class TA18 : public TForm {
 public:
  TA18();

  TDBGrid DBGrid1;
  QPushButton BitBtn1;

 protected:
  void FormResize() override;
};
