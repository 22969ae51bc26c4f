#pragma once
// "Text/ HTML bearbeiten": a plain editor for a text that may hold HTML,
// with "Testen" showing the current text in the desktop's browser for a
// moment. The caller fills Memo1 and copies its lines back afterwards.

#include <chrono>
#include <string>

#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

class TEditor : public TForm {
  Q_OBJECT

 public:
  static constexpr int design_width = 520;
  static constexpr int design_height = 380;

  TEditor();

  QPlainTextEdit Memo1;
  TPanel Panel1;  // bottom
  QPushButton Testen, Fertig;

  // Writes the text to a file of the private temp folder, hands it to the
  // desktop, waits with the window responsive and deletes the file.
  void TestenClick();

  // How long the shown file lives; tests shorten it.
  static std::chrono::milliseconds wartezeit;

 protected:
  void FormResize() override;
};
