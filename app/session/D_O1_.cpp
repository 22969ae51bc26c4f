#include "app/session/D_O1_.h"

#include <QHeaderView>
#include <algorithm>
#include <array>
#include <cctype>

#include "app/data/Sizes_.h"
#include "app/session/Ordner.h"
#include "app/session/Sitzung.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Identity.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/Dialogs.h"

TD_O1* D_O1 = nullptr;

namespace {

constexpr const char* kPortKeys[] = {"Http", "Ftp1", "Ftp2", "Ftp3", "Ftp4"};
constexpr std::array<int, 5> kDefaultPorts = {8030, 8031, 8032, 8033, 8034};
constexpr int kColumnWidths[] = {64, 100, 333, 63, 223};
constexpr const char* kColumnTitles[] = {"Nummer", "Status", "Name (Bezeichnung)", "Passwort",
                                         "Aktueller Benutzer"};
constexpr int kRowHeight = 18;
constexpr int kPollMs = 1000;

constexpr const char* kEingabeTitel = "Kein Server für ZR45 gefunden";
constexpr const char* kEingabeText =
    "Geben Sie bitte \"[IP Adresse]:[Http-Port]\" des Computers an, auf dem ZR45 Server läuft";
constexpr const char* kKeinServer =
    "Anscheinend wurde der ZR45 Service nicht gestartet. Das Programm wird nun beendet. Starten "
    "Sie ZR45 Service bzw. den Rechner im Netzwerk, auf dem der ZR45 Service läuft.";

// A port is a 16-bit number; the upper half of the range is as good as
// the lower one (servers on free ports get numbers above 32767).
bool ist_port(int port) { return port >= 1 && port <= 65535; }

// A typed server name becomes part of a URL: only the characters of host
// names and IPv4 addresses are accepted, so that nothing typed can change
// the request's path or target.
bool ist_hostname(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
  });
}

QString qs(const std::string& text) { return QString::fromUtf8(text.c_str()); }

}  // namespace

TD_O1::TD_O1(std::vector<std::string> ports)
    : StringGrid1(this), Panel4(this), Label2(&Panel4), Edit2(&Panel4), Label1(&Panel4),
      Edit1(&Panel4), Label3(&Panel4), Edit3(&Panel4), Panel1(this), SpeedButton1(&Panel1),
      SpeedButton2(&Panel1), SpeedButton3(&Panel1), Button2(&Panel1), Button1(&Panel1),
      port_parameter_(std::move(ports)) {
  SetName("D_O1");
  SetCaption("ZR45 Auswahl des Betriebs");
  SetClientSize(737, 488);
  SetKeyPreview(true);

  StringGrid1.setGeometry(0, 0, 737, 408);
  StringGrid1.setColumnCount(5);
  for (int column = 0; column < 5; ++column) StringGrid1.setColumnWidth(column, kColumnWidths[column]);
  StringGrid1.horizontalHeader()->hide();
  StringGrid1.verticalHeader()->hide();
  StringGrid1.verticalHeader()->setDefaultSectionSize(kRowHeight);
  StringGrid1.setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1.setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The column widths are made for the program face at 8 points.
  StringGrid1.setFont(QFont(ui::program_font, 8));

  Panel4.setGeometry(0, 408, 737, 40);
  Panel4.hide();
  Label2.setText("Auswahl durch Nummerneingabe");
  Label2.setGeometry(8, 11, 190, 18);
  Edit2.setGeometry(198, 8, 40, 24);
  Label1.setText("Server");
  Label1.setGeometry(248, 11, 40, 18);
  Edit1.setGeometry(290, 8, 150, 24);
  Edit1.setReadOnly(true);
  Label3.setText("Arbeitsverz.");
  Label3.setGeometry(450, 11, 70, 18);
  Edit3.setGeometry(522, 8, 207, 24);
  Edit3.setReadOnly(true);

  Panel1.setGeometry(0, 448, 737, 40);
  SpeedButton1.setText("Sperren");
  SpeedButton1.setGeometry(15, 8, 100, 25);
  SpeedButton2.setText("Freigeben");
  SpeedButton2.setGeometry(122, 8, 100, 25);
  SpeedButton2.hide();
  SpeedButton3.setText("Löschen");
  SpeedButton3.setGeometry(122, 8, 100, 25);
  Button2.setText("Start");
  Button2.setGeometry(540, 8, 90, 25);
  Button2.setDefault(true);
  QFont bold = Button2.font();
  bold.setBold(true);
  Button2.setFont(bold);
  QPalette green = Button2.palette();
  green.setColor(QPalette::ButtonText, ui::to_qcolor(clGreen));
  Button2.setPalette(green);
  Button1.setText("Schließen");
  Button1.setGeometry(638, 8, 90, 25);
  connect(&Button1, &QPushButton::clicked, this, [this] { Close(); });

  Timer1.SetEnabled(false);
  Timer1.SetInterval(kPollMs);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
}

void TD_O1::FormCreate() {
  CenterOnScreen();
  SetColor(farbe);
  ApplyProgramLook();
  compname = os::computer_name();
  username = os::user_name();
  programmvz = session::ordner().programm.string();
  sitzung_anmelden();
  Timer1.SetEnabled(false);

  TIniFile ini(session::ordner().ini().string());
  portslesen(ini);
  portsschreiben(ini);
  serverip = ini.ReadString(serversektion(), "IP", "");
  if (serverip.empty()) serverip = "localhost";
  zugang = session::read_server_access(ini, serversektion());

  if (!serversuche()) {
    MessageDlg(kKeinServer, mtError, mbOK);
    Application->Terminate();
    return;
  }
  holeports();
  ini.WriteString(serversektion(), "IP", serverip);
  portsschreiben(ini);

  Edit1.setText(qs(serverip));
  Panel4.show();
  Edit2.setFocus();
  Timer1.SetEnabled(true);
  Timer1Timer();
  arbeitsverzeichnis();
}

std::string TD_O1::serversektion() const { return compname + "ZR45Server"; }

void TD_O1::portslesen(TCustomIniFile& ini) {
  std::array<int, 5> ports{};
  for (size_t i = 0; i < ports.size(); ++i) ports[i] = ini.ReadInteger("Ports", kPortKeys[i], 0);
  for (size_t i = 0; i < ports.size() && i < port_parameter_.size(); ++i) {
    int value = 0;
    if (TryStrToInt(port_parameter_[i], value)) ports[i] = value;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (!ist_port(ports[i])) ports[i] = kDefaultPorts[i];
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (std::count(ports.begin(), ports.end(), ports[i]) > 1) {
      ports = kDefaultPorts;
      break;
    }
  }
  httpPort1 = ports[0];
  ftpPort1 = ports[1];
  ftpPort2 = ports[2];
  ftpPort3 = ports[3];
  ftpPort4 = ports[4];
}

void TD_O1::portsschreiben(TCustomIniFile& ini) const {
  const int ports[] = {httpPort1, ftpPort1, ftpPort2, ftpPort3, ftpPort4};
  for (size_t i = 0; i < 5; ++i) ini.WriteInteger("Ports", kPortKeys[i], ports[i]);
}

bool TD_O1::serversuche() {
  if (serverstatus(serverip, httpPort1)) return true;
  // The walk through the network neighbourhood has no counterpart here:
  // the user names the server when the stored one does not answer.
  return servereingabe();
}

bool TD_O1::servereingabe() {
  std::string typed = ":" + std::to_string(httpPort1);
  if (!InputQuery(kEingabeTitel, kEingabeText, typed)) return false;
  const size_t colon = typed.find(':');
  if (colon == std::string::npos) return false;
  const std::string host = typed.substr(0, colon);
  int port = 0;
  if (!ist_hostname(host) || !TryStrToInt(typed.substr(colon + 1, 5), port) || !ist_port(port)) {
    return false;
  }
  if (!serverstatus(host, port)) return false;
  serverip = host;
  httpPort1 = port;
  return true;
}

void TD_O1::Timer1Timer() {
  Timer1.SetEnabled(false);
  holeglobal();
  if (server_status == server_keine_antwort && aktuell != 0) {
    serververloren();
    return;
  }
  fuellegrid();
  checkcontrols();
  if (server_status == server_beenden) {
    Close();
    return;
  }
  Timer1.SetEnabled(true);
}

int TD_O1::ausgewaehlterplatz() const { return StringGrid1.currentRow(); }

void TD_O1::fuellegrid() {
  const int selected = StringGrid1.currentRow();
  StringGrid1.setRowCount(datensaetze + 1);
  const auto set = [this](int row, int column, const std::string& text) {
    QTableWidgetItem* item = StringGrid1.item(row, column);
    if (item == nullptr) {
      item = new QTableWidgetItem;
      StringGrid1.setItem(row, column, item);
    }
    item->setText(qs(text));
  };
  for (int column = 0; column < 5; ++column) set(0, column, kColumnTitles[column]);
  for (int row = 1; row <= datensaetze && row < static_cast<int>(mandanten.size()); ++row) {
    const TMandant& slot = mandanten[static_cast<size_t>(row)];
    set(row, 0, std::to_string(row));
    set(row, 1, server_status == server_konfiguration ? "Serverkonfiguration"
                                                      : inttostatus(slot.status));
    set(row, 2, slot.bezeichnung);
    set(row, 3, pwstring(slot));
    set(row, 4, slot.user);
  }
  if (server_status == server_konfiguration) set(0, 1, "Serverkonfiguration");
  if (datensaetze > 0) StringGrid1.setCurrentCell(std::clamp(selected, 1, datensaetze), 0);
}

void TD_O1::schliessen() { Close(); }

bool TD_O1::vzleer(const std::string& folder) {
  if (!os::is_folder(folder)) return true;
  for (const os::FolderEntry& entry : os::list_folder(folder)) {
    if (entry.is_folder || entry.name.size() < 4) continue;
    std::string ending = entry.name.substr(entry.name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending == ".vdr") return false;
  }
  return true;
}
