#include <chrono>

#include "app/data/D1_.h"
#include "platform/ui/Forms.h"

bool wait(int ms) {
  const auto start = std::chrono::steady_clock::now();
  do Application->ProcessMessages();
  while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(ms));
  return true;
}
