#pragma once

// Placing a window on the screen with the window manager's frame.

#include <QRect>

#include "platform/ui/Forms.h"

namespace ui {

// Sets the form's client area to client, moved and shrunk so that the window
// with its frame lies inside area. A real window manager adds the frame a
// moment after the window first shows; until then the frame is unknown, and
// the form is fitted in again as soon as it shows with its frame.
void place_on_screen(TForm& form, const QRect& client, const QRect& area);

// The client area only moved so that the window with its frame lies inside
// area; one larger than area keeps its top left corner inside.
QRect move_on_screen(QRect client, const QMargins& frame, const QRect& area);

// Every form as it shows: moved, never shrunk, so that its frame lies inside
// the free area of its screen; a form larger than that area keeps its top
// left corner, title bar included, on the screen. A form the program never
// placed is left where the window manager puts it, and moved once framed
// when its frame lies off the screen there.
void keep_on_screen(TForm& form);

// Places the form beside the field it was opened for: to its right, level
// with it, or to its left when the screen has no room on the right; inside
// the screen that shows the field.
void place_beside(TForm& form, const QWidget& field);

}  // namespace ui
