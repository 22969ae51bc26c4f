#pragma once
// Numbers to text and back, and the runtime's Format. Every routine uses the
// fixed German settings unless a TFormatSettings is passed.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General form, 15 significant digits, shortest: FloatToStr(0.1 + 0.2) is "0,3".
std::string FloatToStr(double value, const TFormatSettings& fs = rtl::format_settings());

// precision: significant digits (at most 15 are meaningful); digits: decimals
// for ffFixed/ffNumber/ffCurrency, minimum exponent digits for ffExponent.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs = rtl::format_settings());

// Picture formatting: sections "pos;neg;zero", "0", "#", ".", ",", "E+"/"E-"/
// "e+"/"e-", quoted text. At most 15 significant digits. Like every routine
// here it rounds once, half away from zero, at the last digit shown, judged
// on the value's first 18 significant digits: FormatFloat("0", 2.5) is "3",
// FormatFloat("0.00", 1.005) is "1,00" (the double lies below 1.005). A value
// that rounds to zero shows no minus sign and takes the zero section.
std::string FormatFloat(std::string_view pattern, double value,
                        const TFormatSettings& fs = rtl::format_settings());

// Currency text: value rounded to four decimals, general form.
std::string CurrToStr(double value, const TFormatSettings& fs = rtl::format_settings());

// Strict parse: optional blanks around, sign, digits, the settings' decimal
// separator, exponent. No thousands separators. EConvertError otherwise.
double StrToFloat(std::string_view text, const TFormatSettings& fs = rtl::format_settings());
double StrToFloatDef(std::string_view text, double fallback,
                     const TFormatSettings& fs = rtl::format_settings());
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& fs = rtl::format_settings());
// As StrToFloat, then rounded to four decimals.
double StrToCurr(std::string_view text, const TFormatSettings& fs = rtl::format_settings());
bool TryStrToCurr(std::string_view text, double& value,
                  const TFormatSettings& fs = rtl::format_settings());

std::string IntToStr(int64_t value);
template <std::floating_point T>
std::string IntToStr(T value) = delete;  // Round or Trunc first
// Upper-case hex digits, at least `digits` of them; a negative value as its
// 64-bit two's complement.
std::string IntToHex(int64_t value, int digits);

// Integers: leading blanks, sign, decimal digits or "$"/"0x" hex.
// EConvertError when the text is no integer or out of range.
int StrToInt(std::string_view text);
int StrToIntDef(std::string_view text, int fallback);
bool TryStrToInt(std::string_view text, int& value);
int64_t StrToInt64(std::string_view text);
int64_t StrToInt64Def(std::string_view text, int64_t fallback);
bool TryStrToInt64(std::string_view text, int64_t& value);

namespace rtl {

// One argument of Format.
class format_arg {
 public:
  using value_type =
      std::variant<int, int64_t, uint64_t, double, std::string_view, const void*, char>;

  format_arg(int v) : value_(v) {}
  format_arg(long v) : value_(int64_t{v}) {}
  format_arg(long long v) : value_(int64_t{v}) {}
  format_arg(unsigned v) : value_(uint64_t{v}) {}
  format_arg(unsigned long v) : value_(uint64_t{v}) {}
  format_arg(unsigned long long v) : value_(uint64_t{v}) {}
  format_arg(double v) : value_(v) {}
  format_arg(char c) : value_(c) {}
  format_arg(const char* s) : value_(std::string_view(s ? s : "")) {}
  format_arg(const std::string& s) : value_(std::string_view(s)) {}
  format_arg(std::string_view s) : value_(s) {}
  format_arg(const void* p) : value_(p) {}

  const value_type& value() const { return value_; }

 private:
  value_type value_;
};

}  // namespace rtl

// Format("%s: %d", {name, n}). Specifiers: "%" [index ":"] ["-"] [width]
// ["." precision] type, width and precision may be "*"; types d u x e f g n m
// p s, "%%" for a percent sign. A missing argument or one of the wrong kind
// (an integer for %f, a number for %s) raises EConvertError. %x and %u show
// a negative int as 32 bits, a negative 64-bit integer as 64 bits.
std::string Format(std::string_view format, std::initializer_list<rtl::format_arg> args,
                   const TFormatSettings& fs = rtl::format_settings());
