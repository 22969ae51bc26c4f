#pragma once
// The backup-folder dialog of a local backup: the folder a backup file is
// copied to, remembered per slot in ZR45.INI.

#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/session/StartDialog.h"

class TD_O3 : public TStartDialog {
  Q_OBJECT

 public:
  // platz: the selected slot, whose ZR45.INI section keeps `BackupPath`.
  explicit TD_O3(int platz);

  QLabel Label1;  // "Sicherungsverzeichnis"
  QLineEdit Edit1;
  QLabel Label2;  // "Sicherungsdatei in lokales Verzeichnis"
  QLineEdit Edit2;
  QPushButton Button2;  // browse
  QLabel Label3;        // "kopieren!"
  QPushButton BitBtn1;  // "OK"

  // The chosen folder; empty when there is none usable.
  std::string ziel() const;

 private:
  void Edit2Change();
  void Button2Click();
  void BitBtn1Click();

  int platz_;
};

// Set while the dialog is open.
extern TD_O3* D_O3;
