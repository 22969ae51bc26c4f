// The child of the kill -9 soak: appends numbered rows until it is killed.
//
// Usage: zr_crash_soak_child <database file> <first number>
//        zr_crash_soak_child <database file> restructure

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "tests/crash/Soak.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database file> <first number>|restructure\n", argv[0]);
    return 2;
  }
  try {
    if (std::string(argv[2]) == "restructure") crash::run_restructure_child(argv[1], STDOUT_FILENO);
    crash::run_soak_child(argv[1], std::stoi(argv[2]), STDOUT_FILENO);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
