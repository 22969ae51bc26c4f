/*
 * Asks for a password in a modal window and hands it back through a pointer to the caller's
 * string. PasswordDialog sets that pointer and runs the window; only cbOkClick writes through it,
 * so any other way out leaves the string alone.
 */
#include "engine/ui/VDRPasswordDialog.h"

#include <memory>

TVDRPassDialog::TVDRPassDialog()
    : Label1(this), lbName(this), Pass(this), cbOk(this), cbCancel(this) {
  SetName("VDRPassDialog");
  SetCaption("Database authentication");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFont(QFont("MS Sans Serif", 8));
  setFixedSize(216, 118);
  CenterOnScreen();

  lbName.setGeometry(8, 8, 200, 16);
  lbName.setAlignment(Qt::AlignCenter);
  Label1.setGeometry(8, 40, 56, 16);
  Label1.setText("Password:");
  Pass.setGeometry(68, 37, 140, 21);
  Pass.setEchoMode(QLineEdit::Password);
  // 42 is the character code of the asterisk, shown for each typed character.
  Pass.setStyleSheet("lineedit-password-character: 42");

  cbOk.setGeometry(24, 80, 75, 25);
  cbOk.setText("OK");
  connect(&cbOk, &QPushButton::clicked, this, [this] { ui::guarded([this] { cbOkClick(); }); });
  cbCancel.setGeometry(116, 80, 75, 25);
  cbCancel.setText("Cancel");
  connect(&cbCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  SetKeyPreview(true);
}

void TVDRPassDialog::cbOkClick() {
  if (FDataBase != nullptr) *FDataBase = Pass.text().toUtf8().toStdString();
  SetModalResult(mrOk);
}

void TVDRPassDialog::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  // OK is the default button.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !cbCancel.hasFocus()) {
    cbOk.click();
    key = 0;
  }
}

bool PasswordDialog(std::string& Password, const std::string& DatabaseName) {
  auto dialog = CreateForm<TVDRPassDialog>();
  dialog->Pass.clear();
  // The pointer stays valid because ShowModal returns before this function does.
  dialog->FDataBase = &Password;
  dialog->lbName.setText(QString::fromUtf8(DatabaseName.c_str()));
  return dialog->ShowModal() == mrOk;
}
