// sqllogic: runs sqllogictest scripts on an engine. Exit status 1 when a
// record fails outside the deviation list, 2 when the arguments or a file
// cannot be used.

#include <iostream>

#include "tests/conformance/SltProgram.h"

int main(int argc, char** argv) {
  return conformance::SltProgram::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
