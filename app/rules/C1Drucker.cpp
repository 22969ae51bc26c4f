// The printer of a form family on this workstation: remembered in the
// workstation settings by its index in the printer list and its name.

#include <algorithm>

#include "app/data/PrinterPort.h"
#include "app/rules/C1Rules.h"
#include "platform/print/PrinterList.h"
#include "platform/print/SystemPrinter.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"

namespace {

// Workstation setting 93 + art holds the printer of family art.
constexpr int printer_setting = 93;
constexpr int system_default = -1;

class system_printers : public data::printer_port {
 public:
  std::vector<std::string> printers() override { return print::printer_names(); }
  std::string default_printer() override { return print::default_printer_name(); }
  bool select(int index) override {
    const std::vector<std::string> names = printers();
    const std::string name = index >= 0 && index < static_cast<int>(names.size()) ? names[index]
                                                                                    : default_printer();
    print::SystemPrinter::instance().set_printer_name(name);
    return print::SystemPrinter::instance().printer_name() == name;
  }
};

int index_of(const std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? system_default : static_cast<int>(it - names.begin());
}

}  // namespace

data::printer_port& TC1Rules::printers() {
  static system_printers system;
  return printer_port_ ? *printer_port_ : system;
}

std::string TC1Rules::getstandarddruckername() { return printers().default_printer(); }

int TC1Rules::getsetprinter(int art, const std::string& aktuell) {
  const int setting = printer_setting + art;
  if (EUD.FindKey({TVariant(setting)}))
    EUD.Edit();
  else
    EUD.Append();
  EUD.FieldByName("Art").SetAsInteger(setting);
  EUD.FieldByName("Ab").SetAsDateTime(Now());
  const std::vector<std::string> names = printers().printers();
  int index = system_default;
  if (!aktuell.empty()) {
    index = index_of(names, aktuell);
  } else {
    index = StrToIntDef(EUD.FieldByName("Wert").AsString(), system_default);
    if (index >= static_cast<int>(names.size())) index = system_default;
  }
  // Not installed (any more): the system's default, itself -1 with no name
  // when the list does not hold it.
  if (index < 0) index = index_of(names, printers().default_printer());
  EUD.FieldByName("Wert").SetAsString(IntToStr(index));
  EUD.FieldByName("Feld").SetAsString(index >= 0 ? names[index] : std::string());
  EUD.Post();
  if (!printers().select(index)) {
    printers().select(system_default);
    return system_default;
  }
  return index;
}
