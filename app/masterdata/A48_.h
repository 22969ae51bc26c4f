#pragma once
// "Noch nicht erledigter Schriftverkehr": every open correspondence note of
// every party, flagged done, deleted, or opened in the customer form.

#include <QListWidget>
#include <QPushButton>

#include "app/mainwindow/Formulare.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TA48 : public TForm, public mainwindow::schriftverkehr_formular {
 public:
  TA48();

  TForm& fenster() override { return *this; }
  QListWidget& ListBox1() override { return liste1_; }
  QListWidget& ListBox2() override { return liste2_; }

  TPanel Panel1;
  QPushButton BitBtn1;  // "Erledigt"
  QPushButton BitBtn2;  // "Löschen"
  QPushButton BitBtn3;  // "Aufsuchen"
  QPushButton BitBtn4;  // "Schließen"

  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();

 protected:
  void FormResize() override;

 private:
  // The line chosen: the current one, else the first selected; -1 none.
  int gewaehlte_zeile() const;
  // The party number and note counter of the selected line; false without
  // a selected line.
  bool auswahl(int& nr, int& zaehler) const;
  // Flags or deletes the selected note, then selects the line above it.
  void erledigen(bool loeschen);
  void neu_fuellen(int zeile);

  QListWidget liste1_, liste2_;
};
