/*
 * Builds the exception for failed system calls, joining operation, path and system text into one
 * message and keeping the parts for callers.
 */
#include "platform/os/OsError.h"

#include <cerrno>
#include <cstring>

namespace os {

namespace {

// Code 2 for "open" on "a" gives "open 'a': No such file or directory (2)"; an empty path is left
// out with its quotes.
std::string compose(int code, const std::string& operation, const std::string& path) {
  std::string text = operation;
  if (!path.empty()) text += " '" + path + "'";
  return text + ": " + error_text(code) + " (" + std::to_string(code) + ")";
}

}  // namespace

OsError::OsError(int code, const std::string& operation, const std::string& path)
    : EOSError(compose(code, operation, path), code),
      operation_(operation),
      path_(path) {}

std::string error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

// Call it right after the failure, before another call can change errno.
void throw_errno(const std::string& operation, const std::string& path) {
  throw OsError(errno, operation, path);
}

}  // namespace os
