#pragma once
// How the central data module reaches the printers of the workstation: the
// list, the system's default and the current printer of the print layer.
// The rules install the system's; tests fake it.

#include <string>
#include <vector>

namespace data {

class printer_port {
 public:
  virtual ~printer_port() = default;
  virtual std::vector<std::string> printers() = 0;
  // The system's default printer; empty when there is none.
  virtual std::string default_printer() = 0;
  // Makes printer index of the list current, -1 the system's default;
  // false when that fails.
  virtual bool select(int index) = 0;
};

}  // namespace data
