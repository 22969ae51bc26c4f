#include "app/session/Splash_.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace {

// The size of the splash's frame bevel, which its client area takes.
constexpr int kBevelWidth = 316;
constexpr int kBevelHeight = 280;

// The program's mark: its name in navy on a light panel.
QPixmap splash_picture() {
  QPixmap picture(292, 170);
  picture.fill(ui::to_qcolor(ui::program_colour));
  QPainter painter(&picture);
  painter.setPen(ui::to_qcolor(clNavy));
  QFont big(ui::program_font, 44);
  big.setBold(true);
  painter.setFont(big);
  painter.drawText(picture.rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, "ZR45");
  painter.setFont(QFont(ui::program_font, 11));
  painter.drawText(picture.rect().adjusted(0, 110, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   "Waren- und Leistungswirtschaft");
  return picture;
}

}  // namespace

TSplash::TSplash() : Image1(this), Label1(this), Label2(this) {
  SetName("Splash");
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  SetColor(clWhite);
  Image1.setGeometry(12, 12, 292, 170);
  Image1.setPixmap(splash_picture());
  Label1.setGeometry(12, 196, 292, 24);
  Label1.setAlignment(Qt::AlignCenter);
  Label1.setFont(QFont(ui::program_font, 11));
  Label1.setText("...wird geladen");
  Label2.setGeometry(12, 236, 292, 32);
  Label2.setAlignment(Qt::AlignCenter);
  Label2.setWordWrap(true);
  Label2.setFont(QFont(ui::program_font, 8));
  Label2.setText("Auftragsbearbeitung und Warenwirtschaft für kleine Betriebe");
}

void TSplash::FormCreate() {
  SetClientSize(kBevelWidth, kBevelHeight);
  // Never placed from stored geometry: always the middle of the screen.
  SetLeft((Screen->Width() - Width()) / 2);
  SetTop((Screen->Height() - Height()) / 2);
}
