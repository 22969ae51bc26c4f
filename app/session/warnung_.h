#pragma once
// The warning window of a view-only session: red, on top, and gone after
// six seconds.

#include <string>

#include <QLabel>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class Twarnung : public TForm {
  Q_OBJECT

 public:
  Twarnung();

  QLabel Label1;
  TTimer Timer1;

 private:
  void FormShow() override;
  void Timer1Timer();
};

// Created once at start and kept to the end; null before.
extern Twarnung* warnung;
