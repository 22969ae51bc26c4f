#pragma once
// The dialog that changes the name or password of the selected slot.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/session/StartDialog.h"

class TD_O1Server;

class TD_O6 : public TStartDialog {
  Q_OBJECT

 public:
  // The slot `platz` of the selection window's slot table is shown and,
  // on OK, changed.
  TD_O6(TD_O1Server& auswahl, int platz);

  QLabel Label1;  // "Bezeichnung"
  QLineEdit Edit1;
  QLabel Label2;  // "Kennwort"
  QLineEdit Edit2;
  QPushButton BitBtn1;  // "OK"
  QPushButton BitBtn2;  // "Abbruch"

 protected:
  void FormShow() override;

 private:
  void BitBtn1Click();

  TD_O1Server& auswahl_;
  int platz_;
};
