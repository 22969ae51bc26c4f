#include <chrono>

#include "app/data/D1_.h"
#include "platform/ui/Forms.h"

// The wait is measured on the program's clock, so a test that moves the
// clock on does not sleep; a clock held still ends it after the same time
// of real time instead of never.
bool wait(int ms) {
  constexpr double ms_per_day = 24.0 * 60 * 60 * 1000;
  const TDateTime start = Now();
  const auto real_start = std::chrono::steady_clock::now();
  do Application->ProcessMessages();
  while ((Now() - start) * ms_per_day <= ms &&
         std::chrono::steady_clock::now() - real_start <= std::chrono::milliseconds(ms));
  return true;
}
