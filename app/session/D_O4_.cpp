/*
 * Asks for the name and password of a new company in a window of fixed size. It neither fills the
 * folder field nor checks or stores the inputs: the code that opens it works on the public fields,
 * and an empty name also ends with mrOk.
 */
#include "app/session/D_O4_.h"

TD_O4* D_O4 = nullptr;

namespace {
constexpr int kBevelWidth = 420;
constexpr int kBevelHeight = 160;
}  // namespace

TD_O4::TD_O4()
    : TStartDialog(kBevelWidth, kBevelHeight), Label1(this), StaticText1(this), Label2(this),
      Edit2(this), Label3(this), Edit3(this), BitBtn1(this), BitBtn2(this) {
  SetName("D_O4");
  SetCaption("Neuer Betrieb");
  Label1.setText("Datenverzeichnis");
  Label1.setGeometry(12, 14, 110, 18);
  StaticText1.setGeometry(124, 10, 284, 24);
  StaticText1.setReadOnly(true);
  Label2.setText("Bezeichnung");
  Label2.setGeometry(12, 48, 110, 18);
  Edit2.setGeometry(124, 44, 284, 24);
  // The limit counts QString characters, not bytes: 510 umlauts become 1020 bytes in UTF-8.
  Edit2.setMaxLength(510);
  Label3.setText("Kennwort");
  Label3.setGeometry(12, 82, 110, 18);
  Edit3.setGeometry(124, 78, 284, 24);
  // A password is not shown to whoever looks at the screen.
  Edit3.setEchoMode(QLineEdit::Password);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(218, 122, 90, 26);
  BitBtn2.setText("Abbruch");
  BitBtn2.setGeometry(318, 122, 90, 26);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TD_O4::FormResize() {
  // The test ends the cycle, since setting the size can itself raise another resize.
  if (ClientWidth() != kBevelWidth || ClientHeight() != kBevelHeight) {
    SetClientSize(kBevelWidth, kBevelHeight);
  }
}
