#pragma once

#include <string>

#include "platform/rtl/Exceptions.h"

namespace os {

// A failed operating-system call: the errno value, the operation and the
// path it concerned, and the system's text for the code.
class OsError : public EOSError {
 public:
  OsError(int code, const std::string& operation, const std::string& path);

  int code() const { return ErrorCode(); }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }

 private:
  std::string operation_;
  std::string path_;
};

// The system's message for an errno value.
std::string error_text(int code);

// Throws OsError for the current errno.
[[noreturn]] void throw_errno(const std::string& operation, const std::string& path);

}  // namespace os
