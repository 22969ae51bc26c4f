#pragma once
// A Paradox table or one of its family files could not be read, written or
// deleted.

#include "platform/rtl/Exceptions.h"

namespace paradox {

class ParadoxError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace paradox
