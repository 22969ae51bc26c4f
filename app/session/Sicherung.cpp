// Backups and archives of the selection window: the local backup into a
// folder of the user's choice, the restore from a local archive or from
// the server's backups, the request and the download of a disc image, and
// the upload of booking lists.

#include <filesystem>
#include <system_error>

#include "app/data/D1_.h"
#include "app/data/Sizes_.h"
#include "app/session/Burner_.h"
#include "app/session/D_O1_.h"
#include "app/session/D_O3_.h"
#include "app/session/D_O7_.h"
#include "app/session/D_Z4_.h"
#include "app/session/ServerProtocol.h"
#include "platform/archive/ZipArchive.h"
#include "platform/os/Mounts.h"
#include "platform/ui/Dialogs.h"

namespace fs = std::filesystem;
namespace pr = session::protocol;

namespace {

constexpr int kWiederhergestellt = 4;
// A name of 33 characters stays whole; one of 34 is cut to 30 and gets three dots, which makes 33
// again.
constexpr int kNameGanz = 33;
constexpr size_t kNameGekuerzt = 30;
constexpr char kZeichenErsetzt[] = ":?\\/|<>*\"";
constexpr char kVorlage[] = "ZR99999";
// Where the backup-folder dialog opens, from the selection window's corner.
constexpr int kDialogRechts = 100;
constexpr int kDialogUnten = 75;
constexpr const char* kNichtZurueckgespeichert =
    "Die Sicherung konnte nicht zurückgespeichert werden. Der Bearbeitungsstatus wurde zurückgesetzt.";
constexpr const char* kNichtGesichert =
    "Der Betrieb konnte nicht gesichert werden. Der Bearbeitungsstatus wurde zurückgesetzt.";
constexpr const char* kServerNichtErreicht = "Die Sicherungen des Servers konnten nicht gelesen werden.";
constexpr const char* kNichtGeladen = "Die Sicherung konnte nicht vom Server geladen werden.";

std::string zwei(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string firma(int nr) { return std::string(pr::kCompanyPrefix) + fuehrendenullen(nr); }

std::string nicht_erzeugt(const std::string& was) { return was + " konnte nicht erzeugt werden!"; }

// A copy counts once it is there with the source's size.
bool kopiert(const fs::path& quelle, const fs::path& ziel) {
  std::error_code error;
  fs::copy_file(quelle, ziel, fs::copy_options::overwrite_existing, error);
  if (error) return false;
  const auto a = fs::file_size(quelle, error);
  if (error) return false;
  const auto b = fs::file_size(ziel, error);
  return !error && a == b;
}

}  // namespace

// The replaced characters are all ASCII, so the bytes of a UTF-8 umlaut never match. A slash has
// to go because it would split the file name into folders.
std::string TD_O1::bereinige(std::string name) {
  for (char& c : name)
    if (std::string_view(kZeichenErsetzt).find(c) != std::string_view::npos) c = ' ';
  return name;
}

// Slot 7 with the name "A/B" on 17 May 2023 at 14:05:33 gives "ZR00007_2023_05_17_14h05m33s(A
// B).zip". The padded fields make the names of one slot sort by time.
std::string TD_O1::sicherungsname(int slot, const std::string& name, TDateTime zeit) {
  Word jahr = 0, monat = 0, tag = 0, stunde = 0, minute = 0, sekunde = 0, ms = 0;
  DecodeDateTime(zeit, jahr, monat, tag, stunde, minute, sekunde, ms);
  // Characters, not bytes: an umlaut counts once.
  const std::u16string zeichen = QString::fromUtf8(name.c_str()).toStdU16String();
  // Cutting the UTF-16 form keeps the cut from falling between the two UTF-8 bytes of an umlaut.
  const std::string kurz =
      zeichen.size() <= kNameGanz
          ? name
          : QString::fromStdU16String(zeichen.substr(0, kNameGekuerzt)).toUtf8().toStdString() + "...";
  return firma(slot) + "_" + std::to_string(jahr) + "_" + zwei(monat) + "_" + zwei(tag) + "_" + zwei(stunde) +
         "h" + zwei(minute) + "m" + zwei(sekunde) + "s(" + bereinige(kurz) + ").zip";
}

// --- local backup

void TD_O1::Sichern1Click() {
  if (!Sichern1->isEnabled()) return;
  const int r = ausgewaehlterplatz();
  if (r < 1 || r > datensaetze) return;
  // Status 3 marks the slot as held while its files are in use here. Every way out from here on
  // has to pass changestatus(1), or the slot stays held.
  changestatus(3);
  if (!checkpw()) {
    changestatus(1);
    return;
  }
  const fs::path sicherung = fs::path(tempvz) / pr::kBackupFolder;
  std::error_code error;
  fs::create_directories(sicherung, error);
  if (!fs::is_directory(sicherung)) {
    MessageDlg(nicht_erzeugt(sicherung.string()), mtError, mbOK);
    changestatus(1);
    return;
  }
  try {
    warten(true);
    aktvz = firma(r);
    holedatenvz(aktvz, tempvz);
    // The old tables left the server with the fetch: the converted
    // database goes back, as a Start sends it.
    if (konvertiert) bringedatenvz(tempvz, aktvz, false);
    warten(false);
  } catch (const std::exception&) {
    // The slot is released before the message opens, so it is not held while the message waits for
    // a click.
    warten(false);
    loeschedateien(tempvz);
    changestatus(1);
    MessageDlg(kNichtGesichert, mtError, mbOK);
    return;
  }

  std::string ziel;
  {
    auto dialog = CreateForm<TD_O3>(r);
    // The global points at the dialog while it lives and is cleared before the block destroys the
    // form.
    D_O3 = dialog.get();
    dialog->SetCaption("Sicherungsverzeichnis");
    dialog->SetLeft(Left() + kDialogRechts);
    dialog->SetTop(Top() + kDialogUnten);
    dialog->Edit1.setText(QString::fromUtf8(sicherung.string().c_str()));
    dialog->Edit2.clear();
    if (dialog->ShowModal() == mrOk) ziel = dialog->ziel();
    D_O3 = nullptr;
  }
  if (ziel.empty()) {
    loeschedateien(tempvz);
    changestatus(1);
    return;
  }

  const std::string name = sicherungsname(r, mandanten[static_cast<size_t>(r)].bezeichnung, Now());
  const fs::path archiv = sicherung / name;
  try {
    // The archive takes the company database alone, without the user database. close() stands
    // inside the try so that an error in finishing the archive is handled like one in writing it.
    archive::zip_writer zip(archiv);
    zip.add_file(fs::path(tempvz) / pr::kCompanyDb, pr::kCompanyDb);
    zip.close();
  } catch (const std::exception&) {
    loeschedateien(tempvz);
    changestatus(1);
    MessageDlg(nicht_erzeugt(archiv.string()), mtError, mbOK);
    return;
  }
  // loeschedateien skips subfolders, so the finished archive in the backup folder survives. The
  // slot can be released now because the remaining steps need nothing but that archive.
  loeschedateien(tempvz);
  changestatus(1);

  const std::string laufwerk = os::optical_mount(ziel, mounttabelle);
  if (!laufwerk.empty()) {
    MessageDlg(laufwerk + " ist ein CD/DVD-Laufwerk!", mtInformation, mbOK);
    fs::remove(archiv, error);
    return;
  }
  const fs::path kopie = fs::path(ziel) / name;
  if (!kopiert(archiv, kopie)) {
    fs::remove(kopie, error);
    // The archive stays in the backup folder: it is the only whole copy.
    MessageDlg(nicht_erzeugt(kopie.string()), mtError, mbOK);
    return;
  }
  fs::remove(archiv, error);
}

// --- restore

void TD_O1::abbruch_wiederherstellung(const std::string& meldung) {
  // Undoes what zurueckspeichern may have done before the session ran, whichever step failed. The
  // working files and the company number in the INI file go together, since rettung() uses both at
  // the next start.
  changestatus(1);
  warten(false);
  loeschedateien(tempvz);
  aktuell = 0;
  setze_mandant_ini(0);
  Show();
  MessageDlg(meldung, mtError, mbOK);
}

// Callers check the password and set status 3 first. auspacken is their step that puts the
// backup's files into tempvz; it runs inside the try, so an archive that fails to unpack ends in
// abbruch_wiederherstellung.
void TD_O1::zurueckspeichern(int r, const std::function<void()>& auspacken) {
  int e = 2;
  sitzung_gelaufen_ = false;
  try {
    warten(true);
    // The template comes before the backup: an archive made by Sichern1Click holds just the
    // company database, so other working files have to come from the template.
    holedatenvz(kVorlage, tempvz);
    auspacken();
    aktvz = firma(r);
    konvertiere(tempvz);
    changestatus(2);
    // Written before the session opens: if the program is killed, rettung() finds the files at the
    // next start and reads from this key which company they belong to.
    setze_mandant_ini(r);
    Hide();
    warten(false);
    e = aufruf(kWiederhergestellt);
  } catch (const std::exception&) {
    // aufruf sets this flag just before it shows the session window. With the flag set, the files
    // may hold the user's work and are sent to the server; without it they are just the unpacked
    // backup and can be deleted.
    if (sitzung_gelaufen_) {
      abgebrochene_sitzung_sichern(1);
      return;
    }
    abbruch_wiederherstellung(kNichtZurueckgespeichert);
    return;
  }
  // The session ended with the server gone: its end code still reads as
  // started from a backup, and only the copy into Arbeit/<slot> keeps the
  // pair.
  if (serververloren()) {
    serververlust_sichern();
    return;
  }
  changestatus(3);
  Show();
  Screen->SetCursor(crHourGlass);
  // An answer of 0 sends the restored data to the server. With another answer, such as the 4 the
  // window was opened with, the working files are dropped and the company's data on the server is
  // not replaced.
  if (e == 0) {
    bringedatenvz(tempvz, aktvz, true);
    // A pair that reached neither the server nor the emergency copy stays.
    if (!fs::exists(fs::path(tempvz) / pr::kCompanyDb)) loeschedateien(tempvz);
  } else {
    loeschedateien(tempvz);
  }
  warten(false);
  setze_mandant_ini(0);
  changestatus(1);
}

void TD_O1::Zurckspeichern1Click() {
  if (!Zurckspeichern1.menuAction()->isEnabled()) return;
  const int r = ausgewaehlterplatz();
  if (r < 1 || r > datensaetze) return;
  changestatus(3);
  if (!checkpw()) {
    changestatus(1);
    return;
  }
  TOpenDialog dialog;
  dialog.Title = "Datei auswählen";
  dialog.DefaultExt = "ZIP";
  dialog.Options = ofFileMustExist;
  // No folder of its own: the dialog starts in the data folder, where a
  // person finds the program's files, not at the file system's root.
  const std::string platz = fuehrendenullen(r);
  // The filter is a list of label and pattern pairs; for slot 7 the first pattern is
  // "ZR00007*.ZIP". The wider patterns also let a backup of another slot be chosen, and it then
  // goes into slot r, whatever its name says.
  dialog.Filter = "Sicherungen Mandant " + std::to_string(r) + "|ZR" + platz + "*.ZIP" +
                  "|ZR45 Sicherungen|ZR*.ZIP" + "|ZIP Dateien|*.ZIP";
  if (!dialog.Execute()) {
    changestatus(1);
    return;
  }
  const fs::path datei = dialog.FileName;
  zurueckspeichern(r, [&] { archive::extract_all(datei, tempvz); });
}

void TD_O1::vomServer1Click() {
  const int r = ausgewaehlterplatz();
  // No status is set until the archive has been downloaded, so the early returns have nothing to
  // reset.
  if (r < 1 || r > datensaetze || !checkpw()) return;
  const std::string ordner = "/" + fuehrendenullen(r);
  std::string wahl;
  {
    auto dialog = CreateForm<TD_O7>();
    std::vector<std::string> namen;
    try {
      namen = serverliste(ftpPort2, ordner, "");
    } catch (const std::exception&) {
      MessageDlg(kServerNichtErreicht, mtError, mbOK);
      return;
    }
    if (namen.empty()) return;
    dialog->Hinzufuegen(namen);
    dialog->ListBox1.setCurrentRow(dialog->ListBox1.count() - 1);
    if (dialog->ShowModal() != mrOk) return;
    wahl = dialog->Auswahl();
  }
  if (wahl.empty()) return;
  fs::path archiv;
  try {
    archiv = holeserverdatei(ftpPort2, ordner, wahl, (fs::path(tempvz) / pr::kBackupFolder).string());
  } catch (const std::exception&) {
    Screen->SetCursor(crDefault);
    MessageDlg(kNichtGeladen, mtInformation, mbOK);
    return;
  }
  changestatus(3);
  zurueckspeichern(r, [&] {
    Screen->SetCursor(crHourGlass);
    // The destructor deletes the downloaded archive when the lambda ends, whether extract_all
    // returns or throws. It takes an error_code because a destructor must not throw during
    // unwinding.
    struct Weg {
      fs::path datei;
      ~Weg() {
        std::error_code ignored;
        fs::remove(datei, ignored);
      }
    } const weg{archiv};
    archive::extract_all(archiv, tempvz);
  });
}

// --- disc images

void TD_O1::ServerCDBackup1Click() {
  const int r = ausgewaehlterplatz();
  if (r < 1 || r > datensaetze) return;
  changestatus(3);
  if (!checkpw()) {
    changestatus(1);
    return;
  }
  cdbackup(r);
  changestatus(1);
  checkcontrols();
}

// Returns the local path of the image. An empty string stands for a server not reached, no images,
// a cancelled choice or a failed download alike.
std::string TD_O1::abbild_holen(int r) {
  // Slot 7 gives "ZRArchiv00007_"; the closing underscore keeps a longer slot number with the same
  // first digits from matching.
  const std::string praefix = std::string(pr::kImagePrefix) + fuehrendenullen(r) + "_";
  auto dialog = CreateForm<TD_O7>();
  dialog->SetColor(farbe);
  std::vector<std::string> namen;
  bool erreicht = false;
  // Eleven attempts have ten pauses of one second between them, and none after the last. An empty
  // list counts as an answer and ends the loop.
  for (int versuch = 1; versuch <= pr::kImageConnectAttempts && !erreicht; ++versuch) {
    try {
      namen = serverliste(ftpPort4, "/", praefix);
      erreicht = true;
    } catch (const std::exception&) {
      if (versuch < pr::kImageConnectAttempts) wait(pr::kImageConnectPauseMs);
    }
  }
  if (!erreicht || namen.empty()) return {};
  dialog->Hinzufuegen(namen);
  dialog->ListBox1.setCurrentRow(dialog->ListBox1.count() - 1);
  if (dialog->ShowModal() != mrOk || dialog->Auswahl().empty()) return {};
  const std::string wahl = dialog->Auswahl();
  const std::string ziel = (fs::path(tempvz) / pr::kImageFolder).string();
  warten(true);
  for (int versuch = 1; versuch <= pr::kImageDownloadAttempts; ++versuch) {
    try {
      const fs::path abbild = holeserverdatei(ftpPort4, "/", wahl, ziel);
      warten(false);
      return abbild.string();
    } catch (const std::exception&) {
      // each attempt connects anew
    }
  }
  warten(false);
  return {};
}

void TD_O1::CDAbbildmitServerSicherungenaufMediumbrennen1Click() {
  const int r = ausgewaehlterplatz();
  if (r < 1 || r > datensaetze || !checkpw()) return;
  const std::string abbild = abbild_holen(r);
  if (abbild.empty()) return;
  auto brenner = CreateForm<TBurner>();
  brenner->farbe = farbe;
  brenner->saveisovisible = false;
  brenner->bSaveISO.hide();
  brenner->RadioButton1.setEnabled(false);
  brenner->RadioButton2.setEnabled(false);
  brenner->Button1.setEnabled(false);
  // Disabling the buttons stops the user from changing the choice, but setChecked still works from
  // code, so the burner is fixed to the image just fetched.
  brenner->RadioButton2.setChecked(true);
  brenner->StaticText2.setText(QString::fromUtf8(abbild.c_str()));
  brenner->isofilename = abbild;
  brenner->isofolder = fs::path(abbild).parent_path().string();
  if (fs::is_directory(brenner->isofolder))
    brenner->ShowModal();
  else
    MessageDlg("Es sind keine CD Abbilder gespeichert", mtInformation, mbOK);
}

// --- booking lists

bool TD_O1::bringebuchungen(int k, const std::vector<std::string>& L) {
  // The slot is read at the moment of the call, so the lists go to the company selected then.
  return bringebuchungen(k, L, ausgewaehlterplatz());
}
