/*
 * Analyses a delimited text file, lets the user link its columns to article targets, and writes
 * the articles line by line. Button1Click has to come first: it finds the separator, keeps it in
 * ts and fills ListBox1 with the fields of the first record. The links live in the texts of the
 * list entries themselves; verbindungen reads them back from ListBox2, and its result both
 * switches the import button and steers einlesen. Lines refused by the reader or by the check are
 * collected with their numbers and reported together at the end.
 */
#include "app/masterdata/A44_.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include <QLabel>

#include "app/data/C1_.h"
#include "app/masterdata/Trennzeilen.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Dialogs.h"

namespace {

namespace ai = masterdata::artikelimport;

constexpr const char* pfeil = "<->";
constexpr const char* nicht_verbunden = "00";
constexpr const char* datei_fehlt = "Die angegebene Datei existiert nicht!";
constexpr const char* datei_gesperrt = "Die angegebene Datei konnte nicht geöffnet werden!";
constexpr const char* datei_leer = "Die angegebene Datei ist leer!";

// Columns 1 to 9 with a leading "0", from 10 on plain.
std::string spalte(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string text_of(const QListWidgetItem* item) { return item ? item->text().toStdString() : std::string(); }

// An entry "<left><-><right> ...": the number in front of the arrow and
// the two digits behind it.
int vorne(const std::string& entry) {
  int n = 0;
  // Everything up to the arrow counts, so the column number may have more than two digits:
  // "03<->07 ..." gives 3. Text that is no number gives 0, the same value "00" has, and 0 stands
  // for no link.
  return TryStrToInt(entry.substr(0, entry.find(pfeil)), n) ? n : 0;
}
int hinten(const std::string& entry) {
  const size_t arrow = entry.find(pfeil);
  int n = 0;
  // The arrow is three bytes long, so the right number starts at arrow + 3 and is read as two
  // characters: "03<->07 ..." gives 7.
  return arrow != std::string::npos && TryStrToInt(entry.substr(arrow + 3, 2), n) ? n : 0;
}
// The entry must contain the arrow; without it substr would get npos and throw std::out_of_range.
std::string mit_vorne(const std::string& entry, const std::string& left) { return left + entry.substr(entry.find(pfeil)); }
std::string mit_hinten(const std::string& entry, const std::string& right) {
  const size_t arrow = entry.find(pfeil);
  // Exactly two characters behind the arrow are replaced and the text after them is kept, so right
  // has to be two digits: "03<->00 x" with "07" becomes "03<->07 x".
  return entry.substr(0, arrow + 3) + right + entry.substr(arrow + 5);
}

}  // namespace

TA44::TA44() {
  SetName("A44");
  SetCaption("Import von Artikeldaten");
  SetClientSize(640, 470);
  auto label = [this](const char* text, int x, int y, int w, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(x, y, w, 18);
    if (buddy != nullptr) l->setBuddy(buddy);
  };
  label("Dateiname", 12, 8, 300, &Edit1);
  Edit1.setParent(this);
  Edit1.setGeometry(12, 28, 480, 22);
  Button2.setParent(this);
  Button2.setText("...");
  Button2.setGeometry(498, 27, 30, 24);
  Button1.setParent(this);
  Button1.setText("Testen");
  Button1.setGeometry(536, 27, 92, 24);
  label("Trennzeichen", 12, 62, 90, &ComboBox1);
  ComboBox1.setParent(this);
  for (const char* choice : masterdata::trennzeichen_auswahl) ComboBox1.addItem(QString::fromUtf8(choice));
  ComboBox1.setEditable(true);
  ComboBox1.setCurrentText("TAB");
  ComboBox1.setGeometry(104, 60, 70, 22);
  CheckBox1.setParent(this);
  CheckBox1.setText(QString::fromUtf8("1. Zeile enthält Daten"));
  CheckBox1.setGeometry(190, 62, 180, 20);
  CheckBox2.setParent(this);
  CheckBox2.setText(QString::fromUtf8("Alphanumerische Werte in Anführungszeichen"));
  // The long caption takes the second row, as wide as its text needs.
  CheckBox2.setGeometry(190, 86, std::max(180, CheckBox2.sizeHint().width()), 20);
  CheckBox3.setParent(this);
  CheckBox3.setText(QString::fromUtf8("OEM (DOS) Zeichen"));
  CheckBox3.setGeometry(370, 62, std::max(180, CheckBox3.sizeHint().width()), 20);
  label("Gefundene Felder", 12, 114, 200, &ListBox1);
  label("ZR45 Felder", 330, 114, 200, &ListBox2);
  ListBox1.setParent(this);
  ListBox1.setGeometry(12, 134, 298, 280);
  ListBox2.setParent(this);
  ListBox2.setGeometry(330, 134, 298, 280);
  for (auto [button, text, x] :
       {std::tuple{&BitBtn1, "<-- Verbinden -->", 12}, std::tuple{&BitBtn2, "<-- Lösen -->", 160},
        std::tuple{&BitBtn4, "Einlesen", 388}, std::tuple{&BitBtn3, "Schließen", 508}}) {
    button->setParent(this);
    button->setText(QString::fromUtf8(text));
    button->setGeometry(x, 428, 120, 28);
  }
  // Button1Click switches linking on once columns are listed; enable_import switches the import on
  // once a link exists.
  BitBtn1.setEnabled(false);
  BitBtn4.setEnabled(false);
  connect(&Button1, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button1Click(); }); });
  connect(&Button2, &QPushButton::clicked, this, [this] { ui::guarded([this] { Button2Click(); }); });
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(&BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(&BitBtn4, &QPushButton::clicked, this, [this] { ui::guarded([this] { BitBtn4Click(); }); });
  connect(&BitBtn3, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  setlistbox2();
  ApplyProgramLook();
}

void TA44::setlistbox2() {
  ListBox2.clear();
  // Each target text has to begin with its two-digit number, because hinten reads it directly
  // behind the arrow.
  for (const char* target : ai::ziele) ListBox2.addItem(QString::fromUtf8(std::string(nicht_verbunden) + pfeil + target));
}

rtl::code_page TA44::seite() const {
  // DOS files are read as cp437 here but as cp850 in the A50 form, so the two functions are not
  // interchangeable.
  return CheckBox3.isChecked() ? rtl::code_page::cp437 : rtl::code_page::windows_1252;
}

std::optional<std::ifstream> TA44::datei() {
  const std::string path = Edit1.text().toStdString();
  std::error_code error;
  const char* problem = nullptr;
  std::optional<std::ifstream> in;
  // With an error_code, exists returns false on a failed lookup instead of throwing, so an
  // unreachable path gets the same message as a missing one.
  if (path.empty() || !std::filesystem::exists(path, error)) {
    problem = datei_fehlt;
  } else if (in.emplace(path, std::ios::binary); !*in || std::filesystem::is_directory(path, error)) {
    // On some systems a directory can be opened as a stream without an error, which is why it is
    // tested separately.
    problem = datei_gesperrt;
  } else if (in->peek() == std::ifstream::traits_type::eof()) {
    // peek does not consume the byte it looks at, so a stream that passes this test still stands
    // at the start of the file.
    problem = datei_leer;
  }
  if (problem == nullptr) return in;
  MessageDlg(problem, mtError, mbOK);
  Edit1.setFocus();
  return std::nullopt;
}

void TA44::Button1Click() {
  // Links of an earlier test are reset before the file is opened, since their column numbers
  // belong to the old field list. If the file then cannot be read, the import therefore stays off.
  for (int i = 0; i < ListBox2.count(); ++i)
    ListBox2.item(i)->setText(QString::fromStdString(mit_vorne(text_of(ListBox2.item(i)), nicht_verbunden)));
  ListBox1.clear();
  BitBtn1.setEnabled(false);
  enable_import();
  auto in = datei();
  if (!in) return;
  const auto found = masterdata::trennzeichen_finden(*in, ComboBox1.currentText().toStdString(), seite());
  if (!found) {
    MessageDlg(masterdata::keine_spalten(*in, seite()), mtError, mbOK);
    return;
  }
  ComboBox1.setCurrentText(QString::fromStdString(*found));
  ts = *found;
  // The result is dereferenced unchecked, so trennzeichen has to know each name that
  // trennzeichen_finden can return.
  const char sep = *masterdata::trennzeichen(*found);
  const auto records = masterdata::erste_saetze(*in, sep, seite(), 2);
  if (records.empty()) return;
  std::vector<std::string> fields = records.front().felder;
  // A separator at the end of the line leaves one empty last field, which is not offered as a
  // column. With ';' the line "a;b;" lists two columns. A single empty field stays.
  if (fields.size() > 1 && fields.back().empty()) fields.pop_back();
  // Columns are numbered from 1, which keeps 0 free to mean no link.
  for (size_t i = 0; i < fields.size(); ++i)
    ListBox1.addItem(QString::fromStdString(spalte(static_cast<int>(i) + 1) + pfeil + nicht_verbunden + " " +
                                            masterdata::feld_geschuetzt(fields[i], sep)));
  BitBtn1.setEnabled(ListBox1.count() > 0);
  // The second record is looked at as well, so a plain heading above quoted data still ticks the
  // box.
  CheckBox2.setChecked(records.front().gequotet || (records.size() > 1 && records[1].gequotet));
}

void TA44::Button2Click() {
  TOpenDialog od;
  od.Filter = "Textdateien|*.TXT|Alle Dateien|*.TXT";
  if (od.Execute()) Edit1.setText(QString::fromStdString(od.FileName));
}

void TA44::BitBtn1Click() {
  QListWidgetItem* column = ListBox1.currentItem();
  QListWidgetItem* target = ListBox2.currentItem();
  if (column == nullptr || target == nullptr) return;
  const std::string c = text_of(column), t = text_of(target);
  // Each side receives the other's number. Column "03<->00 ..." and target "00<->07 ..." both end
  // up starting with "03<->07".
  column->setText(QString::fromStdString(mit_hinten(c, spalte(hinten(t)))));
  target->setText(QString::fromStdString(mit_vorne(t, spalte(vorne(c)))));
  enable_import();
}

void TA44::BitBtn2Click() {
  QListWidgetItem* column = ListBox1.currentItem();
  QListWidgetItem* target = ListBox2.currentItem();
  if (column == nullptr || target == nullptr) return;
  column->setText(QString::fromStdString(mit_hinten(text_of(column), nicht_verbunden)));
  target->setText(QString::fromStdString(mit_vorne(text_of(target), nicht_verbunden)));
  enable_import();
}

void TA44::enable_import() { BitBtn4.setEnabled(!verbindungen().empty()); }

ai::verbindungen TA44::verbindungen() const {
  ai::verbindungen result;
  for (int i = 0; i < ListBox2.count(); ++i) {
    const std::string entry = text_of(ListBox2.item(i));
    // Entries still at "00" are left out, so the result is empty exactly when no target has a
    // column. "03<->07 ..." is stored under target 7 with column 3. As the target is the key, one
    // column may feed several targets.
    if (const int column = vorne(entry); column > 0) result.emplace(hinten(entry), column);
  }
  return result;
}

void TA44::BitBtn4Click() {
  // The form closes after the run, also when a line failed; the lines
  // before it stay and the views show them.
  auto finish = [this] {
    for (const char* table : {"AST", "AV1", "AV2", "AEI"}) C1->refresh_view(table);
    SetModalResult(mrOk);
  };
  try {
    einlesen();
  } catch (...) {
    finish();
    // The error travels on to ui::guarded, which wraps this handler in the constructor.
    throw;
  }
  finish();
}

void TA44::einlesen() {
  auto in = datei();
  if (!in) return;
  const ai::verbindungen spalten = verbindungen();
  // The separator comes from ts and not from ComboBox1, so a choice changed after the test has no
  // effect until the file is tested again. Tab is used when trennzeichen has no character for ts.
  masterdata::trennleser reader(*in, masterdata::trennzeichen(ts).value_or('\t'), seite());
  masterdata::abgelehnte_zeilen abgelehnt;
  masterdata::zeichenverluste verluste;
  ai::nummernkreis kreis;
  long eingelesen = 0;
  {
    // The inner block ends the hourglass before the closing message appears.
    ui::HourglassCursor hourglass;
    masterdata::datensatz satz;
    bool kopf = !CheckBox1.isChecked();
    while (reader.naechster(satz, abgelehnt)) {
      // The first line names the columns unless it holds data.
      if (std::exchange(kopf, false) && satz.zeile == 1) continue;
      // The check runs before artikel_einlesen, so a refused line writes nothing and the run goes
      // on with the next one.
      if (const auto grund = ai::artikel_pruefen(satz.felder, spalten)) {
        abgelehnt.hinzu(satz.zeile, *grund);
        continue;
      }
      std::string verlust;
      ai::artikel_einlesen(*C1, satz.felder, spalten, kreis, &verlust);
      // A line that lost characters is still imported and counted; the loss is just noted under
      // its line number.
      if (!verlust.empty()) verluste.hinzu(satz.zeile, verlust);
      ++eingelesen;
    }
  }
  if (const std::string meldung = masterdata::einlesemeldung(eingelesen, abgelehnt, verluste); !meldung.empty())
    MessageDlg(meldung, mtWarning, mbOK);
}
