#pragma once
// "Vorgang als Schablone speichern": saves the positions of the shown sales
// or purchase operation as a named template, or the price deviations of
// the article manager's second-level variants, by the button that opened
// it (sender).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/Forms.h"

class TG1 : public TForm {
  Q_OBJECT

 public:
  // Wide enough for the longer of its captions in the window's title bar.
  static constexpr int design_width = 400;
  static constexpr int design_height = 132;

  TG1();

  // The button that opened the dialog; it selects the mode.
  QObject* sender = nullptr;

  QLabel Label1;          // "Name"
  QLineEdit Edit1;        // the name
  QCheckBox CheckBox1;
  QLabel Label2;          // the check box's word-wrapped text
  QPushButton OKButton;
  QPushButton Abbrechen;

 protected:
  void FormShow() override;

 private:
  void Edit1Change();
  void OKClick();
  void speichere_positionen(bool verkauf);
  void speichere_varianten();
};
