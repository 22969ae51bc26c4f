#pragma once
// The base of the start's small dialogs: Escape closes them with Cancel,
// and on creation they take the program look and the client size of their
// frame bevel.

#include "platform/ui/Forms.h"

class TStartDialog : public TForm {
  Q_OBJECT

 public:
  // bevel_width, bevel_height: the client size the dialog takes on creation.
  TStartDialog(int bevel_width, int bevel_height);

 protected:
  void FormCreate() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;

 private:
  int bevel_width_;
  int bevel_height_;
};
