#pragma once
// The history editors of the dated company data: one editable grid row per
// valid-from date. TEinstell07 (letterhead) and TEinstell08 (stamp) also
// keep a picture per row. The nine editors differ only in their group of
// settings, so each is the shared form given its group.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <memory>

#include "app/settings/Historie.h"
#include "platform/ui/Forms.h"
#include "platform/ui/HyperGrid.h"

class TEinstellHistorie : public TForm {
  Q_OBJECT

 public:
  explicit TEinstellHistorie(const settings::historiengruppe& gruppe);

  THyperGrid HyperGrid1;
  QPushButton Button1;  // "OK"
  QPushButton Button2;  // "Hinzufügen"
  QPushButton Button3;  // "Löschen"
  // Letterhead and stamp only.
  QPushButton Button4;  // "Bild laden"
  QPushButton Button5;  // "Bild löschen"
  QPushButton Button6;  // "Bild in Datei speichern" / "In Datei speichern"
  QLabel Image1;
  // Letterhead only: the generation options, bits 0 to 2.
  std::array<QCheckBox, 3> Optionen;
  QLabel Hinweis;

  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void HyperGrid1SelectCell(int col, int row);
  void GridSetSelected(int col, int row);

  settings::historie& daten() { return historie_; }
  // The grid's cells into the rows (the pictures stay with their rows).
  void uebernehmen();

 protected:
  void FormShow() override;
  void FormCloseQuery(bool& can_close) override;

 private:
  bool mit_bild() const;
  void fuellen();
  void vorschau(int row);
  void datum_vorschlagen(int col, int row);

  settings::historie historie_;
};

// The nine members by class name.
class TEinstell01 : public TEinstellHistorie {
 public:
  TEinstell01();
};
class TEinstell02 : public TEinstellHistorie {
 public:
  TEinstell02();
};
class TEinstell03 : public TEinstellHistorie {
 public:
  TEinstell03();
};
class TEinstell04 : public TEinstellHistorie {
 public:
  TEinstell04();
};
class TEinstell05 : public TEinstellHistorie {
 public:
  TEinstell05();
};
class TEinstell06 : public TEinstellHistorie {
 public:
  TEinstell06();
};
class TEinstell07 : public TEinstellHistorie {
 public:
  TEinstell07();
};
class TEinstell08 : public TEinstellHistorie {
 public:
  TEinstell08();
};
class TEinstell09 : public TEinstellHistorie {
 public:
  TEinstell09();
};

// The editor of button n (1 to 9) of the settings dialog.
std::unique_ptr<TEinstellHistorie> erzeuge_historieneditor(int n);
