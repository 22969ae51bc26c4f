/*
 * Converts between TColor, with red in the lowest byte, and QColor, and paints widget backgrounds;
 * 0x0000FF becomes pure red and alpha is dropped.
 */
#include "platform/ui/Controls.h"

#include <QPalette>
#include <QWidget>

namespace ui {

QColor to_qcolor(TColor colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

TColor from_qcolor(const QColor& colour) {
  return static_cast<TColor>(colour.red()) | (static_cast<TColor>(colour.green()) << 8) |
         (static_cast<TColor>(colour.blue()) << 16);
}

void set_colour(QWidget& widget, TColor colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, to_qcolor(colour));
  widget.setPalette(palette);
  // Without this, a child widget would not paint the new Window colour.
  widget.setAutoFillBackground(true);
}

}  // namespace ui
