#pragma once
// LIKE matching of 8-bit and UTF-16 texts, wide case mapping, and decimal
// rounding in ten modes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool UseEscape, char EscapeChar,
                       bool CaseInsensitive);
bool IsWideStrMatchPattern(std::u16string_view Str, std::u16string_view Pattern, bool UseEscape,
                           char16_t EscapeChar, bool CaseInsensitive);

std::u16string WideUpperCase(std::u16string_view S);
std::u16string WideLowerCase(std::u16string_view S);

enum class TVDRRoundingMode : uint8_t {
  None,
  HalfEven,
  HalfPos,
  HalfNeg,
  HalfDown,
  HalfUp,
  RndNeg,
  RndPos,
  RndDown,
  RndUp
};

struct TVDRRoundingModeInfo {
  std::string_view Name;
  std::string_view Description;
};

// Indexed by TVDRRoundingMode.
inline constexpr std::array<TVDRRoundingModeInfo, 10> VDRRoundingModes = {{
    {"None", "No rounding."},
    {"HalfEven", "Round to nearest or to even whole number (a.k.a Bankers) "},
    {"HalfPos", "Round to nearest or toward positive"},
    {"HalfNeg", "Round to nearest or toward negative"},
    {"HalfDown", "Round to nearest or toward zero"},
    {"HalfUp", "Round to nearest or away from zero"},
    {"RndNeg", "Round toward negative. (a.k.a. Floor) "},
    {"RndPos", "Round toward positive. (a.k.a. Ceil ) "},
    {"RndDown", "Round toward zero. (a.k.a. Trunc) "},
    {"RndUp", "Round away from zero."},
}};

// Rounds to Digits fraction digits (negative: tens, hundreds ...); values
// within a relative Tolerance of a rounding boundary count as lying on it.
long double DecimalRound(long double Value, int Digits, long double Tolerance, TVDRRoundingMode Mode);
double DecimalRoundDbl(double Value, int Digits, TVDRRoundingMode Mode);
// NaN or infinite.
bool IsNAN(long double X);
