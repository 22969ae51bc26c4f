#pragma once
// Failure of a drawing surface: a file that cannot be written, a printer
// that refuses a job, drawing on a surface that is not open.

#include <string>

#include "platform/rtl/Exceptions.h"

namespace print {

class PrintError : public Exception {
 public:
  enum class Code { not_open, cannot_start, cannot_write };
  PrintError(Code code, std::string message) : Exception(std::move(message)), code_(code) {}
  Code code() const noexcept { return code_; }

 private:
  Code code_;
};

}  // namespace print
