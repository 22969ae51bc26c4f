#pragma once
// The notice window: a short text that hides itself a second after it was
// last shown or changed.

#include <string>

#include <QLabel>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TTimermessage : public TForm {
  Q_OBJECT

 public:
  TTimermessage();

  // Sets the text; while the window is visible the second starts anew.
  void SetText(const std::string& text);
  std::string Text() const;

  QLabel Label1;
  TTimer Timer1;

 protected:
  void FormShow() override;
  void FormHide() override;

 private:
  void Timer1Timer();
};

// Created once at start and kept to the end; null before.
extern TTimermessage* Timermessage;
