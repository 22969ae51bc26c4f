/*
 * Shows a progress window for long work, by itself only if the work outlasts a 500 ms delay and
 * has not passed half by then. Show arms ShowTimer, ShowFormOnTimer puts the window up, FormShow
 * disables the other windows and FormHide enables them again. Abort merely sets Terminated, which
 * the running operation has to poll while it lets messages run. Background mode borrows
 * Application->OnRestore until Restore or Close puts the saved handler back.
 */
#include "engine/ui/VDRDlgWait.h"

#include <QApplication>

TfrmWait::TfrmWait()
    : lMessage(this), btnCancel(this), pb(this), btnBgMode(this) {
  SetName("frmWait");
  SetCaption("Please Wait...");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setFont(QFont("MS Sans Serif", 8));
  setCursor(Qt::WaitCursor);
  setFixedSize(312, 118);
  CenterOnScreen();

  lMessage.setGeometry(0, 0, 312, 49);
  lMessage.setAlignment(Qt::AlignCenter);
  lMessage.setWordWrap(true);
  lMessage.setText("Wait...");

  btnCancel.setGeometry(104, 89, 75, 25);
  btnCancel.setText("Abort");
  connect(&btnCancel, &QPushButton::clicked, this, [this] { ui::guarded([this] { btnCancelClick(); }); });

  pb.setGeometry(16, 64, 281, 16);
  pb.setRange(0, 100);
  pb.setValue(0);
  pb.setTextVisible(false);

  btnBgMode.setGeometry(192, 88, 105, 25);
  btnBgMode.setText("Background Mode");
  connect(&btnBgMode, &QPushButton::clicked, this, [this] { ui::guarded([this] { btnBgModeClick(); }); });

  ShowTimer.SetEnabled(false);
  ShowTimer.SetInterval(500);
  ShowTimer.SetOnTimer([this] { ShowFormOnTimer(); });
  SetKeyPreview(true);
}

void TfrmWait::Show(const std::string& Text) {
  lMessage.setText(QString::fromUtf8(Text.c_str()));
  Terminated = false;
  btnCancel.setFocus();
  OldOnRestore = Application->OnRestore;
  IsShown = false;
  IsClosed = false;
  ShowTimer.SetEnabled(true);
}

void TfrmWait::ShowFormOnTimer() {
  ShowTimer.SetEnabled(false);
  // The qualified call reaches the base class method, which Show(Text) hides. A bar at 50 still
  // brings the window up, 51 does not.
  if (!IsClosed && pb.value() <= 50) TForm::Show();
  Application->ProcessMessages();
}

void TfrmWait::FormShow() {
  ShowTimer.SetEnabled(false);
  EActiveWindow = QApplication::activeWindow();
  // While the window is up, nothing else of the application takes input.
  EWindowList.clear();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Windows that are already disabled stay off the list, or FormHide would enable what something
    // else had disabled.
    if (window == this || !window->isVisible() || !window->isEnabled()) continue;
    window->setEnabled(false);
    EWindowList.emplace_back(window);
  }
  IsShown = true;
}

void TfrmWait::FormHide() {
  ShowTimer.SetEnabled(false);
  if (!IsShown) return;
  for (const QPointer<QWidget>& window : EWindowList) {
    // The QPointer is null if the window was destroyed in the meantime.
    if (window) window->setEnabled(true);
  }
  EWindowList.clear();
  if (EActiveWindow) EActiveWindow->activateWindow();
  IsShown = false;
}

void TfrmWait::FormKeyDown(int& key, Qt::KeyboardModifiers) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (key != Qt::Key_Escape && !enter) return;
  // Enter on the other button presses that button.
  if (enter && btnBgMode.hasFocus()) {
    btnBgMode.click();
  } else {
    btnCancel.click();
  }
  key = 0;
}

void TfrmWait::btnCancelClick() { Terminated = true; }

void TfrmWait::btnBgModeClick() {
  Application->OnRestore = [this] { Restore(); };
  Hide();
  Application->Minimize();
  Application->ProcessMessages();
}

void TfrmWait::Restore() {
  // Put back before Show, which saves whatever handler is set; the other way round it would save
  // this window's own.
  Application->OnRestore = OldOnRestore;
  Show(lMessage.text().toUtf8().toStdString());
  Application->ProcessMessages();
}

void TfrmWait::Close() {
  Application->OnRestore = OldOnRestore;
  Hide();
  Application->Restore();
  IsClosed = true;
  ShowTimer.SetEnabled(false);
}
