// A writer of the multi-user kill soak: commits numbered transactions on a
// shared file until it is killed.
//
// Usage: zr_crash_multi_soak_child <database file> <writer> <first transaction>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "tests/crash/MultiUserSoak.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <database file> <writer> <first transaction>\n", argv[0]);
    return 2;
  }
  try {
    crash::run_multi_soak_writer(argv[1], std::stoi(argv[2]), std::stoi(argv[3]), STDOUT_FILENO);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
