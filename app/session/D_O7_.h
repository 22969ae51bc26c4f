#pragma once
// The list of the server's backup files of a slot, to choose one from.

#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>

#include "platform/ui/Forms.h"

class TD_O7 : public TForm {
  Q_OBJECT

 public:
  TD_O7();

  // Sorted as entries are added.
  QListWidget ListBox1;
  QPushButton Button1;  // "Auswählen"
  QPushButton Button2;  // "Abbruch"

  void Hinzufuegen(const std::vector<std::string>& namen);
  // The selected entry; empty when none.
  std::string Auswahl() const;

 protected:
  void FormCreate() override;
};
