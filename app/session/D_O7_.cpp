/*
 * Offers a list of names and returns the selected one. The caller adds the names with Hinzufuegen
 * and reads Auswahl after mrOk, which may be empty because the button does not require a
 * selection.
 */
#include "app/session/D_O7_.h"

TD_O7::TD_O7() : ListBox1(this), Button1(this), Button2(this) {
  SetName("D_O7");
  SetCaption("Sicherungsdateien (Server)");
  // No caption buttons: the dialog ends through its own two buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetClientSize(420, 320);
  ListBox1.setGeometry(8, 8, 404, 264);
  // The order is by text, not by number: "B10" comes before "B2".
  ListBox1.setSortingEnabled(true);
  Button1.setText("Auswählen");
  Button1.setGeometry(222, 284, 90, 26);
  Button2.setText("Abbruch");
  Button2.setGeometry(322, 284, 90, 26);
  connect(&Button1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(&Button2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

void TD_O7::FormCreate() { ApplyProgramLook(); }

void TD_O7::Hinzufuegen(const std::vector<std::string>& namen) {
  // Names are added to those already listed, and duplicates stay.
  for (const std::string& name : namen) ListBox1.addItem(QString::fromUtf8(name.c_str()));
}

std::string TD_O7::Auswahl() const {
  const QListWidgetItem* item = ListBox1.currentItem();
  return item != nullptr ? item->text().toUtf8().toStdString() : std::string();
}
