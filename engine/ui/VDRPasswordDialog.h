// The engine's window asking for the password of a database file.
#pragma once

#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/Forms.h"

class TVDRPassDialog : public TForm {
  Q_OBJECT

 public:
  TVDRPassDialog();

  void cbOkClick();

  QLabel Label1;
  QLabel lbName;
  QLineEdit Pass;
  QPushButton cbOk;
  QPushButton cbCancel;
  // The password of the database the window asks for; written on OK.
  std::string* FDataBase = nullptr;

 protected:
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
};

// Asks for the password of the database shown as DatabaseName. On OK the
// typed text becomes Password and the answer is true; Cancel leaves
// Password as it was.
bool PasswordDialog(std::string& Password, const std::string& DatabaseName);
