#include <QApplication>
#include <string>
#include <vector>

#include "tools/tableconv/Program.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tableconv::program(args);
}
