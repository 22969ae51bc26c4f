#pragma once

#include <cstdint>
#include <functional>

#include "engine/foundation/VDRError.h"

// The engine error code an action raises, 0 when it raises none.
inline int32_t NativeError(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVDRException& e) {
    return e.NativeError();
  }
  return 0;
}
