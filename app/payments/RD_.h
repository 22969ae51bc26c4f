#pragma once
// "Retourendaten": the date of a returned payment and the bank's fee.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/rtl/DateTime.h"
#include "platform/ui/Forms.h"

class TRD : public TForm {
 public:
  TRD();

  QLineEdit Edit1;  // "Datum"
  QLineEdit Edit2;  // "Gebühr"
  QLabel Label3;    // the currency
  QPushButton BitBtn1, BitBtn2;

  // The return's date and the fee in the base unit.
  TDateTime dat = 0;
  double ret = 0;

  void BitBtn1Click();

 protected:
  void FormShow() override;
};
