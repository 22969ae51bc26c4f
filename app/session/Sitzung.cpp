// The company session of the selection window: the Start action, the
// session that opens the modules on the working folder and sends the files
// back, the working folder with its emergency copies, and the salvage of
// what an interrupted run left behind.

#include <filesystem>
#include <system_error>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/rules/C1Rules.h"
#include "app/session/D_O1_.h"
#include "app/session/D_O4_.h"
#include "app/session/D_Z4_.h"
#include "app/session/Ordner.h"
#include "app/session/ServerProtocol.h"
#include "app/session/Sitzungsfenster_.h"
#include "app/session/Sitzung.h"
#include "app/session/Sitzungsmodule.h"
#include "engine/access/VDRDatabase.h"
#include "platform/archive/ZipArchive.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;
namespace pr = session::protocol;

namespace {

constexpr int kSpeichern = 0;
constexpr int kAnsehen = 2;
constexpr const char* kArbeit = "Arbeit";
constexpr const char* kRettungsordner = "vgv";
constexpr const char* kUnbenutzt = "unbenutzt";
constexpr const char* kMandantKey = "Mandant";
constexpr const char* kAktuellSection = "Aktuell";
constexpr const char* kVorlage = "ZR99999";
constexpr const char* kWiederhergestellt = "_Wiederhergestellt";
constexpr const char* kArchivEndung = ".ZIP";
// The name the salvage opens a leftover database under.
constexpr const char* kRettungsdatenbank = "ZR45RETTUNG";
// Where the new-company dialog opens, from the selection window's corner.
constexpr int kDialogRechts = 50;
constexpr int kDialogUnten = 25;

constexpr const char* kNotsicherungFrage =
    "Für diesen Betrieb wurde eine Notsicherung wegen Ausfall des ZR45-Servers gefunden. Soll diese "
    "Warenwirtschaft gestartet werden? JA startet die gesicherte Warenwirtschaft, NEIN startet die "
    "Warenwirtschaft auf dem Server. Die Notsicherung wird gelöscht.";
constexpr const char* kGefunden =
    "Es wurden Daten gefunden, die bei der letzten Sitzung nicht übernommen wurden. Ein neuer Mandant";
constexpr const char* kKeineAntwort =
    "Der ZR45-Server hat nicht geantwortet. Der Betrieb wurde nicht geöffnet; das Programm wird beendet.";
constexpr const char* kNichtGeoeffnet =
    "Der Betrieb konnte nicht geöffnet werden. Der Bearbeitungsstatus wurde zurückgesetzt.";
constexpr const char* kAbgebrochenGesichert =
    "Die Sitzung wurde wegen eines Fehlers beendet. Die Daten der Sitzung wurden auf dem Server gesichert.";

std::string bereits_bearbeitet(const std::string& user) {
  return "Der Betrieb wird bereits von " + user + " bearbeitet.";
}

std::string nicht_gerettet(const std::string& folder) {
  return "Die Daten der letzten Sitzung konnten nicht auf dem Server gesichert werden. Sie bleiben in \"" +
         folder + "\".";
}

std::string zwei(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string firma(int nr) { return std::string(pr::kCompanyPrefix) + fuehrendenullen(nr); }

// "ZR00001_Wiederhergestellt_2023_05_17_14h05m33s.ZIP"
std::string rettungsarchiv(int mandant, TDateTime jetzt) {
  Word jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0, sekunde = 0, ms = 0;
  DecodeDateTime(jetzt, jahr, monat, tag, stunde, minute, sekunde, ms);
  return firma(mandant) + kWiederhergestellt + "_" + std::to_string(jahr) + "_" + zwei(monat) + "_" + zwei(tag) +
         "_" + zwei(stunde) + "h" + zwei(minute) + "m" + zwei(sekunde) + "s" + kArchivEndung;
}

// The archive's name without "ZR", time and ending; the first two "_"
// become blanks, the next two "-": "00001 Wiederhergestellt 2023-05-17".
std::string rettungsname(std::string archiv) {
  if (archiv.starts_with(pr::kCompanyPrefix)) archiv.erase(0, 2);
  if (archiv.ends_with(kArchivEndung)) archiv.erase(archiv.size() - 4);
  const size_t zeit = archiv.rfind('_');
  if (zeit != std::string::npos) archiv.erase(zeit);
  int gesehen = 0;
  for (char& c : archiv) {
    if (c != '_') continue;
    c = gesehen < 2 ? ' ' : '-';
    if (++gesehen == 4) break;
  }
  return archiv;
}

bool datei_da(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error);
}

// A program killed between writing a commit's journal and its database
// file leaves that commit in the journal beside the file: opening the file
// replays it, so the salvage sends the database with every commit made.
// Silently: no repair, no question. A file the engine cannot open goes as
// it is.
void journal_nachtragen(const fs::path& file) {
  if (!datei_da(file)) return;
  try {
    TVDRDatabase database;
    database.SetDatabaseName(kRettungsdatenbank);
    database.SetSilentMode(true);
    database.SetDatabaseFileName(file.string());
    database.Open();
    database.Close();
  } catch (const std::exception&) {
    // the bytes of the file are all there is to send
  }
}

}  // namespace

int TD_O1::sitzungsport::aktuell() const { return o_.aktuell; }
std::string TD_O1::sitzungsport::tempvz() const { return o_.tempvz; }
bool TD_O1::sitzungsport::konvertiert() const { return o_.konvertiert; }
fs::path TD_O1::sitzungsport::data_folder() const { return session::ordner().daten; }
int TD_O1::sitzungsport::selected_slot() const { return o_.ausgewaehlterplatz(); }
void TD_O1::sitzungsport::holedatenvz(const std::string& F, const std::string& L) { o_.holedatenvz(F, L); }
int TD_O1::sitzungsport::bringekkdatei(const std::string& file) {
  return o_.bringekkdatei(file, o_.ausgewaehlterplatz());
}
bool TD_O1::sitzungsport::bringebuchungen(int k, const std::vector<std::string>& lines) {
  return o_.bringebuchungen(k, lines);
}
void TD_O1::sitzungsport::loeschedateien(const std::string& folder) { TD_O1::loeschedateien(folder); }
data::zip_port& TD_O1::sitzungsport::Zipper1() { return o_.Zipper1; }

TD_O1::~TD_O1() {
  if (port_ && data::running_session() == port_.get()) data::set_running_session(nullptr);
}

void TD_O1::sitzung_anmelden() {
  port_ = std::make_unique<sitzungsport>(*this);
  data::set_running_session(port_.get());
  sitzung.starten = [this] { starten(); };
  sitzung.abbrechen = [this] {
    // No window of this session to end: the files are secured at once.
    if (!module_ || module_->fenster == nullptr) {
      serververlust_sichern();
      return;
    }
    TForm& fenster = module_->fenster->fenster();
    if (Sizes != nullptr) Sizes->sstore(fenster);
    fenster.EndModalLoop(mrCancel);
  };
  sitzung.schliessen = [this] {
    if (!module_ || module_->fenster == nullptr) return;
    if (module_->fenster->condition() != 2) module_->fenster->setcondition(0);
    module_->fenster->fenster().Close();
  };
}

// --- the working folder

std::string TD_O1::gettempvz() {
  const fs::path folder = session::ordner().daten / kArbeit;
  std::error_code error;
  fs::create_directories(folder, error);
  return folder.string() + "/";
}

void TD_O1::loeschedateien(const std::string& folder) {
  if (!os::is_folder(folder)) return;
  for (const os::FolderEntry& entry : os::list_folder(folder)) {
    if (entry.is_folder || entry.name.starts_with('.')) continue;
    std::error_code ignored;
    fs::remove(fs::path(folder) / entry.name, ignored);
  }
}

void TD_O1::arbeitsverzeichnis() {
  vorgefunden.clear();
  tempvz = gettempvz();
  Edit3.setText(QString::fromUtf8(tempvz.c_str()));
  // No shared fallback: files of one user's company never go where
  // another user could read them.
  if (!os::is_folder(tempvz) || testreadonly(tempvz)) {
    MessageDlg("Temporärverzeichnis " + tempvz + " konnte nicht erzeugt werden!", mtError, mbOK);
    Application->Terminate();
    return;
  }
  // A program that ends before its window shows could not finish a
  // salvage: the files wait for the next start.
  if (Application->Terminated()) return;
  const fs::path db = fs::path(tempvz) / pr::kCompanyDb;
  std::error_code error;
  const bool leer = datei_da(db) && fs::file_size(db, error) == 0;
  // A salvage that did not reach the server leaves everything where it is.
  if (datei_da(db) && !leer && !rettung()) return;
  loeschedateien(tempvz);
}

bool TD_O1::rettung() {
  TIniFile ini(session::ordner().ini().string());
  const int a = ini.ReadInteger(compname + kAktuellSection, kMandantKey, 0);
  ui::HourglassCursor sanduhr;
  const std::string name = rettungsarchiv(a, Now());
  const fs::path ordner = fs::path(tempvz) / kRettungsordner;
  const fs::path archiv = ordner / name;
  for (const char* datei : {pr::kCompanyDb, pr::kUserDb}) journal_nachtragen(fs::path(tempvz) / datei);
  try {
    fs::create_directories(ordner);
    archive::zip_writer zip(archiv);
    zip.add_file(fs::path(tempvz) / pr::kCompanyDb, pr::kCompanyDb);
    zip.close();
    bringebackupdatei(archiv.string(), a);
    const int ziel = datensaetze + 1;
    if (!bringedatenvz(tempvz, firma(ziel), true)) throw std::runtime_error("upload of the working pair failed");
    klbkopiere(a, ziel);
  } catch (const std::exception&) {
    std::error_code ignored;
    fs::remove_all(ordner, ignored);
    MessageDlg(nicht_gerettet(tempvz), mtError, mbOK);
    return false;
  }
  // `Mandant` still names the company until its files are safe.
  ini.WriteInteger(compname + kAktuellSection, kMandantKey, 0);
  loeschedateien(tempvz);
  std::error_code ignored;
  fs::remove_all(ordner, ignored);
  vorgefunden = name;
  return true;
}

void TD_O1::FormShow() {
  if (vorgefunden.empty()) return;
  neuereintrag();
  checkcontrols();
  StringGrid1.SetRow(datensaetze);
  const std::string name = rettungsname(vorgefunden);
  vorgefunden.clear();
  setmandant(ausgewaehlterplatz(), 1, name, "", "");
  MessageDlg(std::string(kGefunden) + "  \"" + name + "\" wurde eingerichtet.", mtInformation, mbOK);
}

// --- the Start action

void TD_O1::abfrage() {
  holeglobal();
  fuellegrid();
  checkcontrols();
}

void TD_O1::setze_mandant_ini(int r) const {
  TIniFile ini(session::ordner().ini().string());
  ini.WriteInteger(compname + kAktuellSection, kMandantKey, r);
}

void TD_O1::warten(bool zeigen) const {
  Screen->SetCursor(zeigen ? crHourGlass : crDefault);
  if (D_Z4 == nullptr) return;
  if (!zeigen) {
    D_Z4->Hide();
    return;
  }
  D_Z4->Show();
  D_Z4->repaint();
}

bool TD_O1::gehalten(int r) const {
  const TMandant& slot = mandanten[static_cast<size_t>(r)];
  return slot.status == 3 && slot.user == benutzerkennung();
}

bool TD_O1::arbeitspaar_vorhanden() const {
  return datei_da(fs::path(tempvz) / pr::kCompanyDb) || datei_da(fs::path(tempvz) / pr::kUserDb);
}

void TD_O1::starten() {
  const int r = ausgewaehlterplatz();
  abfrage();
  if (r < 1 || r > datensaetze || server_status == server_keine_antwort || server_status == server_beenden) return;
  int f = mandanten[static_cast<size_t>(r)].status;
  const std::string caption = upstr(Button2.text().toUtf8().toStdString());
  const bool einrichten = caption.find("EINR") != std::string::npos;
  const int code = !einrichten && caption.find("START") == std::string::npos &&
                           caption.find("ANSEHEN") != std::string::npos
                       ? kAnsehen
                       : kSpeichern;
  // A slot another user holds is never fetched for saving.
  const TMandant& vorher = mandanten[static_cast<size_t>(r)];
  if (code == kSpeichern && (f == 2 || f == 3) && vorher.user != benutzerkennung()) {
    MessageDlg(bereits_bearbeitet(vorher.user), mtInformation, mbOK);
    return;
  }

  if (einrichten) {
    if (mandanten[static_cast<size_t>(r)].bezeichnung != kUnbenutzt) serverdateienloeschen(r);
    setmandant(r, 0, kUnbenutzt, "", "");
    auto dialog = CreateForm<TD_O4>();
    D_O4 = dialog.get();
    dialog->SetLeft(Left() + kDialogRechts);
    dialog->SetTop(Top() + kDialogUnten);
    dialog->StaticText1.setText(QString::fromUtf8(("[server]\\" + firma(r)).c_str()));
    const bool ok = dialog->ShowModal() == mrOk;
    const std::string bez = dialog->Edit2.text().toUtf8().toStdString();
    const std::string pw = dialog->Edit3.text().toUtf8().toStdString();
    D_O4 = nullptr;
    dialog.reset();
    if (!ok) {
      setmandant(r, 0, kUnbenutzt, "", "");
      return;
    }
    setmandant(r, 1, bez, pw, "");
    f = 1;
  } else if (!checkpw()) {
    Screen->SetCursor(crDefault);
    return;
  }

  aktvz = firma(r);
  aktmandant = r;
  Hide();
  if (f != 2) {
    changestatus(3);
    // Without a reply (or with the server ending) the change has closed the
    // window; the slot's user is unknown and nothing was changed.
    if (server_status == server_keine_antwort || server_status == server_beenden) {
      if (server_status == server_keine_antwort) MessageDlg(kKeineAntwort, mtError, mbOK);
      return;
    }
    if (!gehalten(r)) {
      MessageDlg(bereits_bearbeitet(mandanten[static_cast<size_t>(r)].user), mtInformation, mbOK);
      Show();
      return;
    }
  }
  setze_mandant_ini(r);

  int e = kAnsehen;
  sitzung_gelaufen_ = false;
  try {
    warten(true);
    holedatenvz(kVorlage, tempvz);
    konvertiert = false;
    const fs::path kopie = fs::path(tempvz) / std::to_string(r);
    notsicherung_.clear();
    bool aus_kopie = false;
    if (datei_da(kopie / pr::kCompanyDb)) {
      notsicherung_ = kopie.string();
      aus_kopie = MessageDlg(kNotsicherungFrage, mtConfirmation, mbYesNo) == mrYes;
    }
    if (aus_kopie) {
      for (const char* name : {pr::kCompanyDb, pr::kUserDb}) {
        if (!datei_da(kopie / name)) continue;
        if (!kopieredatei((kopie / name).string(), (fs::path(tempvz) / name).string()) ||
            dateisize((kopie / name).string()) != dateisize((fs::path(tempvz) / name).string()))
          throw std::runtime_error("the emergency copy could not be copied in");
      }
    } else {
      holedatenvz(aktvz, tempvz);
      if (konvertiert) bringedatenvz(tempvz, aktvz, false);
    }
    if (code != kAnsehen) changestatus(2);
    warten(false);
    e = aufruf(code);
  } catch (const std::exception&) {
    if (sitzung_gelaufen_) {
      abgebrochene_sitzung_sichern(f);
      return;
    }
    if (f != 2) changestatus(f);
    warten(false);
    loeschedateien(tempvz);
    notsicherung_.clear();
    setze_mandant_ini(0);
    MessageDlg(kNichtGeoeffnet, mtError, mbOK);
    Show();
    return;
  }
  if (serververloren()) {
    serververlust_sichern();
    return;
  }

  // A viewing session sends nothing back, whatever its window answered.
  const bool senden = e == 0 && code != kAnsehen;
  if (f != 2 && senden) changestatus(3);
  warten(true);
  if (senden) bringedatenvz(tempvz, aktvz, true);
  // A pair that reached neither the server nor the emergency copy stays
  // for the message at the program's end.
  if (!senden || !arbeitspaar_vorhanden()) loeschedateien(tempvz);
  if (senden) autobackup(r, f);
  warten(false);
  if (f != 2) changestatus(f);
  setze_mandant_ini(0);
  Show();
}

// --- the session

void TD_O1::oeffne_module() {
  laufende_module& m = *module_;
  m.c1 = std::make_unique<TC1Rules>();
  m.c1->C1Create(*port_);
  m.b1 = session::erzeuge_modul(session::kModulB1);
  m.a1datamodule = session::erzeuge_modul(session::kModulA1DataModule);
  m.pldatamodule = session::erzeuge_modul(session::kModulPLDataModule);
  m.email = session::erzeuge_modul(session::kModulEmail);
  m.a1 = session::erzeuge_modul(session::kModulA1);
  if (!m.a1) m.a1 = CreateForm<TSitzungsfenster>();
  m.fenster = dynamic_cast<session::sitzungsfenster*>(m.a1.get());
  if (m.fenster == nullptr) throw std::logic_error("the registered TA1 is no session window");
  m.sizes = session::erzeuge_modul(session::kModulSizes);
}

void TD_O1::schliesse_module() {
  if (!module_) return;
  laufende_module& m = *module_;
  m.fenster = nullptr;
  m.a1.reset();
  m.email.reset();
  m.sizes.reset();
  m.pldatamodule.reset();
  m.a1datamodule.reset();
  m.b1.reset();
  if (m.c1) {
    try {
      m.c1->C1Destroy();
    } catch (const std::exception&) {
      // TC1 told the user; the session ends all the same
    }
    m.c1.reset();
  }
  module_.reset();
}

int TD_O1::aufruf(int c) {
  aktuell = ausgewaehlterplatz();
  module_ = std::make_unique<laufende_module>();
  try {
    oeffne_module();
  } catch (...) {
    schliesse_module();
    aktuell = 0;
    throw;
  }
  // The emergency copy goes once the session runs on the files it chose.
  if (!notsicherung_.empty()) {
    loeschedateien(notsicherung_);
    notsicherung_.clear();
  }
  TForm& fenster = module_->fenster->fenster();
  module_->fenster->setcondition(c);
  if (Sizes != nullptr) Sizes->sset(fenster);
  fenster.SetCaption("ZR45 (" + mandanten[static_cast<size_t>(aktuell)].bezeichnung + ")");
  sitzung_gelaufen_ = true;
  int e = 0;
  try {
    fenster.ShowModal();
    // A lost server stored the geometry before it ended the loop.
    if (Sizes != nullptr && !serververloren()) Sizes->sstore(fenster);
    e = module_->fenster->condition();
  } catch (...) {
    // No window of the session may outlive it; the caller keeps its files.
    schliesse_module();
    aktuell = 0;
    throw;
  }
  schliesse_module();
  aktuell = 0;
  return e;
}

void TD_O1::abgebrochene_sitzung_sichern(int f) {
  sitzung_gelaufen_ = false;
  warten(true);
  bool gesendet = false;
  try {
    gesendet = bringedatenvz(tempvz, aktvz, true);
    if (gesendet && f != 2) changestatus(f);
  } catch (const std::exception&) {
    // What did not reach the server stays below.
  }
  warten(false);
  if (gesendet) {
    setze_mandant_ini(0);
    MessageDlg(kAbgebrochenGesichert, mtError, mbOK);
  } else if (arbeitspaar_vorhanden()) {
    // The next start finds the files and salvages them into a new slot.
    MessageDlg(nicht_gerettet(tempvz), mtError, mbOK);
  }
  Show();
}
