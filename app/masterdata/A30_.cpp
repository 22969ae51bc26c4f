/*
 * Asks for a file name and writes the address or the account data into that file. The inherited
 * exportart decides between the two and has to be set before the form is shown, because FormShow
 * derives the caption and the proposed path from it. Button1Click can replace the proposal through
 * a file dialog; BitBtn1Click uses whatever then stands in Edit1. The lines are gathered
 * completely before the file is written.
 */
#include "app/masterdata/A30_.h"

#include "app/data/C1_.h"
#include "app/masterdata/AdressExport.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Dialogs.h"

namespace {

// The folder of exports, valid today.
constexpr int export_folder_setting = 43;
constexpr const char* adressen_titel = "Export Adressdaten";
constexpr const char* konten_titel = "Export Kunden-/Lieferanten für QM17";

// exportart is a plain int, so any value other than konten is treated as the address export.
bool konten(int exportart) { return exportart == static_cast<int>(masterdata::exportart::konten); }

}  // namespace

TA30::TA30() {
  SetName("A30");
  SetCaption("Export");
  SetClientSize(520, 130);
  Label1.setParent(this);
  Label1.setText(QString::fromUtf8("Dateiname (vollständiger Pfad)"));
  Label1.setGeometry(12, 12, 300, 18);
  Edit1.setParent(this);
  Edit1.setGeometry(12, 32, 450, 22);
  Button1.setParent(this);
  Button1.setText("...");
  Button1.setGeometry(468, 31, 40, 24);
  BitBtn1.setParent(this);
  BitBtn1.setText("Datei erzeugen");
  BitBtn1.setGeometry(368, 90, 140, 28);
  Label2.setParent(this);
  Label2.setGeometry(12, 94, 200, 18);
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn1Click(); }); });
  ApplyProgramLook();
}

std::string TA30::exportordner() const {
  return konten(exportart) ? C1->getqm17path() : C1->geteinstellungstr(export_folder_setting, 0, Date());
}

void TA30::FormShow() {
  SetCaption(konten(exportart) ? konten_titel : adressen_titel);
  const std::string folder = exportordner();
  const char* name = konten(exportart) ? masterdata::konten_datei : masterdata::adressen_datei;
  // Without a folder the field stays blank instead of showing "/" and the name, which would point
  // to the root directory.
  Edit1.setText(folder.empty() ? QString() : QString::fromStdString(folder + "/" + name));
}

// The dialog starts from the default folder and name, not from what was typed in Edit1. Cancelling
// leaves the field unchanged.
void TA30::Button1Click() {
  TOpenDialog dialog;
  dialog.DefaultExt = konten(exportart) ? "" : "txt";
  dialog.FileName = konten(exportart) ? masterdata::konten_datei : masterdata::adressen_datei;
  dialog.InitialDir = exportordner();
  dialog.Title = konten(exportart) ? konten_titel : adressen_titel;
  if (dialog.Execute()) Edit1.setText(QString::fromStdString(dialog.FileName));
}

void TA30::BitBtn1Click() {
  // With no customers or suppliers the click ends silently and the form stays open.
  if (C1->KK.IsEmpty()) return;
  const std::string name = Edit1.text().toStdString();
  if (name.empty()) {
    MessageDlg("Es wurde kein Dateiname angegeben!", mtError, mbOK);
    return;
  }
  const auto art = konten(exportart) ? masterdata::exportart::konten : masterdata::exportart::adressen;
  const std::vector<std::string> lines = masterdata::export_zeilen(*C1, art, [this](int nr) {
    Label2.setText(QString::number(nr));
    // The export runs inside the click handler, so the label is repainted at once; a normal update
    // would wait until the loop is over.
    Label2.repaint();
  });
  Label2.clear();
  // Covers the writing only. After a failure the form stays open without a modal result, so
  // another name can be tried.
  try {
    masterdata::export_schreiben(name, lines);
  } catch (const std::exception&) {
    MessageDlg("Die Datei " + name + " konnte nicht erzeugt werden!", mtError, mbOK);
    return;
  }
  MessageDlg("Die angegebene Datei wurde erzeugt.", mtInformation, mbOK);
  SetModalResult(mrOk);
}
