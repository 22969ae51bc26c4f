/*
 * Shows a frameless window with a progress bar while data is transferred. The bar counts KiB, but
 * setmaximum takes bytes and setposition takes KiB, so callers must not mix the units. Set the
 * maximum first, because a position is cut to the maximum in force, which is 100 at the start.
 */
#include "app/session/D_Z4_.h"

#include <algorithm>
#include <climits>

#include "platform/os/ShellOpen.h"

TD_Z4* D_Z4 = nullptr;

namespace {
constexpr char kProductPage[] = "https://www.zr45.de";
constexpr char kProductPageText[] = "www.zr45.de";
}  // namespace

TD_Z4::TD_Z4(const std::string& version)
    : Label1(this), Label2(this), Label3(this), Label4(this), Label5(this), Image1(this),
      ProgressBar2(this) {
  SetName("D_Z4");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  SetClientSize(420, 210);

  Image1.setGeometry(16, 16, 64, 64);
  Image1.setFrameShape(QFrame::Box);
  Image1.setAlignment(Qt::AlignCenter);
  Image1.setText("ZR");

  QFont title("Arial", 28, QFont::Bold);
  Label1.setFont(title);
  Label1.setStyleSheet("color: navy");
  Label1.setText("ZR45");
  Label1.setGeometry(96, 12, 300, 44);

  Label2.setText(QString::fromUtf8("Waren- und Leistungswirtschaft"));
  Label2.setGeometry(96, 58, 300, 20);

  Label3.setText(QString::fromUtf8(version.c_str()));
  Label3.setGeometry(96, 80, 300, 20);

  Label4.setText(QString::fromUtf8("Bitte warten, die Daten werden übertragen ..."));
  Label4.setGeometry(16, 110, 388, 20);

  Label5.setText(QString::fromUtf8(kProductPageText));
  Label5.setStyleSheet("color: blue; text-decoration: underline");
  Label5.setCursor(Qt::PointingHandCursor);
  Label5.setGeometry(16, 134, 388, 20);
  // QLabel has no click signal; without this filter eventFilter would not see the label's mouse
  // events.
  Label5.installEventFilter(this);

  ProgressBar2.setGeometry(16, 170, 388, 20);
  ProgressBar2.setRange(0, 100);
  ProgressBar2.setValue(0);
  ProgressBar2.setTextVisible(false);
}

void TD_Z4::FormCreate() {
  ApplyProgramLook();
  CenterOnScreen();
}

bool TD_Z4::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &Label5 && event->type() == QEvent::MouseButtonRelease) {
    ui::guarded([this] { Label5Click(); });
    // True ends the event here, so the label itself does not receive the release.
    return true;
  }
  return TForm::eventFilter(watched, event);
}

void TD_Z4::Label5Click() { os::shell_open(kProductPage); }

// Part KiB are dropped: 5,242,880 bytes give 5120, and 500 bytes give 0, raised to 1. The upper
// limit keeps the cast within int, the type QProgressBar counts in.
void TD_Z4::setmaximum(std::int64_t bytes) {
  // At least 1: a maximum of 0 would turn the bar into a busy indicator.
  const auto kib = std::clamp<std::int64_t>(bytes / 1024, 1, INT_MAX);
  // A value that still fits the new range stays, so a new transfer also needs setposition(0).
  ProgressBar2.setRange(0, static_cast<int>(kib));
}

void TD_Z4::setposition(std::int64_t kib) {
  // QProgressBar ignores a value outside its range. Cutting it instead shows a full bar when the
  // count overshoots, as 5121 does with a maximum of 5120.
  ProgressBar2.setValue(static_cast<int>(std::clamp<std::int64_t>(kib, 0, ProgressBar2.maximum())));
}

std::int64_t TD_Z4::position() const { return ProgressBar2.value(); }

std::int64_t TD_Z4::maximum() const { return ProgressBar2.maximum(); }
