#include "app/session/warnung_.h"

#include <QFont>

#include <algorithm>

Twarnung* warnung = nullptr;

namespace {
constexpr int margin = 10;
constexpr int text_width = 340;
constexpr int least_text_height = 90;
}  // namespace

Twarnung::Twarnung() : Label1(this) {
  SetName("warnung");
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  SetClientSize(text_width + 2 * margin, least_text_height + 2 * margin);
  SetColor(clRed);
  QFont bold(ui::program_font, 11);
  bold.setBold(true);
  Label1.setFont(bold);
  QPalette palette = Label1.palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  Label1.setPalette(palette);
  Label1.setWordWrap(true);
  Label1.setAlignment(Qt::AlignCenter);
  Label1.setGeometry(margin, margin, text_width, least_text_height);
  Timer1.SetEnabled(false);
  Timer1.SetInterval(6000);
  Timer1.SetOnTimer([this] { Timer1Timer(); });
}

// Whoever shows the window sets its text first: the window grows to the
// lines the text wraps into, so that its last line shows whole.
void Twarnung::FormShow() {
  const int text_height = std::max(least_text_height, Label1.heightForWidth(text_width));
  Label1.resize(text_width, text_height);
  SetClientSize(text_width + 2 * margin, text_height + 2 * margin);
}

void Twarnung::Timer1Timer() {
  Timer1.SetEnabled(false);
  Close();
}
