#pragma once
// Binary-to-text formats beside the ciphers; Base64 is the default.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

class EStringFormat : public Exception { using Exception::Exception; };

// The plain format copies bytes unchanged.
class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  virtual int32_t FormatID() const { return 1; }
  virtual std::string_view Name() const { return "copy Input to Output"; }
  // Binary to text; size -1 takes value up to its zero byte.
  virtual std::string StrTo(const void* value, int64_t size) const;
  // Text to binary.
  virtual std::string ToStr(const void* value, int64_t size) const;
};

// RFC 2045 alphabet with "=" padding, no line breaks; decoding skips
// characters outside the alphabet.
class TStringFormat_MIME64 final : public TStringFormat {
 public:
  int32_t FormatID() const override { return 4196; }
  std::string_view Name() const override { return "MIME Base 64"; }
  std::string StrTo(const void* value, int64_t size) const override;
  std::string ToStr(const void* value, int64_t size) const override;
};

inline constexpr int32_t kDefaultStringFormat = 4196;

// The format with that id (-1: the default); nullptr when there is none.
const TStringFormat* StringFormat(int32_t format_id);
// Through the format with that id; EStringFormat "String Format "<id>" not
// exists." when there is none.
std::string StrToFormat(const void* value, int64_t size, int32_t format_id);
std::string FormatToStr(const void* value, int64_t size, int32_t format_id);
