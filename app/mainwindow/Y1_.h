#pragma once
// "Seriennummern": every article carrying a serial number, with the
// operations and stock vouchers the number was recorded in.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HyperGrid.h"

class TY1 : public TForm {
  Q_OBJECT

 public:
  static constexpr int design_width = 928;
  static constexpr int design_height = 360;
  static constexpr int columns = 11;

  TY1();

  QLabel Label1;     // "Seriennummer"
  QLineEdit Edit1;
  QPushButton Suche;
  THyperGrid StringGrid1;
  TPanel Panel1;     // bottom
  QPushButton Schliessen;

  void SucheClick();

 protected:
  void FormResize() override;
};
