/*
 * Runs the program from the workstation checks to the exit code. programmlauf checks, takes the
 * named mutex, builds the four long-lived windows, publishes them in the global pointers, runs the
 * message loop and then looks into the working folder. A failed check only requests the end, so
 * the windows are still built but the selection window is not shown.
 */
#include "app/session/Start.h"

#include <memory>

#include "app/session/D_O1_.h"
#include "app/session/D_Z4_.h"
#include "app/session/Splash_.h"
#include "app/session/Timermessage_.h"
#include "app/session/Versions_.h"
#include "app/session/tcpiptest_.h"
#include "app/session/warnung_.h"
#include "platform/os/NamedMutex.h"
#include "platform/print/PrinterList.h"
#include "platform/ui/Dialogs.h"

namespace session {
namespace {

constexpr const char* kKeinDrucker =
    "Richten Sie bitte einen beliebigen Drucker ein. "
    "(Start-(Einstellungen)-(Systemsteuerung)-Drucker und Faxgeräte).";
constexpr const char* kKeinTcpip =
    "Richten Sie bitte das TCP/IP Protokoll ein. "
    "(Start-(Einstellungen)-(Systemsteuerung)-Netzwerk).";
constexpr const char* kDatenGefunden =
    "Im Arbeitsverzeichnis wurden Daten gefunden. Bitte starten Sie das Programm erneut.";

// The four windows that live as long as the process.
struct Startfenster {
  std::unique_ptr<TD_O1> auswahl;
  std::unique_ptr<TD_Z4> warten;
  std::unique_ptr<TTimermessage> meldung;
  std::unique_ptr<Twarnung> warnfenster;

  // This body runs before the members are destroyed, so the globals are already null when the
  // windows go.
  ~Startfenster() {
    warnung = nullptr;
    Timermessage = nullptr;
    D_Z4 = nullptr;
    D_O1 = nullptr;
    Application->SetMainForm(nullptr);
  }
};

void startfenster_erzeugen(Startfenster& fenster, const std::vector<std::string>& ports) {
  auto splash = CreateForm<TSplash>();
  splash->Show();
  // No message loop runs yet, so the splash must be painted by hand before the slow creation
  // starts.
  splash->repaint();
  Application->ProcessMessages();

  fenster.auswahl = CreateForm<TD_O1>(ports);
  D_O1 = fenster.auswahl.get();
  Application->SetMainForm(D_O1);
  fenster.warten = CreateForm<TD_Z4>(getversioninfo());
  D_Z4 = fenster.warten.get();
  fenster.meldung = CreateForm<TTimermessage>();
  Timermessage = fenster.meldung.get();
  fenster.warnfenster = CreateForm<Twarnung>();
  warnung = fenster.warnfenster.get();
  splash->Close();
}

}  // namespace

Arbeitsplatz Arbeitsplatz::dieser() { return {&print::printer_names, &isTCPIP}; }

void startpruefungen(const Arbeitsplatz& platz) {
  if (platz.drucker().empty()) {
    MessageDlg(kKeinDrucker, mtInformation, mbOK);
    Application->Terminate();
  }
  // Not an else: with both missing, both messages appear.
  if (!platz.tcpip()) {
    MessageDlg(kKeinTcpip, mtInformation, mbOK);
    Application->Terminate();
  }
}

int programmlauf(const Arbeitsplatz& platz, const std::vector<std::string>& ports) {
  startpruefungen(platz);
  const os::NamedMutex instanz(instanz_name);
  // The mutex is held until this function returns; a second start meanwhile ends here, before any
  // window is built.
  if (instanz.already_exists()) return 0;
  Application->SetTitle("ZR45");

  Startfenster fenster;
  startfenster_erzeugen(fenster, ports);
  if (!Application->Terminated()) D_O1->Show();
  Application->Run();

  try {
    // fenster still owns D_O1 here, so tempvz can be read after the loop.
    if (!TD_O1::vzleer(D_O1->tempvz)) MessageDlg(kDatenGefunden, mtInformation, mbOK);
  } catch (...) {
    // The end of the program goes on whatever this check meets.
  }
  return 0;
}

}  // namespace session
