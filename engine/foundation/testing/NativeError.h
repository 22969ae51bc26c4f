#pragma once
// The tests of every engine layer ask which engine error an action raises;
// they share this one answer.

#include <cstdint>
#include <functional>

#include "engine/foundation/VDRError.h"

namespace engine_test {

// The native code of the engine error the action raises, 0 when it raises
// none. Other exceptions pass through.
inline int32_t native_error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVDRException& e) {
    return e.NativeError();
  }
  return 0;
}

}  // namespace engine_test
