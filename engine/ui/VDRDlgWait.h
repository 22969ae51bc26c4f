// The engine's progress window of long database operations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TfrmWait : public TForm {
  Q_OBJECT

 public:
  TfrmWait();

  // Shows Text and starts the delay after which the window appears.
  void Show(const std::string& Text);
  void ShowFormOnTimer();
  void btnCancelClick();
  void btnBgModeClick();
  // The application is back from the background: the window comes back
  // after the delay.
  void Restore();
  void Close();

  QLabel lMessage;
  QPushButton btnCancel;
  QProgressBar pb;
  QPushButton btnBgMode;
  TTimer ShowTimer;

  std::vector<QPointer<QWidget>> EWindowList;
  QPointer<QWidget> EActiveWindow;
  std::function<void()> OldOnRestore;
  bool IsShown = false;
  bool IsClosed = false;
  // The user's abort request.
  bool Terminated = false;

 protected:
  void FormShow() override;
  void FormHide() override;
  void FormKeyDown(int& key, Qt::KeyboardModifiers shift) override;
};
