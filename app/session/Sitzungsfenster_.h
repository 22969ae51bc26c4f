#pragma once
// The session window the program opens while no order-processing main
// window is registered: the company's name in the caption, and two ways
// out, saving or not.

#include <QPushButton>

#include "app/session/Sitzungsmodule.h"
#include "platform/ui/Forms.h"

class TSitzungsfenster : public TForm, public session::sitzungsfenster {
  Q_OBJECT

 public:
  TSitzungsfenster();

  QPushButton Button1;  // "&Beenden": end code 0
  QPushButton Button2;  // "&Abbrechen ohne zu speichern": end code 2

  TForm& fenster() override { return *this; }
  int condition() const override { return condition_; }
  void setcondition(int code) override { condition_ = code; }

 protected:
  void FormCreate() override;

 private:
  void beenden(int code);

  int condition_ = 0;
};
