#pragma once
// The font colour of a control, its header or its grid, as the main window
// marks the field being edited and greys what series mode disables.

#include <QPalette>
#include <QWidget>

#include "platform/ui/Controls.h"

namespace mainwindow {

inline void font_colour(QWidget& widget, TColor colour) {
  QPalette palette = widget.palette();
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    palette.setColor(role, ui::to_qcolor(colour));
  widget.setPalette(palette);
}

}  // namespace mainwindow
