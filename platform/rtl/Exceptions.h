#pragma once
// Base exceptions of the runtime layer. Every exception the system's code
// raises or catches by the runtime's names derives from Exception.

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Silent exception: ends an operation without a message to the user.
class EAbort : public Exception {
 public:
  EAbort();
  using Exception::Exception;
};

class EConvertError : public Exception { using Exception::Exception; };
class ERangeError : public Exception { using Exception::Exception; };
class EListError : public Exception { using Exception::Exception; };
class EStringListError : public EListError { using EListError::EListError; };
class EIniFileException : public Exception { using Exception::Exception; };

// Operating-system failure; ErrorCode is the errno value.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int error_code);
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

class EInOutError : public EOSError { using EOSError::EOSError; };

class EStreamError : public Exception { using Exception::Exception; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };

// Raises EAbort.
[[noreturn]] void Abort();
