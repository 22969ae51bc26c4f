#include "app/session/warnung_.h"

#include <QFont>

Twarnung* warnung = nullptr;

Twarnung::Twarnung() : Label1(this) {
  SetName("warnung");
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  SetClientSize(360, 110);
  SetColor(clRed);
  QFont bold(ui::program_font, 11);
  bold.setBold(true);
  Label1.setFont(bold);
  QPalette palette = Label1.palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  Label1.setPalette(palette);
  Label1.setWordWrap(true);
  Label1.setAlignment(Qt::AlignCenter);
  Label1.setGeometry(10, 10, 340, 90);
  Timer1.SetEnabled(false);
  Timer1.SetInterval(6000);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
}

void Twarnung::Timer1Timer() {
  Timer1.SetEnabled(false);
  Close();
}
