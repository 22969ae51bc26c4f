#pragma once
// The company-selection window, the program's main window: it finds the
// company data server when it is created, lists the company slots, polls
// the server every second and offers the actions on the selected slot.
// The company session itself (the Start action and its teardown) is lent
// to the window through `sitzung`.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "app/data/SessionPort.h"
#include "app/data/ZipComponent.h"
#include "app/session/D_O1_Grid.h"
#include "app/session/D_O1_Server.h"
#include "platform/os/Mounts.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TCustomIniFile;

// What the company session lends the selection window. The session half
// fills it in when the program starts; a member left empty does nothing.
struct TD_O1Sitzung {
  // The Start action on the selected slot, by Button2's caption (Button2,
  // the "Starten" entry, a double click on the grid).
  std::function<void()> starten;
  // The server was lost while a session runs (the poll, after its
  // message): store the main window's geometry and end its modal loop.
  // The session releases its modules in their release order once that loop
  // has returned, and then calls TD_O1::serververlust_sichern().
  std::function<void()> abbrechen;
  // The selection window closes while a session runs: the main window's
  // end code becomes 0 unless it is 2, and the main window closes.
  std::function<void()> schliessen;
};

class TD_O1 : public TForm, public TD_O1Server {
  Q_OBJECT

 public:
  // ports: the port parameters of the command line (Http, Ftp1 … Ftp4).
  explicit TD_O1(std::vector<std::string> ports = {});

  // True when the folder holds no "*.vdr" file (any case; folders are not
  // counted); a missing folder holds none.
  static bool vzleer(const std::string& folder);

  // The working folder with the company's two database files.
  std::string tempvz;
  std::string aktvz;
  int aktmandant = 0;
  int aktuell = 0;
  std::string vorgefunden;
  bool copydrag = false;

  TD_O1Sitzung sitzung;

  // Row 0 is the header row; row r lists slot r.
  TD_O1Grid StringGrid1;
  TPanel Panel4;
  QLabel Label2;  // "Auswahl durch Nummerneingabe"
  QLineEdit Edit2;
  QLabel Label1;  // "Server"
  QLineEdit Edit1;
  QLabel Label3;  // "Arbeitsverz."
  QLineEdit Edit3;
  TPanel Panel1;
  // Speed buttons are checkable: checked is "down".
  QPushButton SpeedButton1;
  QPushButton SpeedButton2;
  QPushButton SpeedButton3;
  QPushButton Button2;  // "Start"
  QPushButton Button1;  // "Schließen"
  TTimer Timer1;

  // Main menu.
  QMenuBar MainMenu1;
  QMenu Betriebe1;
  QAction* WeitererMandantenplatz1;
  QAction* kopieren1;
  QAction* verschieben1;
  QAction* Statuszurcksetzen1;
  QAction* ndern1;
  QMenu Backup1;
  QAction* Sichern1;
  QMenu Zurckspeichern1;
  QAction* LokaleSicherung1;
  QAction* vomServer1;
  QAction* CDAbbild1;
  QAction* CDBrennen1;
  QAction* Info1;

  // Popup menu of the grid.
  QMenu PopupMenu1;
  QAction* Statuszurcksetzen2;
  QAction* N5;
  QAction* Kopieren2;
  QAction* Verschieben2;
  QAction* N3;
  QAction* Starten1;
  QAction* N4;
  QAction* Sperren1;
  QAction* Lschen1;
  QAction* N6;
  QAction* ndern2;

  void Timer1Timer();
  // Buttons and menus for the selected slot.
  void checkcontrols() override;
  // True when the selected slot has no password or it was typed right in
  // the password dialog.
  bool checkpw();

  // True once the poll found the server lost during a session: the Start
  // action then ends after the session without upload or status change.
  bool serververloren() const { return serververloren_; }
  // After the lost session's modules are released: the working pair is
  // copied into tempvz/<slot>, checked by size, the files of the working
  // folder are deleted only then, and the window closes (the program
  // ends). A failed copy deletes nothing and says where the files are.
  void serververlust_sichern();

  // Slot actions, as the buttons and menus run them.
  void Button1Click();
  void Button2Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void Statuszurcksetzen1Click();
  void WeitererMandantenplatz1Click();
  void kopieren1Click();
  void verschieben1Click();
  void ndern1Click();
  void Info1Click();

  // --- backups and archives (Sicherung.cpp)
  // "ZR" + five-digit slot + "_" + date and time + "(" + cleaned name + ")"
  // + ".zip"; a name of 34 characters or more is cut to 30 and "...".
  static std::string sicherungsname(int slot, const std::string& name, TDateTime zeit);
  // Each of : ? \ / | < > * and the double quote becomes a blank.
  static std::string bereinige(std::string name);
  // The mount table the optical-drive check of a backup target reads.
  std::string mounttabelle = os::kMountTable;
  void Sichern1Click();
  void Zurckspeichern1Click();
  void vomServer1Click();
  void ServerCDBackup1Click();
  void CDAbbildmitServerSicherungenaufMediumbrennen1Click();
  // A booking list k of the selected slot onto the server.
  using TD_O1Server::bringebuchungen;
  bool bringebuchungen(int k, const std::vector<std::string>& L);
  // The run-time check and the two installers have no counterpart on
  // Linux, where run-time libraries come as packages: the handlers stay
  // and do nothing.
  void FormAfterShow() {}
  void instVCR80() {}
  void instIMAPI2() {}

  // Paints the menu bar's background in the colour.
  static void SetMainMenuBGColor(QMenuBar& menu, TColor colour);

  // One cell of the grid, as the grid asks for it.
  void StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect);

  // --- the company session (Sitzung.cpp)
  // Opens one session with start code c (0 save, 2 view, 4 restored) and
  // answers its end code.
  int aufruf(int c);
  // The working folder, made when needed.
  std::string gettempvz();
  // Deletes every file directly in the folder; subfolders and hidden files
  // stay.
  static void loeschedateien(const std::string& folder);
  // The zip component of the exports.
  data::zip_component Zipper1;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& can_close) override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
  int ausgewaehlterplatz() const override;
  void fuellegrid() override;
  void schliessen() override;

 private:
  void portslesen(TCustomIniFile& ini);
  void portsschreiben(TCustomIniFile& ini) const;
  bool serversuche();
  bool servereingabe();
  void arbeitsverzeichnis();
  std::string serversektion() const;
  // The session (Sitzung.cpp).
  struct laufende_module;
  class sitzungsport;
  // The Start action behind Button2Click.
  void starten();
  void abfrage();
  bool gehalten(int r) const;
  void setze_mandant_ini(int r) const;
  void warten(bool zeigen) const;
  void oeffne_module();
  void schliesse_module();
  bool arbeitspaar_vorhanden() const;
  // After a session that failed once its window was open: its files go to
  // the server (or the emergency copy), else they stay, with the slot in
  // ZR45.INI, for the salvage of the next start; never deleted unsaved.
  void abgebrochene_sitzung_sichern(int f);
  bool rettung();
  void sitzung_anmelden();

  void baue_menues();
  void verbinde_aktionen();
  // The status of the selected slot; -1 when no slot is selected.
  int platzstatus() const;
  void kopierenoderverschieben(bool verschieben);
  void Edit2Change();
  void StringGrid1MouseDown(QMouseEvent& event);
  void StringGrid1MouseMove(QMouseEvent& event);
  void StringGrid1MouseUp(QMouseEvent& event);
  bool ablage_erlaubt(int row) const;
  // Backups (Sicherung.cpp): the restored session on the working folder,
  // after auspacken filled it.
  void zurueckspeichern(int r, const std::function<void()>& auspacken);
  void abbruch_wiederherstellung(const std::string& meldung);
  std::string abbild_holen(int r);

  std::vector<std::string> port_parameter_;
  std::unique_ptr<laufende_module> module_;
  std::unique_ptr<sitzungsport> port_;
  // The emergency copy to delete once the session opened on its files.
  std::string notsicherung_;
  // The session window was shown: the working files hold the user's work.
  bool sitzung_gelaufen_ = false;
  bool serververloren_ = false;
  // The slot whose session was running when the server was lost.
  int verlorener_platz_ = 0;
  // The "Bearbeitungsstatus zurücksetzen" item stays hidden once server
  // configuration mode was seen.
  bool konfiguration_gesehen_ = false;
  // A press that may become a drag: where it was and which kind.
  struct Ziehen {
    bool gedrueckt = false;
    bool laeuft = false;
    QPoint start;
  } ziehen_;

 public:
  ~TD_O1() override;
};

// The application's main window; null before it is created.
extern TD_O1* D_O1;
