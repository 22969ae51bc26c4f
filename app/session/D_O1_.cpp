/*
 * Shows the company slots of a server in a grid and lets the user start, lock, release, copy, move
 * or delete them. FormCreate settles ports and server address, then starts a timer whose tick
 * calls holeglobal, refills the grid from mandanten and calls checkcontrols. Grid row and index in
 * mandanten are the same number, with row 0 as the header. The slot's status decides which buttons
 * and menu entries exist, and several click handlers act on the caption checkcontrols last set, so
 * captions and handlers must be changed together. Actions that occupy a slot set status 3 first
 * and return it to 1 afterwards.
 */
#include "app/session/D_O1_.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/data/Sizes_.h"
#include "app/session/D_O2_.h"
#include "app/session/D_O5_.h"
#include "app/session/D_O6_.h"
#include "app/session/D_Z1_.h"
#include "app/session/Ordner.h"
#include "app/session/ServerProtocol.h"
#include "app/session/Sitzung.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Identity.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFile.h"
#include "platform/ui/Dialogs.h"

TD_O1* D_O1 = nullptr;

namespace {

namespace pr = session::protocol;

// Key i belongs to default port i and to element i of the array in portslesen; portsschreiben
// relies on the same order.
constexpr const char* kPortKeys[] = {"Http", "Ftp1", "Ftp2", "Ftp3", "Ftp4"};
constexpr std::array<int, 5> kDefaultPorts = {8030, 8031, 8032, 8033, 8034};
constexpr int kColumnWidths[] = {64, 100, 333, 63, 223};
constexpr const char* kColumnTitles[] = {"Nummer", "Status", "Name (Bezeichnung)", "Passwort",
                                         "Aktueller Benutzer"};
constexpr int kRowHeight = 18;
constexpr int kPollMs = 1000;
// The two places of the speed buttons on the bottom panel.
constexpr int kLinks1 = 15;
// SpeedButton2 and SpeedButton3 both start at this place. checkcontrols moves SpeedButton2 to
// kLinks1 when both are shown.
constexpr int kLinks2 = 122;
// Rows Page Up and Page Down move while the focus is outside the grid.
constexpr int kSeite = 20;
// Pixels the mouse moves before a press becomes a drag.
constexpr int kZiehschwelle = 10;
constexpr TColor kAuswahlFarbe = 0x9C9963;  // red 99, green 153, blue 156
constexpr const char* kKonfiguration = "Serverkonfiguration";
constexpr const char* kServerVerloren =
    "ZR45Server funktioniert nicht mehr. Die aktuell bearbeitete Warenwirtschaft wird in ";
constexpr const char* kServerVerlorenEnde = " kopiert. Danach wird das Programm beendet.";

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
  // 253 characters is the longest name DNS allows.
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    // The cast is needed because isalnum is undefined for negative values, which bytes above 127
    // can be where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
  });
}

QString qs(const std::string& text) { return QString::fromUtf8(text.c_str()); }

// The colour of a set-up slot's status text.
TColor statusfarbe(int status) {
  // Captions and menus show the meaning of the numbers: 0 can be set up, 1 is set up, 2 and 3 are
  // occupied and can be reset, 4 is released for deletion, 5 is locked. Anything else, such as the
  // -1 for no slot, is drawn black.
  switch (status) {
    case 0: return clGreen;
    case 1: return clBlue;
    case 2: return clNavy;
    case 3: return clRed;
    case 4: return clLime;
    case 5: return clMaroon;
    default: return clBlack;
  }
}

}  // namespace

TD_O1::TD_O1(std::vector<std::string> ports)
    : StringGrid1(this, std::vector<int>(std::begin(kColumnWidths), std::end(kColumnWidths)), kRowHeight),
      Panel4(this), Label2(&Panel4), Edit2(&Panel4), Label1(&Panel4),
      Edit1(&Panel4), Label3(&Panel4), Edit3(&Panel4), Panel1(this), SpeedButton1(&Panel1),
      SpeedButton2(&Panel1), SpeedButton3(&Panel1), Button2(&Panel1), Button1(&Panel1),
      MainMenu1(this), Betriebe1("Betriebe"), Backup1("Backup && &Restore"),
      Zurckspeichern1("Zu&rückspeichern"), port_parameter_(std::move(ports)) {
  SetName("D_O1");
  SetCaption("ZR45 Auswahl des Betriebs");
  SetKeyPreview(true);

  // Must come before the height below is asked for, since an empty menu bar has a different size,
  // and before verbinde_aktionen, which needs the actions to exist.
  baue_menues();
  // The menu bar takes its own height above the grid; the client area
  // below it keeps the 737 × 488 pixels of the layout.
  const int top = MainMenu1.sizeHint().height();
  MainMenu1.setGeometry(0, 0, 737, top);
  SetClientSize(737, 488 + top);

  // Grid 408, number panel 40 and button panel 40 add up to the 488 pixels below the menu; a
  // change to one has to be taken from another.
  StringGrid1.setGeometry(0, top, 737, 408);
  // The column widths are made for the program face at 8 points.
  StringGrid1.setFont(QFont(ui::program_font, 8));
  StringGrid1.OnDrawCell = [this](QPainter& painter, int col, int row, const QRect& rect) {
    StringGrid1DrawCell(painter, col, row, rect);
  };
  StringGrid1.OnSelectCell = [this] { checkcontrols(); };
  // A hidden Start button keeps its last caption, which no longer fits the
  // slot: the double click starts only what the button would.
  StringGrid1.OnDblClick = [this] {
    if (!Button2.isHidden()) Button2Click();
  };
  StringGrid1.OnMouseDown = [this](QMouseEvent& event) { StringGrid1MouseDown(event); };
  StringGrid1.OnMouseMove = [this](QMouseEvent& event) { StringGrid1MouseMove(event); };
  StringGrid1.OnMouseUp = [this](QMouseEvent& event) { StringGrid1MouseUp(event); };

  Panel4.setGeometry(0, top + 408, 737, 40);
  // Stays hidden until FormCreate has found a server, because it shows that server's address.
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

  Panel1.setGeometry(0, top + 448, 737, 40);
  for (QPushButton* button : {&SpeedButton1, &SpeedButton2, &SpeedButton3}) {
    // Qt toggles a checkable button before its click handler runs. Handlers therefore end in
    // checkcontrols, which sets the pressed state from the slot's status, also after a refused
    // password.
    button->setCheckable(true);
    // The keyboard focus stays in the grid or the number field when one of these is clicked.
    button->setFocusPolicy(Qt::NoFocus);
  }
  SpeedButton1.setText("Sperren");
  SpeedButton1.setGeometry(kLinks1, 8, 100, 25);
  SpeedButton2.setText("Freigeben");
  SpeedButton2.setGeometry(kLinks2, 8, 100, 25);
  SpeedButton2.hide();
  SpeedButton3.setText("Löschen");
  SpeedButton3.setGeometry(kLinks2, 8, 100, 25);
  SpeedButton3.hide();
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

  verbinde_aktionen();

  // The tick needs server address and ports, so it waits until FormCreate has them.
  Timer1.SetEnabled(false);
  Timer1.SetInterval(kPollMs);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
}

// Each menu owns the actions added to it; the members only point to them so that checkcontrols can
// change them later.
void TD_O1::baue_menues() {
  const auto item = [](QMenu& menu, const char* text) { return menu.addAction(QString::fromUtf8(text)); };
  MainMenu1.addMenu(&Betriebe1);
  WeitererMandantenplatz1 = item(Betriebe1, "&Weiterer (Reserve-)Betrieb");
  kopieren1 = item(Betriebe1, "Betrieb kopieren");
  verschieben1 = item(Betriebe1, "Betrieb verschieben");
  Statuszurcksetzen1 = item(Betriebe1, "Bearbeitungsstatus &zurücksetzen");
  ndern1 = item(Betriebe1, "Bezeichnung oder Passwort ändern");

  MainMenu1.addMenu(&Backup1);
  Sichern1 = item(Backup1, "Lokal &Sichern...");
  Backup1.addMenu(&Zurckspeichern1);
  LokaleSicherung1 = item(Zurckspeichern1, "Lokale Sicherung...");
  vomServer1 = item(Zurckspeichern1, "vom Server...");
  CDAbbild1 = item(Backup1, "CD Abbild der Server-Sicherungen dieses Betriebes erzeugen");
  CDBrennen1 = item(Backup1, "CD Abbild mit Server-Sicherungen auf Medium brennen");
  Info1 = MainMenu1.addAction("Info...");

  Statuszurcksetzen2 = item(PopupMenu1, "Status zurücksetzen");
  // The separators are kept as members because checkcontrols hides each one together with the
  // entries it divides.
  N5 = PopupMenu1.addSeparator();
  Kopieren2 = item(PopupMenu1, "Kopieren");
  Verschieben2 = item(PopupMenu1, "Verschieben");
  N3 = PopupMenu1.addSeparator();
  Starten1 = item(PopupMenu1, "Starten");
  N4 = PopupMenu1.addSeparator();
  Sperren1 = item(PopupMenu1, "Sperren");
  Lschen1 = item(PopupMenu1, "Löschen");
  N6 = PopupMenu1.addSeparator();
  ndern2 = item(PopupMenu1, "Bezeichnung oder Passwort ändern");
}

void TD_O1::verbinde_aktionen() {
  // Every action runs as an event handler: an exception reaches the
  // application's handler, not Qt.
  const auto on_click = [this](QPushButton& button, void (TD_O1::*action)()) {
    connect(&button, &QPushButton::clicked, this, [this, action] { ui::guarded([=, this] { (this->*action)(); }); });
  };
  const auto on_trigger = [this](QAction* entry, void (TD_O1::*action)()) {
    connect(entry, &QAction::triggered, this, [this, action] { ui::guarded([=, this] { (this->*action)(); }); });
  };
  on_click(Button1, &TD_O1::Button1Click);
  on_click(Button2, &TD_O1::Button2Click);
  on_click(SpeedButton1, &TD_O1::SpeedButton1Click);
  on_click(SpeedButton2, &TD_O1::SpeedButton2Click);
  on_click(SpeedButton3, &TD_O1::SpeedButton3Click);
  on_trigger(WeitererMandantenplatz1, &TD_O1::WeitererMandantenplatz1Click);
  on_trigger(kopieren1, &TD_O1::kopieren1Click);
  on_trigger(Kopieren2, &TD_O1::kopieren1Click);
  on_trigger(verschieben1, &TD_O1::verschieben1Click);
  on_trigger(Verschieben2, &TD_O1::verschieben1Click);
  on_trigger(Statuszurcksetzen1, &TD_O1::Statuszurcksetzen1Click);
  on_trigger(Statuszurcksetzen2, &TD_O1::Statuszurcksetzen1Click);
  on_trigger(ndern1, &TD_O1::ndern1Click);
  on_trigger(ndern2, &TD_O1::ndern1Click);
  on_trigger(Starten1, &TD_O1::Button2Click);
  on_trigger(Sperren1, &TD_O1::SpeedButton1Click);
  // The popup entry runs the handler of SpeedButton2, which acts on that button's caption. For
  // status 1 this means release, for 4 take the release back, and for an empty last slot delete;
  // the texts in checkcontrols have to match.
  on_trigger(Lschen1, &TD_O1::SpeedButton2Click);
  on_trigger(Info1, &TD_O1::Info1Click);
  on_trigger(Sichern1, &TD_O1::Sichern1Click);
  on_trigger(LokaleSicherung1, &TD_O1::Zurckspeichern1Click);
  on_trigger(vomServer1, &TD_O1::vomServer1Click);
  on_trigger(CDAbbild1, &TD_O1::ServerCDBackup1Click);
  on_trigger(CDBrennen1, &TD_O1::CDAbbildmitServerSicherungenaufMediumbrennen1Click);
  // textEdited reports typing only, so the setText in Edit2Change does not call the handler again.
  connect(&Edit2, &QLineEdit::textEdited, this, [this] { ui::guarded([this] { Edit2Change(); }); });
}

// The order matters: the computer name forms the INI section, the ports are needed for the server
// search, and the timer starts last. Without a server the program is told to end and the poll
// never starts.
void TD_O1::FormCreate() {
  CenterOnScreen();
  SetColor(farbe);
  ApplyProgramLook();
  SetMainMenuBGColor(MainMenu1, farbe);
  compname = os::computer_name();
  username = os::user_name();
  programmvz = session::ordner().programm.string();
  sitzung_anmelden();
  Timer1.SetEnabled(false);

  TIniFile ini(session::ordner().ini().string());
  portslesen(ini);
  // Writes the checked values back, so the INI holds usable ports even if no server is found.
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
  // Saved once more because the user may have named another address or HTTP port during the
  // search; the next start then tries the server that answered.
  ini.WriteString(serversektion(), "IP", serverip);
  portsschreiben(ini);

  Edit1.setText(qs(serverip));
  Panel4.show();
  Edit2.setFocus();
  Timer1.SetEnabled(true);
  // The first tick is run directly, so the grid does not stay empty for the first second.
  Timer1Timer();
  arbeitsverzeichnis();
}

void TD_O1::SetMainMenuBGColor(QMenuBar& menu, TColor colour) {
  ui::set_colour(menu, colour);
}

// The name contains the computer's own name, so computers sharing one INI file each keep their own
// server entry. The ports lie in the common section "Ports".
std::string TD_O1::serversektion() const { return compname + "ZR45Server"; }

// Settles the five ports in stages: INI value, then numeric program parameter, then the default
// for what is out of range. If two are equal at the end, all five return to the defaults.
void TD_O1::portslesen(TCustomIniFile& ini) {
  std::array<int, 5> ports{};
  // A missing key reads as 0, which is no valid port and is therefore replaced by the default
  // further down.
  for (size_t i = 0; i < ports.size(); ++i) ports[i] = ini.ReadInteger("Ports", kPortKeys[i], 0);
  for (size_t i = 0; i < ports.size() && i < port_parameter_.size(); ++i) {
    int value = 0;
    // A parameter that is not a number leaves the INI value in force.
    if (TryStrToInt(port_parameter_[i], value)) ports[i] = value;
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    if (!ist_port(ports[i])) ports[i] = kDefaultPorts[i];
  }
  for (size_t i = 0; i < ports.size(); ++i) {
    // Duplicates can also arise from the defaults just filled in. If the INI holds only Http=8031,
    // Ftp1 becomes 8031 as well, and the whole set returns to 8030 to 8034.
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
  // The field already holds the colon and the current port, so it is enough to type the name in
  // front.
  std::string typed = ":" + std::to_string(httpPort1);
  if (!InputQuery(kEingabeTitel, kEingabeText, typed)) return false;
  const size_t colon = typed.find(':');
  if (colon == std::string::npos) return false;
  const std::string host = typed.substr(0, colon);
  int port = 0;
  // Five characters are enough for the highest port, 65535. "pc7:8030" gives the host "pc7" and
  // port 8030; "pc7:80301" is refused by ist_port, and a bare ":8030" by the empty host.
  if (!ist_hostname(host) || !TryStrToInt(typed.substr(colon + 1, 5), port) || !ist_port(port)) {
    return false;
  }
  if (!serverstatus(host, port)) return false;
  // Address and port are taken over only after the server has answered, so a failed attempt leaves
  // the old values.
  serverip = host;
  httpPort1 = port;
  return true;
}

void TD_O1::Timer1Timer() {
  // Off for the length of a tick, because the message box below runs its own event loop and a
  // second tick could otherwise start inside this one. Only the normal end switches it on again.
  Timer1.SetEnabled(false);
  holeglobal();
  // A silent server is an emergency only while a company is open. With aktuell at 0 the tick goes
  // on, and the next one tries again.
  if (server_status == server_keine_antwort && aktuell != 0) {
    serververloren_ = true;
    // The number is remembered because the rescue may run only after the session has ended, when
    // aktuell may no longer name the slot.
    verlorener_platz_ = aktuell;
    MessageDlg(std::string(kServerVerloren) + tempvz + std::to_string(aktuell) + kServerVerlorenEnde,
               mtInformation, mbOK);
    // The session's window runs a modal loop this poll sits in: the
    // session ends that loop, and its modules go once it has returned.
    if (sitzung.abbrechen) {
      sitzung.abbrechen();
    } else {
      serververlust_sichern();
    }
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

// Reached directly from the tick when no session hook is set. With the hook, the rescue has to
// wait until the session's modal loop has returned.
void TD_O1::serververlust_sichern() {
  Timer1.SetEnabled(false);
  const int slot = verlorener_platz_ != 0 ? verlorener_platz_ : aktuell;
  // notfall checks every copy by its size and tells the user where the
  // files stay when one fails; then nothing is deleted.
  if (notfall(tempvz, pr::kCompanyPrefix + fuehrendenullen(slot))) {
    // A file that cannot go stays for the next start; the program ends
    // regardless.
    for (const os::FolderEntry& entry : os::list_folder(tempvz)) {
      std::error_code ignored;
      // Only files directly in the folder are deleted. tempvz is joined to the name without a
      // separator, so it has to end with one.
      if (!entry.is_folder) std::filesystem::remove(tempvz + entry.name, ignored);
    }
  }
  Close();
}

int TD_O1::ausgewaehlterplatz() const { return StringGrid1.Row(); }

// Gives -1 for the header, for no selection and for a row beyond mandanten, so callers can compare
// with a status without checking the row themselves.
int TD_O1::platzstatus() const {
  const int row = StringGrid1.Row();
  if (row < 1 || row >= static_cast<int>(mandanten.size())) return -1;
  return mandanten[static_cast<size_t>(row)].status;
}

void TD_O1::fuellegrid() {
  // Remembered before the row count changes, so that a refill every second does not lose the
  // user's selection.
  const int selected = StringGrid1.Row();
  StringGrid1.SetRowCount(datensaetze + 1);
  for (int column = 0; column < 5; ++column) StringGrid1.SetCell(column, 0, kColumnTitles[column]);
  // Bounded by both numbers, since datensaetze and the size of mandanten are separate values and a
  // row without an entry must not be read.
  for (int row = 1; row <= datensaetze && row < static_cast<int>(mandanten.size()); ++row) {
    const TMandant& slot = mandanten[static_cast<size_t>(row)];
    StringGrid1.SetCell(0, row, std::to_string(row));
    StringGrid1.SetCell(1, row, inttostatus(slot.status));
    StringGrid1.SetCell(2, row, slot.bezeichnung);
    StringGrid1.SetCell(3, row, pwstring(slot));
    StringGrid1.SetCell(4, row, slot.user);
  }
  if (datensaetze > 0) StringGrid1.SetRow(std::max(selected, 1));
  StringGrid1.viewport()->update();
}

void TD_O1::StringGrid1DrawCell(QPainter& painter, int col, int row, const QRect& rect) {
  const bool konfiguration = server_status == server_konfiguration;
  const bool slot_row = row >= 1 && row < static_cast<int>(mandanten.size());
  if (col == 1) {
    if (konfiguration) {
      // The cell is written only when its text differs, so that painting does not set it again
      // each time.
      if (StringGrid1.Cell(1, row) != kKonfiguration) StringGrid1.SetCell(1, row, kKonfiguration);
    } else if (slot_row) {
      const std::string text = inttostatus(mandanten[static_cast<size_t>(row)].status);
      if (StringGrid1.Cell(1, row) != text) StringGrid1.SetCell(1, row, text);
    }
  }
  const bool selected = row > 0 && row == StringGrid1.Row();
  TColor background = clWhite;
  if (row == 0 || col == 0) {
    background = farbe;
  } else if (selected) {
    background = kAuswahlFarbe;
  }
  TColor text = clBlack;
  // Only the first two rows colour their status. Later rows are grey, or white on the selection
  // colour, matching checkcontrols, which treats rows 1 and 2 as the working places.
  if (row <= 2 && row > 0 && col == 1) {
    text = konfiguration ? clRed : statusfarbe(slot_row ? mandanten[static_cast<size_t>(row)].status : -1);
  } else if (row > 2) {
    text = selected && col >= 1 ? clWhite : clGray;
  }
  painter.fillRect(rect, ui::to_qcolor(background));
  painter.setPen(ui::to_qcolor(text));
  const bool centred = col == 0 || col == 1 || col == 3;
  painter.drawText(rect.adjusted(2, 0, -2, 0),
                   static_cast<int>(Qt::AlignVCenter) | (centred ? Qt::AlignHCenter : Qt::AlignLeft),
                   qs(StringGrid1.Cell(col, row)));
}

namespace {

// Sets a button in one go. A left of -1 and a null caption mean that position and text stay as
// they are, which lets a hidden button keep its last caption.
void knopf(QPushButton& button, bool shown, int left = -1, const char* caption = nullptr,
           bool down = false) {
  // Neither call emits clicked, so the controls can be set from a handler without starting another
  // action.
  button.setVisible(shown);
  // A hidden speed button is released too.
  button.setChecked(shown && down);
  if (left >= 0) button.move(left, button.y());
  if (caption != nullptr) button.setText(QString::fromUtf8(caption));
}

// Unlike the visibility, the enabled state defaults to true, so an entry greyed out for one status
// becomes usable again for the next.
void eintrag(QAction* action, bool shown, const char* caption = nullptr, bool enabled = true) {
  action->setVisible(shown);
  action->setEnabled(enabled);
  if (caption != nullptr) action->setText(QString::fromUtf8(caption));
}

}  // namespace

// Derives every button and menu entry from the selected slot's status, its row and the server
// status. It has to run after each change of one of these, because the click handlers read the
// captions set here.
void TD_O1::checkcontrols() {
  const int s = platzstatus();
  const int row = StringGrid1.Row();
  // Rows 1 and 2 can be set up, started and locked. From row 3 on a set-up company can only be
  // viewed, copied, moved or released.
  const bool vorn = row <= 2;
  const bool letzter = row > 0 && row == datensaetze;
  // Deletion takes slots from the end, and an empty slot offers it only while at least one other
  // remains.
  const bool last = letzter && datensaetze >= 2;

  Button1.show();
  knopf(SpeedButton3, s == 4 && letzter);
  // The default caption for every status except 5. SpeedButton1Click takes it to mean that the
  // slot is not locked.
  SpeedButton1.setText("Sperren");

  // While the server is being configured, the actions on slots are hidden or disabled, and the
  // return leaves the status rules below unused. They take effect again with the first call after
  // the configuration.
  if (server_status == server_konfiguration) {
    Button1.hide();
    Button2.hide();
    knopf(SpeedButton1, false);
    knopf(SpeedButton2, false, kLinks2);
    for (QAction* action : {WeitererMandantenplatz1, kopieren1, verschieben1, Sichern1,
                            Zurckspeichern1.menuAction(), ndern1, Kopieren2, Verschieben2, ndern2}) {
      action->setEnabled(false);
    }
    // Remembered from now on: the reset entry in the main menu stays hidden after the
    // configuration has ended too.
    konfiguration_gesehen_ = true;
    Statuszurcksetzen1->setVisible(false);
    for (QAction* action : {N5, Statuszurcksetzen2, N3, N4, Starten1, Sperren1, Lschen1}) {
      action->setVisible(false);
    }
    return;
  }

  // Buttons.
  const auto button2 = [this](bool shown, const char* caption = nullptr) {
    Button2.setVisible(shown);
    if (caption != nullptr) Button2.setText(QString::fromUtf8(caption));
  };
  switch (s) {
    case 0:
      button2(vorn, vorn ? "Einrichten" : nullptr);
      knopf(SpeedButton1, false);
      if (last) {
        knopf(SpeedButton2, true, kLinks1, "Löschen");
      } else {
        knopf(SpeedButton2, false, kLinks2);
      }
      break;
    case 1:
      button2(true, vorn ? "Starten" : "Ansehen");
      knopf(SpeedButton1, vorn, -1, "Sperren");
      // In row 3 "Sperren" is hidden, so this button moves from 122 to 15 and leaves no gap.
      knopf(SpeedButton2, true, vorn ? kLinks2 : kLinks1, "Freigeben");
      break;
    case 2:
      button2(true, "Ansehen");
      knopf(SpeedButton1, false);
      knopf(SpeedButton2, false, kLinks2);
      break;
    case 3:
      Button1.hide();
      button2(false);
      knopf(SpeedButton1, false);
      knopf(SpeedButton2, false, kLinks2);
      break;
    case 4:
      button2(vorn, vorn ? "Einrichten" : nullptr);
      knopf(SpeedButton1, false);
      // Shown pressed, because the caption names the present state; a click takes the release
      // back. "Gesperrt" in status 5 works the same way.
      knopf(SpeedButton2, true, kLinks1, "Freigegeben", true);
      if (last) knopf(SpeedButton3, true, kLinks2, "Löschen");
      break;
    case 5:
      button2(true, "Ansehen");
      knopf(SpeedButton1, true, -1, "Gesperrt", true);
      knopf(SpeedButton2, false, kLinks2, "Freigeben");
      break;
    default:
      break;
  }
  // Without a valid slot the menus keep the state of the last one.
  if (s < 0 || s > 5) return;

  // Menus.
  WeitererMandantenplatz1->setEnabled(true);
  Statuszurcksetzen1->setVisible(!konfiguration_gesehen_);
  // A backup can be made of a set-up company in the first two rows or of a locked one in any row;
  // restoring below needs the set-up company.
  const bool sicherbar = (s == 1 && vorn) || s == 5;
  const bool eingerichtet = s == 1 && vorn;
  // A locked company shows its popup entries enabled, but they follow the
  // main menu, which copies and moves only set-up companies.
  kopieren1->setEnabled(s == 1);
  verschieben1->setEnabled(s == 1);
  Kopieren2->setEnabled(s == 1 || s == 5);
  Verschieben2->setEnabled(s == 1 || s == 5);
  Sichern1->setEnabled(sicherbar);
  Zurckspeichern1.menuAction()->setEnabled(eingerichtet);
  ndern1->setEnabled(eingerichtet);
  ndern2->setEnabled(eingerichtet);
  // The same two states are accepted by Statuszurcksetzen1Click, which checks them again because
  // the main menu entry does not depend on the status.
  const bool zuruecksetzbar = s == 2 || s == 3;
  N5->setVisible(zuruecksetzbar);
  Statuszurcksetzen2->setVisible(zuruecksetzbar);

  // Popup entries.
  switch (s) {
    case 0:
      N3->setVisible(true);
      eintrag(Starten1, true, "Einrichten", vorn);
      N4->setVisible(last);
      Sperren1->setVisible(false);
      eintrag(Lschen1, last, "Löschen");
      break;
    case 1:
      N3->setVisible(true);
      eintrag(Starten1, true, vorn ? "Starten" : "Ansehen");
      N4->setVisible(true);
      eintrag(Sperren1, vorn, "Sperren");
      eintrag(Lschen1, true, "Freigeben zum Löschen");
      break;
    case 2:
      N3->setVisible(true);
      eintrag(Starten1, true, "Ansehen");
      N4->setVisible(false);
      Sperren1->setVisible(false);
      Lschen1->setVisible(false);
      break;
    case 3:
      for (QAction* action : {N3, Starten1, N4, Sperren1, Lschen1}) action->setVisible(false);
      break;
    case 4:
      N3->setVisible(vorn);
      eintrag(Starten1, vorn, "Einrichten");
      N4->setVisible(true);
      Sperren1->setVisible(false);
      eintrag(Lschen1, true, "Löschfreigabe aufheben");
      break;
    case 5:
      N3->setVisible(true);
      eintrag(Starten1, true, "Ansehen");
      N4->setVisible(true);
      eintrag(Sperren1, true, "Sperre aufheben");
      eintrag(Lschen1, false, "Zum Löschen freigeben");
      break;
    default:
      break;
  }
}

// True when the slot has no password or the dialog ended with OK; false without a selected slot,
// so no action runs on the header row.
bool TD_O1::checkpw() {
  const int row = StringGrid1.Row();
  if (row < 1 || row >= static_cast<int>(mandanten.size())) return false;
  const std::string& pw = mandanten[static_cast<size_t>(row)].pw;
  if (pw.empty()) return true;
  auto dialog = CreateForm<TD_O5>();
  D_O5 = dialog.get();
  dialog->realpw = pw;
  const TModalResult result = dialog->ShowModal();
  // The dialog is destroyed on return, so the global pointer is cleared before it could point to a
  // dead object.
  D_O5 = nullptr;
  return result == mrOk;
}

void TD_O1::Button1Click() {
  Timer1.SetEnabled(false);
  Close();
}

void TD_O1::Button2Click() {
  if (sitzung.starten) sitzung.starten();
}

void TD_O1::SpeedButton1Click() {
  // Read before the password is asked. The poll can go on while that dialog is open, and its
  // checkcontrols may set another caption.
  const bool gesperrt = SpeedButton1.text() == "Gesperrt";
  if (!checkpw()) {
    checkcontrols();
    return;
  }
  // 5 locks the slot and 1 unlocks it.
  changestatus(gesperrt ? 1 : 5);
  checkcontrols();
}

void TD_O1::SpeedButton2Click() {
  // The caption selects the action, and it is copied first. A status change that refreshes the
  // button therefore cannot make both comparisons below true in one click.
  const std::string caption = SpeedButton2.text().toUtf8().toStdString();
  if (caption == "Löschen") {
    SpeedButton2.setChecked(false);
    // No password is asked here: this caption appears only on an empty slot. A released slot is
    // deleted through SpeedButton3, which does ask.
    letztenloeschen();
    checkcontrols();
    return;
  }
  if (!checkpw()) {
    checkcontrols();
    return;
  }
  if (caption == "Freigeben") changestatus(4);
  if (caption == "Freigegeben") changestatus(1);
  checkcontrols();
}

void TD_O1::SpeedButton3Click() {
  if (!checkpw()) {
    checkcontrols();
    return;
  }
  SpeedButton3.setChecked(false);
  letztenloeschen();
  checkcontrols();
}

void TD_O1::Statuszurcksetzen1Click() {
  const int s = platzstatus();
  // The popup shows its entry only for these states, but the main menu shows it for others as
  // well, where it does nothing.
  if (s != 2 && s != 3) return;
  if (!checkpw()) return;
  changestatus(1);
  checkcontrols();
}

void TD_O1::WeitererMandantenplatz1Click() {
  neuereintrag();
  checkcontrols();
}

void TD_O1::kopieren1Click() { kopierenoderverschieben(false); }

void TD_O1::verschieben1Click() { kopierenoderverschieben(true); }

// Asks for a target slot and then copies or moves. The menu entries are enabled for status 1 only,
// which is why the source can be set back to 1 without remembering what it was.
void TD_O1::kopierenoderverschieben(bool verschieben) {
  // The popup entries follow the main menu's state.
  if (!(verschieben ? verschieben1 : kopieren1)->isEnabled()) return;
  // Taken now, because the grid's selection may change before the copy starts.
  const int quelle = StringGrid1.Row();
  auto dialog = CreateForm<TD_O2>(*this);
  D_O2 = dialog.get();
  // Marks the source as occupied while the target is being chosen.
  changestatus(3);
  dialog->SetLeft(Left());
  dialog->SetTop(Top());
  Hide();
  dialog->ShowModal();
  changestatus(1);
  Show();
  // The result is fetched before the dialog is destroyed. Zero or less means that no target was
  // chosen.
  const int ziel = dialog->newnr;
  D_O2 = nullptr;
  dialog.reset();
  if (ziel <= 0) return;
  if (verschieben) {
    verschiebe(quelle, ziel);
  } else {
    kopiere(quelle, ziel);
  }
}

void TD_O1::ndern1Click() {
  if (platzstatus() != 1) return;
  const int platz = StringGrid1.Row();
  // The slot is occupied before the password is asked, so every way out of this method has to set
  // status 1 again: after a refusal, after a cancel, and through setmandant after OK.
  changestatus(3);
  if (!checkpw()) {
    changestatus(1);
    return;
  }
  auto dialog = CreateForm<TD_O6>(*this, platz);
  // The poll can replace the list while the dialog is open, so the slot number is checked again
  // before it is used.
  if (dialog->ShowModal() == mrOk && platz < static_cast<int>(mandanten.size())) {
    // A copy, not a reference, so the values stay valid if setmandant changes the list.
    const TMandant slot = mandanten[static_cast<size_t>(platz)];
    setmandant(platz, 1, slot.bezeichnung, slot.pw, "");
    // The change refills the grid only; the buttons still show the held
    // slot until they are set again.
    checkcontrols();
  } else {
    changestatus(1);
  }
}

void TD_O1::Info1Click() {
  auto dialog = CreateForm<TD_Z1>(server_version);
  dialog->ShowModal();
}

void TD_O1::FormCloseQuery(bool& can_close) {
  // An open company is closed first; closing this window is then always allowed.
  if (aktuell != 0 && sitzung.schliessen) sitzung.schliessen();
  can_close = true;
}

void TD_O1::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
  if (key == Qt::Key_Escape) {
    key = 0;
    Close();
    return;
  }
  // Lets only digits through to the number field. The range covers the printable Latin-1 keys;
  // Backspace, Delete, Enter and the arrows have far higher codes in Qt and pass.
  if (Edit2.hasFocus() && key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis &&
      !(key >= Qt::Key_0 && key <= Qt::Key_9)) {
    key = 0;
    return;
  }
  // With the focus in the grid its own key handling applies, and moving here as well would skip a
  // row.
  if (StringGrid1.hasFocus() || datensaetze < 1) return;
  const int row = StringGrid1.Row();
  switch (key) {
    case Qt::Key_Down:
      if (row < datensaetze) StringGrid1.SetRow(row + 1);
      break;
    case Qt::Key_Up:
      if (row > 1) StringGrid1.SetRow(row - 1);
      break;
    case Qt::Key_Home: StringGrid1.SetRow(1); break;
    case Qt::Key_End: StringGrid1.SetRow(datensaetze); break;
    // Held inside the list: Page Up from row 5 would give -15 and goes to row 1.
    case Qt::Key_PageUp: StringGrid1.SetRow(std::max(row - kSeite, 1)); break;
    case Qt::Key_PageDown: StringGrid1.SetRow(std::min(row + kSeite, datensaetze)); break;
    default: TForm::FormKeyDown(key, shift); return;
  }
  key = 0;
}

// Selects the typed row. With 12 slots, 99 is corrected to 12 in the field as well, while 0
// selects row 1 and leaves the text. Empty or non-numeric text changes nothing.
void TD_O1::Edit2Change() {
  int nummer = 0;
  if (!TryStrToInt(Edit2.text().toStdString(), nummer)) return;
  if (nummer > datensaetze) {
    nummer = datensaetze;
    Edit2.setText(QString::number(nummer));
  }
  StringGrid1.SetRow(std::max(nummer, 1));
}

// A company may be dropped only on an empty slot or one released for deletion, and not on the
// source itself, which is still the selected row at that time.
bool TD_O1::ablage_erlaubt(int row) const {
  if (row < 1 || row >= static_cast<int>(mandanten.size()) || row == StringGrid1.Row()) return false;
  const int status = mandanten[static_cast<size_t>(row)].status;
  return status == 0 || status == 4;
}

void TD_O1::StringGrid1MouseDown(QMouseEvent& event) {
  const int row = StringGrid1.RowAt(event.position().toPoint());
  if (row < 1) return;
  // Selects on every mouse button, so the popup menu opened by the right one refers to the row
  // under the pointer. platzstatus below depends on it too.
  StringGrid1.SetRow(row);
  StringGrid1.setFocus();
  if (event.button() != Qt::LeftButton) return;
  const bool ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
  const bool shift = (event.modifiers() & Qt::ShiftModifier) != 0;
  const int status = platzstatus();
  // A plain click only selects. Slots with status 0 or 4 are possible targets and cannot be
  // dragged themselves.
  if ((!ctrl && !shift) || status == 0 || status == 4) return;
  ziehen_ = {true, false, event.position().toPoint()};
  // Shift alone copies; Ctrl moves, also when both are held.
  copydrag = shift && !ctrl;
}

void TD_O1::StringGrid1MouseMove(QMouseEvent& event) {
  if (!ziehen_.gedrueckt) return;
  const QPoint weg = event.position().toPoint() - ziehen_.start;
  // The larger of the two distances counts: 6 across and 9 down is still a click, 10 across alone
  // is a drag. Once begun, the drag goes on even if the pointer returns.
  if (!ziehen_.laeuft && std::max(std::abs(weg.x()), std::abs(weg.y())) >= kZiehschwelle) {
    ziehen_.laeuft = true;
  }
  if (!ziehen_.laeuft) return;
  const bool erlaubt = ablage_erlaubt(StringGrid1.RowAt(event.position().toPoint()));
  StringGrid1.viewport()->setCursor(!erlaubt ? Qt::ForbiddenCursor
                                    : copydrag ? Qt::DragCopyCursor
                                               : Qt::DragMoveCursor);
}

void TD_O1::StringGrid1MouseUp(QMouseEvent& event) {
  if (event.button() == Qt::RightButton) {
    PopupMenu1.popup(event.globalPosition().toPoint());
    return;
  }
  // Saved before the reset below, which ends the drag whether or not the drop is allowed.
  const bool laeuft = ziehen_.laeuft;
  ziehen_ = {};
  StringGrid1.viewport()->unsetCursor();
  if (!laeuft) return;
  const int ziel = StringGrid1.RowAt(event.position().toPoint());
  if (!ablage_erlaubt(ziel)) return;
  // Read before the selection moves to the target, since the selected row is what identifies the
  // source.
  const int quelle = StringGrid1.Row();
  StringGrid1.SetRow(ziel);
  if (copydrag) {
    kopiere(quelle, ziel);
  } else {
    verschiebe(quelle, ziel);
  }
}

void TD_O1::schliessen() { Close(); }

// Empty here means without .vdr files directly in the folder, in upper or lower case. Other files
// and subfolders do not count, and a folder that does not exist is empty as well.
bool TD_O1::vzleer(const std::string& folder) {
  if (!os::is_folder(folder)) return true;
  for (const os::FolderEntry& entry : os::list_folder(folder)) {
    // A name shorter than four characters would make the unsigned subtraction below wrap and
    // substr throw.
    if (entry.is_folder || entry.name.size() < 4) continue;
    std::string ending = entry.name.substr(entry.name.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ending == ".vdr") return false;
  }
  return true;
}
