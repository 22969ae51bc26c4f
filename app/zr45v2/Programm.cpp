/*
 * Brings the program up in a fixed order: application object, translations, engine handlers and
 * modules first, then the folders, and last the session run, whose result becomes the exit code.
 */
#include "app/zr45v2/Programm.h"

#include <cstdlib>

#include "app/data/EngineMessages.h"
#include "app/session/Ordner.h"
#include "app/zr45v2/Module.h"
#include "app/session/Start.h"
#include "engine/ui/VDRUI.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Translations.h"

namespace zr45v2 {

int programm(const std::vector<std::string>& args) {
  Application->Initialize();
  ui::install_german_translations();
  VDRRegisterUIHandlers();
  module_registrieren();
  data::install_german_error_texts();
  session::Ordner ordner;
  ordner.daten = session::datenordner(args, [](const char* name) { return std::getenv(name); });
  ordner.programm = session::programmordner();
  // A data folder that cannot be made ends the start with a message and code 1, before the session
  // is given its folders.
  try {
    session::datenordner_anlegen(ordner.daten);
  } catch (const std::exception& e) {
    MessageDlg("Der Datenordner " + ordner.daten.string() + " kann nicht angelegt werden: " + e.what(),
               mtError, mbOK);
    return 1;
  }
  session::setze_ordner(ordner);
  ui::set_file_dialog_folder(ordner.daten.string());
  return session::programmlauf(session::Arbeitsplatz::dieser(), session::portparameter(args));
}

}  // namespace zr45v2
