#pragma once
// The company-selection window, the program's main window: it finds the
// company data server when it is created, lists the company slots and
// polls the server every second.

#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/data/SessionPort.h"
#include "app/session/D_O1_Server.h"
#include "app/session/Zipper.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TCustomIniFile;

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

  // Row 0 is the header row; row r lists slot r.
  QTableWidget StringGrid1;
  TPanel Panel4;
  QLabel Label2;  // "Auswahl durch Nummerneingabe"
  QLineEdit Edit2;
  QLabel Label1;  // "Server"
  QLineEdit Edit1;
  QLabel Label3;  // "Arbeitsverz."
  QLineEdit Edit3;
  TPanel Panel1;
  QPushButton SpeedButton1;
  QPushButton SpeedButton2;
  QPushButton SpeedButton3;
  QPushButton Button2;  // "Start"
  QPushButton Button1;  // "Schließen"
  TTimer Timer1;

  void Timer1Timer();

  // --- the company session (Sitzung.cpp)
  // The Start action on the selected slot: set up, start or view.
  void Button2Click();
  // Opens one session with start code c (0 save, 2 view, 4 restored) and
  // answers its end code.
  int aufruf(int c);
  // The working folder, made when needed.
  std::string gettempvz();
  // Deletes every file directly in the folder; subfolders and hidden files
  // stay.
  static void loeschedateien(const std::string& folder);
  // The poll found the server gone while a session runs: the session's
  // window ends, and after it the files are kept in the emergency copy and
  // the program ends.
  void serververloren();
  // The zip component of the exports.
  TZipper Zipper1;

 protected:
  void FormCreate() override;
  void FormShow() override;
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
  void abfrage();
  bool kennwortpruefung(int r);
  bool gehalten(int r) const;
  void setze_mandant_ini(int r) const;
  int lies_mandant_ini() const;
  void warten(bool zeigen) const;
  void oeffne_module();
  void schliesse_module();
  bool arbeitspaar_vorhanden() const;
  void nach_serververlust();
  bool rettung();
  void sitzung_anmelden();
  void rettung_abschliessen();

  std::vector<std::string> port_parameter_;
  std::unique_ptr<laufende_module> module_;
  std::unique_ptr<sitzungsport> port_;
  // The emergency copy to delete once the session opened on its files.
  std::string notsicherung_;
  bool verloren_ = false;

 public:
  ~TD_O1() override;
};

// The application's main window; null before it is created.
extern TD_O1* D_O1;
