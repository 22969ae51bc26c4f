#pragma once
// The new-company dialog: name and password of a company being set up.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/session/StartDialog.h"

class TD_O4 : public TStartDialog {
  Q_OBJECT

 public:
  TD_O4();

  QLabel Label1;  // "Datenverzeichnis"
  QLineEdit StaticText1;
  QLabel Label2;  // "Bezeichnung"
  QLineEdit Edit2;
  QLabel Label3;  // "Kennwort"
  QLineEdit Edit3;
  QPushButton BitBtn1;  // "OK"
  QPushButton BitBtn2;  // "Abbruch"

 protected:
  void FormResize() override;
};

// Set while the dialog is open.
extern TD_O4* D_O4;
