/*
 * Checks a typed password against realpw, which must be set before the user types. Each change of
 * the text is compared, so the right password closes the dialog without Enter. Enter on a wrong
 * one shows a message and cancels, which leaves one attempt per opening.
 */
#include "app/session/D_O5_.h"

#include "platform/ui/Dialogs.h"

TD_O5* D_O5 = nullptr;

namespace {
constexpr int kBevelWidth = 300;
constexpr int kBevelHeight = 90;
}  // namespace

TD_O5::TD_O5() : TStartDialog(kBevelWidth, kBevelHeight), Label1(this), Edit1(this), Button1(this) {
  SetName("D_O5");
  SetCaption("Kennwort");
  Label1.setGeometry(16, 14, 268, 18);
  Label1.setText("Geben Sie bitte Ihr Kennwort an:");
  Edit1.setGeometry(16, 40, 268, 24);
  Edit1.setEchoMode(QLineEdit::Password);
  // Qt takes the mask character as a character code; 42 is the asterisk.
  Edit1.setStyleSheet("lineedit-password-character: 42");
  Button1.setGeometry(0, 0, 0, 0);
  Button1.hide();
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
}

std::string TD_O5::eingabe() const { return Edit1.text().toUtf8().toStdString(); }

void TD_O5::Edit1Change() {
  if (eingabe() == realpw) SetModalResult(mrOk);
}

void TD_O5::Button1Click() {
  // On Enter an empty input counts as wrong, even if realpw is empty too.
  if (eingabe().empty() || eingabe() != realpw) {
    MessageDlg("Das Kennwort ist falsch!", mtInformation, mbOK);
    SetModalResult(mrCancel);
    return;
  }
  SetModalResult(mrOk);
}

void TD_O5::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    key = 0;
    Button1Click();
    return;
  }
  TStartDialog::FormKeyDown(key, shift);
}
