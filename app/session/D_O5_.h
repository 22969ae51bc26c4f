#pragma once
// The password dialog of a company slot.

#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/session/StartDialog.h"

class TD_O5 : public TStartDialog {
  Q_OBJECT

 public:
  TD_O5();

  QLabel Label1;
  QLineEdit Edit1;
  // The invisible default button: Enter.
  QPushButton Button1;
  // The password the input must match, set by the caller.
  std::string realpw;

 protected:
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  void Edit1Change();
  void Button1Click();
  std::string eingabe() const;
};

// Set while the dialog is open.
extern TD_O5* D_O5;
