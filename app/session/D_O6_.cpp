/*
 * Shows the name and password of one slot and writes them back on OK. Only the slot table in
 * memory changes here; nothing is sent to the server. The dialog keeps a reference to the owner of
 * that table, which must therefore outlive it.
 */
#include "app/session/D_O6_.h"

#include "app/session/D_O1_Server.h"

TD_O6::TD_O6(TD_O1Server& auswahl, int platz)
    : TStartDialog(400, 120), Label1(this), Edit1(this), Label2(this), Edit2(this), BitBtn1(this),
      BitBtn2(this), auswahl_(auswahl), platz_(platz) {
  SetName("D_O6");
  SetCaption("Betrieb ändern");
  Label1.setText("Bezeichnung");
  Label1.setGeometry(12, 14, 100, 18);
  Edit1.setGeometry(114, 10, 274, 24);
  Label2.setText("Kennwort");
  Label2.setGeometry(12, 48, 100, 18);
  Edit2.setGeometry(114, 44, 274, 24);
  // A password is not shown to whoever looks at the screen.
  Edit2.setEchoMode(QLineEdit::Password);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(198, 84, 90, 26);
  BitBtn1.setDefault(true);
  BitBtn2.setText("Abbruch");
  BitBtn2.setGeometry(298, 84, 90, 26);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TD_O6::FormShow() {
  // Index 0 is not a slot. For a number outside the table the fields stay empty.
  if (platz_ < 1 || platz_ >= static_cast<int>(auswahl_.mandanten.size())) return;
  const TMandant& slot = auswahl_.mandanten[static_cast<size_t>(platz_)];
  Edit1.setText(QString::fromUtf8(slot.bezeichnung.c_str()));
  Edit2.setText(QString::fromUtf8(slot.pw.c_str()));
}

void TD_O6::BitBtn1Click() {
  // The slot is looked up and checked again instead of being kept from FormShow, because a
  // reference into the vector would dangle if the table were resized while the dialog is open.
  if (platz_ >= 1 && platz_ < static_cast<int>(auswahl_.mandanten.size())) {
    TMandant& slot = auswahl_.mandanten[static_cast<size_t>(platz_)];
    slot.bezeichnung = Edit1.text().toUtf8().toStdString();
    slot.pw = Edit2.text().toUtf8().toStdString();
  }
  SetModalResult(mrOk);
}
