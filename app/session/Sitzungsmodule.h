#pragma once
// The modules of a company session are made by class name: each later
// folder registers its class at program start (app/zr45v2), so the session
// opens them without knowing their headers. A class nobody registered is
// left out, except the main window, which falls back to the small session
// window of this folder. The central data module TC1 with its rules lies
// below this folder and is made directly.

#include <functional>
#include <memory>
#include <string>

class TForm;

namespace session {

// The class names of the session's modules, in the order they are made.
inline constexpr const char* kModulB1 = "TB1";
inline constexpr const char* kModulA1DataModule = "TA1DataModule";
inline constexpr const char* kModulPLDataModule = "TPLDataModule";
inline constexpr const char* kModulEmail = "TEmail";
inline constexpr const char* kModulA1 = "TA1";
inline constexpr const char* kModulSizes = "TSizes";

// One module of a running session; releasing it ends its part.
class sitzungsmodul {
 public:
  virtual ~sitzungsmodul() = default;
};

// The session's main window: shown modally; its end code `condition` says
// whether the files go back (0) or not (2).
class sitzungsfenster : public sitzungsmodul {
 public:
  virtual TForm& fenster() = 0;
  virtual int condition() const = 0;
  virtual void setcondition(int code) = 0;
};

using modulfabrik = std::function<std::unique_ptr<sitzungsmodul>()>;

// Registers (or replaces) the factory of a class; an empty factory removes it.
void registriere_modul(const std::string& klasse, modulfabrik fabrik);
bool modul_registriert(const std::string& klasse);

// Null when the class is not registered.
std::unique_ptr<sitzungsmodul> erzeuge_modul(const std::string& klasse);

// Keeps the registry as it was for the scope's life (tests register fakes).
class registrierung_sichern {
 public:
  registrierung_sichern();
  ~registrierung_sichern();
  registrierung_sichern(const registrierung_sichern&) = delete;
  registrierung_sichern& operator=(const registrierung_sichern&) = delete;

 private:
  struct stand;
  std::unique_ptr<stand> stand_;
};

}  // namespace session
