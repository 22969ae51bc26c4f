#pragma once
// Forms of later folders the main window opens: made by class name through
// the session's module registry, so that this folder includes none of their
// headers. Each such folder registers its form at program start.

#include <memory>
#include <string>
#include <vector>

#include "app/session/Sitzungsmodule.h"

class TForm;
class TStrings;

namespace mainwindow {

// The class names the sales page opens.
inline constexpr const char* kTI1 = "TI1";
inline constexpr const char* kTJ1 = "TJ1";
inline constexpr const char* kTK1 = "TK1";
inline constexpr const char* kTL1 = "TL1";
inline constexpr const char* kTN1 = "TN1";

class formular : public session::sitzungsmodul {
 public:
  virtual TForm& fenster() = 0;
  // The form's text lists, one per usage the caller fills them with.
  virtual std::vector<TStrings*> textlisten() { return {}; }
};

// The form registered under klasse; without one the user is told which
// window is missing and the result is null.
std::unique_ptr<formular> erzeuge_formular(const std::string& klasse);

}  // namespace mainwindow
