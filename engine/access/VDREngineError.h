#pragma once
// Record-level failures the local cursor reports after a change, and the
// two routines that raise them.

#include <cstdint>
#include <string>

#include "platform/db/DBTypes.h"

class EVDREngineError : public EDatabaseError {
 public:
  // Another user holds the record or the table.
  static constexpr int32_t kRecordLocked = -12;
  static constexpr int32_t kTableLocked = -13;

  // ErrMessage is used only for a failed constraint (-8); every other code
  // carries its own text.
  EVDREngineError(int32_t ErrorCode, const std::string& ErrMessage);

  int32_t ErrorCode() const noexcept { return FErrorCode; }
  const std::string& ErrorMessage() const noexcept { return FErrorMessage; }

 private:
  int32_t FErrorCode;
  std::string FErrorMessage;
};

[[noreturn]] void DbiError(int32_t ErrorCode, const std::string& ErrorMessage);
// Nothing for code 0, else DbiError.
void Check(int32_t ErrorCode, const std::string& ErrorMessage);
