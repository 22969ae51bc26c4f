// A read-only view of the program's windows for the desktop tests, which
// drive the real program only through the X server and need to know where
// its windows and controls are on the screen.
//
// Under the test switch ZR45_UI_PROBE=<folder> the program looks for the
// file <folder>/request every few milliseconds from its message loop (also
// inside modal loops). Its content is an id; the program answers with
// <folder>/answer.json carrying that id: every shown window (title, class,
// name, frame and client rectangle on the screen, the screen's available
// rectangle, modal, active, the layout check's faults) with its shown
// controls (kind, class, name, rectangle on the screen, text, enabled,
// checked, read-only, the label beside it, the group box it sits in, its
// place in the tab order, the items of menus, tab bars and combo boxes, the
// sections of headers, the header and visible cells of tables), and the
// control with the keyboard focus. The request is removed first; the answer
// is written to a temporary file and renamed, so a reader never sees half
// of it. Nothing in the program is changed by the probe. Without the switch
// nothing is installed.
#pragma once

namespace ui {

// Installs the probe when the environment names its folder; once, after the
// application object exists.
void install_probe_from_environment();

}  // namespace ui
