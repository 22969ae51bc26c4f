/*
 * Imports customer records from a delimited text file after the user has linked its columns to
 * targets. A change of the path starts the analysis in Edit1Change, which fills ListBox1 and keeps
 * the separator in ts. Linking takes one entry out of ListBox1 and one out of ListBox2 and joins
 * them as a line in ListBox3; releasing puts them back. Those lines are the record of the links,
 * and verbindungen parses them by fixed positions. The import needs the target
 * masterdata::kontonummer linked and leaves the reading of the records to kunden_einlesen.
 */
#include "app/masterdata/A50_.h"

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QLabel>

#include "app/data/C1_.h"
#include "app/masterdata/Trennzeilen.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/Dialogs.h"

namespace {

constexpr const char* verbindung = "<-->";
constexpr const char* datei_leer = "Die angegebene Datei ist leer!";

// The leading zero gives 1 to 9 the same width as 10 to 99, which the parsing by position in
// verbindungen and BitBtn2Click relies on.
std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string text_of(const QListWidgetItem* item) { return item ? item->text().toStdString() : std::string(); }

}  // namespace

TA50::TA50() {
  SetName("A50");
  SetCaption("Import");
  SetClientSize(760, 470);
  auto label = [this](const char* text, int x, int y, int w) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(x, y, w, 18);
  };
  label("Dateiname (vollständiger Pfad)", 12, 8, 300);
  Edit1.setParent(this);
  Edit1.setGeometry(12, 28, 560, 22);
  Button2.setParent(this);
  Button2.setText("Durchsuchen...");
  Button2.setGeometry(580, 27, 120, 24);
  label("Trennzeichen", 12, 60, 90);
  ComboBox1.setParent(this);
  for (const char* choice : masterdata::trennzeichen_auswahl) ComboBox1.addItem(QString::fromUtf8(choice));
  ComboBox1.setEditable(true);
  ComboBox1.setCurrentText("TAB");
  ComboBox1.setGeometry(104, 58, 70, 22);
  CheckBox1.setParent(this);
  CheckBox1.setText(QString::fromUtf8("1. Zeile enthält Daten"));
  CheckBox1.setGeometry(190, 60, 180, 20);
  CheckBox2.setParent(this);
  CheckBox2.setText(QString::fromUtf8("Alphanumerische Werte in Anführungszeichen"));
  CheckBox2.setGeometry(370, 60, 280, 20);
  // The box is display only; Edit1Change sets it from the quotes found in the file.
  CheckBox2.setEnabled(false);
  CheckBox3.setParent(this);
  CheckBox3.setText(QString::fromUtf8("OEM (DOS) Zeichen"));
  CheckBox3.setGeometry(190, 84, 180, 20);
  label("Spalten der Quelle", 12, 112, 200);
  label("ZR45 Spalten", 262, 112, 200);
  label("Verbindungen", 512, 112, 200);
  ListBox1.setParent(this);
  ListBox1.setGeometry(12, 132, 240, 280);
  ListBox2.setParent(this);
  ListBox2.setGeometry(262, 132, 240, 280);
  ListBox3.setParent(this);
  ListBox3.setGeometry(512, 132, 236, 280);
  for (auto [button, text, x] : {std::tuple{&BitBtn1, "Verbinden", 12}, std::tuple{&BitBtn2, "Verbindung lösen", 140},
                                 std::tuple{&BitBtn4, "&Einlesen", 520}, std::tuple{&BitBtn3, "Schließen", 640}}) {
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 428, 120, 28);
  }
  BitBtn1.setEnabled(false);
  BitBtn4.setEnabled(false);
  connect(&Edit1, &QLineEdit::textChanged, this, [this] { ui::guarded([this] { Edit1Change(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button2Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  // With key preview the form receives keys before the focused control, so Escape closes it from
  // the lists and edit fields too.
  SetKeyPreview(true);
  setlistbox2();
  ApplyProgramLook();
}

void TA50::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  if (key != Qt::Key_Escape) return;
  // Zero marks the key as handled, so the focused control does not act on it as well.
  key = 0;
  SetModalResult(mrCancel);
}

void TA50::setlistbox2() {
  ListBox2.clear();
  for (const char* target : masterdata::import_ziele) ListBox2.addItem(QString::fromUtf8(target));
}

rtl::code_page TA50::seite() const {
  return CheckBox3.isChecked() ? rtl::code_page::cp850 : rtl::code_page::windows_1252;
}

void TA50::Edit1Change() {
  // Linked targets were removed from ListBox2, so the full list is restored, and the old links go
  // because their column numbers belong to the previous file.
  setlistbox2();
  ListBox3.clear();
  ListBox1.clear();
  BitBtn4.setEnabled(false);
  BitBtn1.setEnabled(false);
  const std::string path = Edit1.text().toStdString();
  std::error_code error;
  // This runs on each change of the text, also while a path is being typed. Unfinished paths and
  // directories therefore end here without a message.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  if (in.peek() == std::ifstream::traits_type::eof()) {
    MessageDlg(datei_leer, mtError, mbOK);
    Edit1.setFocus();
    return;
  }
  const auto found = masterdata::trennzeichen_finden(in, ComboBox1.currentText().toStdString(), seite());
  if (!found) {
    MessageDlg(masterdata::keine_spalten(in, seite()), mtError, mbOK);
    return;
  }
  // The separator found is shown in the box and is handed to trennzeichen_finden as the choice for
  // the next file.
  ComboBox1.setCurrentText(QString::fromStdString(*found));
  ts = *found;
  const auto records = masterdata::erste_saetze(in, *masterdata::trennzeichen(*found), seite(), 2);
  if (records.empty()) return;
  const std::vector<std::string>& fields = records.front().felder;
  for (size_t i = 0; i < fields.size(); ++i)
    ListBox1.addItem(QString::fromStdString(two_digits(static_cast<int>(i) + 1) + " \"" + fields[i] + "\""));
  BitBtn1.setEnabled(ListBox1.count() > 0);
  // Either of the first two records may show quotes, so an unquoted heading does not hide quoted
  // data below it.
  CheckBox2.setChecked(records.front().gequotet || (records.size() > 1 && records[1].gequotet));
}

void TA50::Button2Click() {
  TOpenDialog dialog;
  dialog.Filter = "QM17 Import-Dateien|*.QMB; *.TXT|Alle Dateien|*.*";
  const std::filesystem::path current(Edit1.text().toStdString());
  // The dialog opens in the folder of the path already entered, or in the program's own path when
  // there is no folder in it.
  dialog.InitialDir = !current.empty() && current.has_parent_path() ? current.parent_path().string() : C1->getqm17path();
  // Setting the text triggers Edit1Change, so a chosen file is analysed at once.
  if (dialog.Execute()) Edit1.setText(QString::fromStdString(dialog.FileName));
}

void TA50::BitBtn1Click() {
  QListWidgetItem* source = ListBox1.currentItem();
  QListWidgetItem* target = ListBox2.currentItem();
  if (!source || !target) return;
  const std::string s = text_of(source), t = text_of(target);
  // The layout is fixed: column at 0, arrow of four characters, target at 6, two spaces, texts
  // from 10. Column 3 and target 7 give "03<-->07  " followed by both texts with another arrow
  // between them. BitBtn2Click and verbindungen depend on these offsets.
  ListBox3.addItem(QString::fromStdString(s.substr(0, 2) + verbindung + t.substr(0, 2) + "  " + rtl::utf8_copy(s, 4, 20) +
                                          verbindung + rtl::utf8_copy(t, 4, 20)));
  // Deleting an item also takes it out of its list, so a linked column or target cannot be chosen
  // a second time. Both texts were copied before this.
  delete source;
  delete target;
  checklb3();
}

void TA50::BitBtn2Click() {
  QListWidgetItem* item = ListBox3.currentItem();
  if (!item) return;
  const std::string entry = text_of(item);
  const std::string texts = entry.substr(10);
  // The search starts behind the first arrow, in the text part, so it meets the arrow between the
  // two names. Adding 4 skips it.
  const size_t split = texts.find(verbindung);
  // Released entries are appended at the end of their lists, with the texts as they were shortened
  // when linked.
  ListBox1.addItem(QString::fromStdString(entry.substr(0, 2) + " " + texts.substr(0, split)));
  ListBox2.addItem(QString::fromStdString(entry.substr(6, 2) + " " + texts.substr(split + 4)));
  delete item;
  checklb3();
}

// Other links alone do not enable the import. The state has to be worked out again after each
// change to ListBox3.
void TA50::checklb3() { BitBtn4.setEnabled(verbindungen().count(masterdata::kontonummer) > 0); }

masterdata::verbindungen TA50::verbindungen() const {
  masterdata::verbindungen result;
  for (int i = 0; i < ListBox3.count(); ++i) {
    const std::string entry = text_of(ListBox3.item(i));
    const int column = std::atoi(entry.substr(0, 2).c_str());
    const int target = std::atoi(entry.substr(6, 2).c_str());
    // "03<-->07  ..." is stored under target 7 with column 3.
    result.emplace(target, column);
  }
  return result;
}

void TA50::BitBtn4Click() {
  BitBtn4.setEnabled(false);
  try {
    einlesen();
  } catch (...) {
    // On an exception the form stays open with its links and the button works again, so the run
    // can be repeated; the error goes on to ui::guarded.
    BitBtn4.setEnabled(true);
    throw;
  }
  BitBtn4.setEnabled(true);
  SetModalResult(mrOk);
}

void TA50::einlesen() {
  const std::string path = Edit1.text().toStdString();
  std::error_code error;
  // The file is checked again, since it may have been moved or changed after Edit1Change analysed
  // it.
  if (!std::filesystem::exists(path, error)) {
    MessageDlg("Die angegebene Datei existiert nicht!", mtError, mbOK);
    Edit1.setFocus();
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path, error)) {
    MessageDlg("Die angegebene Datei konnte nicht geöffnet werden!", mtError, mbOK);
    Edit1.setFocus();
    return;
  }
  if (in.peek() == std::ifstream::traits_type::eof()) {
    MessageDlg(datei_leer, mtError, mbOK);
    Edit1.setFocus();
    return;
  }
  // The links are copied out of the list before the run starts, so the import works on a fixed
  // set.
  const masterdata::verbindungen spalten = verbindungen();
  // The separator is the one found by the analysis, not the current text of ComboBox1; tab stands
  // in when trennzeichen yields none.
  masterdata::trennleser reader(in, masterdata::trennzeichen(ts).value_or('\t'), seite());
  masterdata::abgelehnte_zeilen abgelehnt;
  masterdata::zeichenverluste verluste;
  std::vector<std::string> hinweise;
  long eingelesen = 0;
  {
    ui::HourglassCursor hourglass;
    // Messages are pumped between batches; the controls stay off meanwhile.
    setEnabled(false);
    try {
      // The heading flag is the reverse of CheckBox1: unticked means that the first line holds
      // column names.
      eingelesen = masterdata::kunden_einlesen(*C1, reader, spalten, !CheckBox1.isChecked(), abgelehnt, &hinweise,
                                               &verluste, [] { QApplication::processEvents(); });
    } catch (...) {
      // Both ways out have to enable the form again, or it would stay locked after an error.
      setEnabled(true);
      throw;
    }
    setEnabled(true);
  }
  if (const std::string meldung = masterdata::einlesemeldung(eingelesen, abgelehnt, verluste); !meldung.empty())
    MessageDlg(meldung, mtWarning, mbOK);
  // Notes on bank details get a message of their own, after the one on rejected lines and lost
  // characters.
  if (!hinweise.empty()) MessageDlg(masterdata::bankdaten_hinweis(hinweise), mtWarning, mbOK);
}
