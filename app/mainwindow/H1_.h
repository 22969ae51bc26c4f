#pragma once
// "Schablone laden": loads a named template into the shown sales or
// purchase operation, or price deviations into the article manager's
// second-level variants, by the button that opened it (sender); deletes
// templates without a question.

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "platform/ui/Forms.h"

class TH1 : public TForm {
  Q_OBJECT

 public:
  static constexpr int design_width = 326;
  static constexpr int design_height = 294;

  TH1();

  // The button that opened the dialog; it selects the mode.
  QObject* sender = nullptr;

  QLabel Label1;          // "Name der Schablone"
  QListWidget ListBox1;
  QPushButton OKButton;
  QPushButton Abbrechen;
  QPushButton Loeschen;
  QCheckBox CheckBox1;
  QLabel Label2;          // the check box's word-wrapped text

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OKClick();
  void LoeschenClick();
  void lade_positionen(bool verkauf, const std::string& name);
  void lade_varianten(const std::string& name);
  std::string gewaehlt() const;
};
