/*
 * Shows a short text and hides itself through a one-second timer. FormShow starts the timer and
 * FormHide stops it, so a text set while the window is hidden uses up none of its second. SetText
 * on a visible window switches the timer off and on again to restart the count.
 */
#include "app/session/Timermessage_.h"

#include <QFont>

TTimermessage* Timermessage = nullptr;

TTimermessage::TTimermessage() : Label1(this) {
  SetName("Timermessage");
  SetCaption("Meldung");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  SetClientSize(320, 90);
  QFont bold(ui::program_font, 10);
  bold.setBold(true);
  Label1.setFont(bold);
  Label1.setAlignment(Qt::AlignCenter);
  Label1.setWordWrap(true);
  Label1.setGeometry(8, 8, 304, 74);
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1000);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
}

void TTimermessage::SetText(const std::string& text) {
  Label1.setText(QString::fromUtf8(text.c_str()));
  if (!Visible()) return;
  // The second counts from the newest text.
  Timer1.SetEnabled(false);
  Timer1.SetEnabled(true);
}

std::string TTimermessage::Text() const { return Label1.text().toUtf8().toStdString(); }

void TTimermessage::FormShow() { Timer1.SetEnabled(true); }

void TTimermessage::FormHide() { Timer1.SetEnabled(false); }

void TTimermessage::Timer1Timer() { Hide(); }
