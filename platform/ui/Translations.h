// Qt's own dialogs (print, page set-up, file, colour, font) and standard
// buttons in German, as every text the program shows.
#pragma once

namespace ui {

// Loads Qt's German translations from Qt's translations folder into the
// running application, once; false when they are not installed (the
// dialogs then stay in Qt's English).
bool install_german_translations();

}  // namespace ui
