/*
 * Creates the guarded application object, then passes the arguments on without the program name in
 * argv[0].
 */
#include <string>
#include <vector>

#include "app/zr45v2/Programm.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/Probe.h"

int main(int argc, char* argv[]) {
  ui::guarded_application application(argc, argv);
  ui::install_probe_from_environment();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zr45v2::programm(args);
}
