#include "app/mainwindow/Formulare.h"

#include "platform/ui/Dialogs.h"

namespace mainwindow {

std::unique_ptr<formular> erzeuge_formular(const std::string& klasse) {
  std::unique_ptr<session::sitzungsmodul> modul = session::erzeuge_modul(klasse);
  if (auto* form = dynamic_cast<formular*>(modul.get()); form != nullptr) {
    modul.release();
    return std::unique_ptr<formular>(form);
  }
  ShowMessage("Das Fenster " + klasse + " ist in dieser Programmversion nicht vorhanden.");
  return nullptr;
}

}  // namespace mainwindow
