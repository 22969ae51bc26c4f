#pragma once
// The company-selection window, the program's main window: it finds the
// company data server when it is created, lists the company slots and
// polls the server every second.

#include <string>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/session/D_O1_Server.h"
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

 protected:
  void FormCreate() override;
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

  std::vector<std::string> port_parameter_;
};

// The application's main window; null before it is created.
extern TD_O1* D_O1;
