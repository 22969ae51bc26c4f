/*
 * Turns binary values into text and back through one of two formats, chosen by a numeric id.
 * StrToFormat and FormatToStr look the id up in StringFormat, raise EStringFormat when it has no
 * match, and pass the bytes on to the format object's StrTo or ToStr. Both directions read their
 * input through bytes_of, so a negative size means zero-terminated text throughout.
 */
#include "engine/foundation/VDRStringFormat.h"

#include <array>
#include <cstring>

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string_view bytes_of(const void* value, int64_t size) {
  const char* text = static_cast<const char*>(value);
  // A null value with a negative size gives an empty view; with a size of zero or more, the
  // pointer and size are taken as given.
  if (size < 0) return text ? std::string_view(text) : std::string_view();
  return std::string_view(text, static_cast<size_t>(size));
}

const TStringFormat& format_or_raise(int32_t format_id) {
  const TStringFormat* format = StringFormat(format_id);
  if (!format) throw EStringFormat("String Format \"" + std::to_string(format_id) + "\" not exists.");
  return *format;
}

}  // namespace

std::string TStringFormat::StrTo(const void* value, int64_t size) const { return std::string(bytes_of(value, size)); }

std::string TStringFormat::ToStr(const void* value, int64_t size) const { return std::string(bytes_of(value, size)); }

std::string TStringFormat_MIME64::StrTo(const void* value, int64_t size) const {
  const std::string_view in = bytes_of(value, size);
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (size_t i = 0; i < in.size(); i += 3) {
    const size_t n = std::min<size_t>(3, in.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) group = (group << 8) | (k < n ? static_cast<uint8_t>(in[i + k]) : 0);
    // n input bytes fill n + 1 digits and "=" pads the rest: the single byte "M" (77) gives digits
    // 19 and 16, so "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

std::string TStringFormat_MIME64::ToStr(const void* value, int64_t size) const {
  const std::string_view in = bytes_of(value, size);
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  for (char c : in) {
    const size_t digit = kAlphabet.find(c);
    if (digit == std::string_view::npos) continue;
    group = (group << 6) | static_cast<uint32_t>(digit);
    bits += 6;
    // "TQ==" collects 12 bits, emits the top 8 (77, "M") and drops the 4 left over.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

const TStringFormat* StringFormat(int32_t format_id) {
  // Function-local statics, so the returned pointers stay valid and callers must not delete them.
  static const TStringFormat copy;
  static const TStringFormat_MIME64 mime64;
  if (format_id == -1) format_id = kDefaultStringFormat;
  for (const TStringFormat* format : {&copy, static_cast<const TStringFormat*>(&mime64)})
    if (format->FormatID() == format_id) return format;
  return nullptr;
}

std::string StrToFormat(const void* value, int64_t size, int32_t format_id) {
  return format_or_raise(format_id).StrTo(value, size);
}

std::string FormatToStr(const void* value, int64_t size, int32_t format_id) {
  return format_or_raise(format_id).ToStr(value, size);
}
