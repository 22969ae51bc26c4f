/*
 * Passes the arguments, without the program name, to tableconv::program and returns its exit code.
 */
#include <string>
#include <vector>

#include "platform/ui/EventGuard.h"
#include "tools/tableconv/Program.h"

int main(int argc, char* argv[]) {
  ui::guarded_application application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tableconv::program(args);
}
