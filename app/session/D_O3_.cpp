/*
 * Lets the user name a local folder for a backup copy and returns it through ziel(). Edit2 holds
 * the choice: Button2Click fills it from a save dialog and remembers the folder in the slot's ini
 * section, while a typed folder is not remembered. OK closes with mrOk even when the folder turns
 * out unusable, so the caller must test ziel() for an empty text.
 */
#include "app/session/D_O3_.h"

#include <filesystem>

#include "app/data/D1_.h"
#include "app/session/Ordner.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/Dialogs.h"

TD_O3* D_O3 = nullptr;

namespace {
constexpr const char* kPlatzhalter = "[Platzhalter]";
constexpr const char* kBackupPath = "BackupPath";
}  // namespace

TD_O3::TD_O3(int platz)
    : TStartDialog(430, 150), Label1(this), Edit1(this), Label2(this), Edit2(this), Button2(this),
      Label3(this), BitBtn1(this), platz_(platz) {
  SetName("D_O3");
  SetCaption("Neues Verzeichnis");
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  Label1.setText("Sicherungsverzeichnis");
  Label1.setGeometry(12, 10, 400, 18);
  Edit1.setGeometry(12, 28, 406, 24);
  Edit1.setReadOnly(true);
  Edit1.setEnabled(false);
  Label2.setText("Sicherungsdatei in lokales Verzeichnis");
  Label2.setGeometry(12, 60, 400, 18);
  Edit2.setGeometry(12, 78, 370, 24);
  Button2.setText("...");
  Button2.setGeometry(388, 78, 30, 24);
  Label3.setText("kopieren!");
  Label3.setGeometry(12, 112, 100, 18);
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(328, 112, 90, 26);
  BitBtn1.setDefault(true);
  BitBtn1.setEnabled(false);
  connect(&Edit2, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit2Change(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button2Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
}

std::string TD_O3::ziel() const { return Edit2.text().toUtf8().toStdString(); }

// "C:" keeps OK disabled, "C:\" enables it.
void TD_O3::Edit2Change() { BitBtn1.setEnabled(Edit2.text().size() > 2); }

void TD_O3::Button2Click() {
  TIniFile ini(session::ordner().ini().string());
  const std::string section = std::to_string(platz_);
  TSaveDialog dialog;
  // The start folder travels with the proposed name.
  dialog.FileName =
      (std::filesystem::path(ini.ReadString(section, kBackupPath, "")) / kPlatzhalter).string();
  // A cancelled dialog leaves both Edit2 and the remembered folder as they were.
  if (!dialog.Execute()) return;
  // Only the folder part of the answer counts: "C:\Sich\[Platzhalter]" gives "C:\Sich", whatever
  // file name the user leaves there.
  const std::string folder = withoutlastslash(std::filesystem::path(dialog.FileName).parent_path().string());
  Edit2.setText(QString::fromUtf8(folder.c_str()));
  ini.WriteString(section, kBackupPath, folder);
}

void TD_O3::BitBtn1Click() {
  const std::string target = ziel();
  // The tests stop at the first failure, so testreadonly runs only on a folder for which makevz
  // returned true.
  if (target.size() < 3 || !makevz(target) || testreadonly(target)) Edit2.clear();
  SetModalResult(mrOk);
}
