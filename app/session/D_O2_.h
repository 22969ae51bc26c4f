#pragma once
// The target-slot chooser of copy and move: the free slots, or a new
// reserve slot when none is free.

#include <string>

#include <QPushButton>
#include <QTableWidget>

#include "app/session/StartDialog.h"

class TD_O1Server;

class TD_O2 : public TStartDialog {
  Q_OBJECT

 public:
  // auswahl: the selection window, whose slot table lists the candidates
  // and which adds the reserve slot.
  explicit TD_O2(TD_O1Server& auswahl);

  QTableWidget StringGrid1;
  QPushButton BitBtn1;  // "OK"
  QPushButton BitBtn2;  // "Abbruch"
  int newnr = 0;
  std::string newvz;

 protected:
  void FormCreate() override;

 private:
  void BitBtn1Click();

  TD_O1Server& auswahl_;
};

// Set while the dialog is open.
extern TD_O2* D_O2;
