/*
 * Shows the program version, the server version handed to the constructor and a clickable web
 * address. A click on the address runs from LinkLabel through OnClick to Label6Click and on to the
 * replaceable function web_oeffnen.
 */
#include "app/session/D_Z1_.h"

#include <QFont>
#include <QMouseEvent>

#include "app/session/Versions_.h"
#include "platform/os/ShellOpen.h"

namespace session {
namespace {
bool open_with_desktop(const std::string& address) { return os::shell_open(address); }
}  // namespace
// Label6Click calls through this pointer without a test, so a replacement must be a real function
// and never null.
bool (*web_oeffnen)(const std::string& address) = &open_with_desktop;
}  // namespace session

namespace {
constexpr int kBevelWidth = 380;
constexpr int kBevelHeight = 250;
}  // namespace

TD_Z1::TD_Z1(std::string server_version)
    : TStartDialog(kBevelWidth, kBevelHeight),
      Label1(this), Label2(this), Label3(this), Label4(this), Label5(this), Label6(this),
      Image1(this), BitBtn1(this), server_version_(std::move(server_version)) {
  SetName("D_Z1");
  SetCaption("Produktinformation");
  QFont big(ui::program_font, 26);
  big.setBold(true);
  Label1.setFont(big);
  // palette() is changed here as a copy; the colour takes effect only with setPalette.
  QPalette navy = Label1.palette();
  navy.setColor(QPalette::WindowText, ui::to_qcolor(clNavy));
  Label1.setPalette(navy);
  Label1.setText("ZR45");
  Label1.setGeometry(110, 14, 250, 44);
  Label2.setText("Waren- und Leistungswirtschaft");
  Label2.setGeometry(110, 60, 260, 20);
  Label3.setGeometry(110, 92, 260, 18);
  Label4.setGeometry(110, 114, 260, 18);
  Label5.setText("Auftragsbearbeitung und Warenwirtschaft für kleine Betriebe");
  Label5.setWordWrap(true);
  Label5.setGeometry(16, 142, 348, 36);
  Label6.setText(session::hersteller_adresse);
  Label6.setGeometry(16, 184, 348, 18);
  QPalette link = Label6.palette();
  link.setColor(QPalette::WindowText, ui::to_qcolor(clBlue));
  Label6.setPalette(link);
  Label6.setCursor(Qt::PointingHandCursor);
  // Capturing this is sound because the label is a member and ends with the dialog.
  Label6.OnClick = [this] { Label6Click(); };
  Image1.setGeometry(16, 14, 80, 80);
  Image1.setFrameShape(QFrame::Box);
  Image1.setAlignment(Qt::AlignCenter);
  Image1.setText("ZR");
  BitBtn1.setText("OK");
  BitBtn1.setGeometry(150, 214, 80, 26);
  BitBtn1.setDefault(true);
  connect(&BitBtn1, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TD_Z1::FormCreate() {
  TStartDialog::FormCreate();
  Label3.setText(QString::fromUtf8(("Version " + getversioninfo()).c_str()));
  // With no server version known, the line shows just the fixed text.
  Label4.setText(QString::fromUtf8(("ZR45-Service(Win32) " + server_version_).c_str()));
}

void TD_Z1::Label6Click() { session::web_oeffnen(session::hersteller_adresse); }

void session::LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Qt sends the release to the label where the button went down, even if the pointer has left it.
  // The position test lets the user drop a click by dragging away, and the test of OnClick matters
  // because calling an empty std::function throws.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) {
    ui::guarded(OnClick);
  }
}
