/*
 * Shows a message box naming a window class that this program version lacks.
 */
#include "app/mainwindow/Formulare.h"

#include "platform/ui/Dialogs.h"

namespace mainwindow {

void fehlendes_formular(const std::string& klasse) {
  ShowMessage("Das Fenster " + klasse + " ist in dieser Programmversion nicht vorhanden.");
}

}  // namespace mainwindow
