#include "engine/foundation/VDRTextMatch.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/foundation/VDRCollation.h"

namespace {

// One character of a pattern against one of the text, in the engine's order.
bool SameChar(char a, char b, bool CaseInsensitive) {
  return a == b || VDRCompareAnsiText(std::string_view(&a, 1), std::string_view(&b, 1), CaseInsensitive) == 0;
}
bool SameChar(char16_t a, char16_t b, bool CaseInsensitive) {
  return a == b || VDRCompareWideText(std::u16string_view(&a, 1), std::u16string_view(&b, 1), CaseInsensitive) == 0;
}

// One pattern element: "%", "_" or a literal character (an escaped one
// included), with the number of pattern characters it takes.
template <class Char>
struct element {
  Char Literal;
  size_t Used;
  bool AnyRun;
  bool AnyOne;
};

template <class Char>
element<Char> ElementAt(std::basic_string_view<Char> Pattern, size_t At, bool UseEscape, Char EscapeChar) {
  const Char p = Pattern[At];
  if (p == Char('%')) return {p, 1, true, false};
  if (p == Char('_')) return {p, 1, false, true};
  if (UseEscape && p == EscapeChar && At + 1 < Pattern.size()) return {Pattern[At + 1], 2, false, false};
  return {p, 1, false, false};
}

// Two pointers: on a mismatch only the last "%" seen takes one more
// character, which is enough because every other element matches exactly
// one. No recursion, and in practice linear in the text.
template <class Char>
bool Match(std::basic_string_view<Char> Str, std::basic_string_view<Char> Pattern, bool UseEscape, Char EscapeChar,
           bool CaseInsensitive) {
  constexpr size_t None = std::basic_string_view<Char>::npos;
  size_t s = 0, p = 0;
  size_t RunPattern = None, RunStr = 0;
  while (s < Str.size()) {
    if (p < Pattern.size()) {
      const element<Char> E = ElementAt(Pattern, p, UseEscape, EscapeChar);
      if (E.AnyRun) {
        p += E.Used;
        RunPattern = p;
        RunStr = s;
        continue;
      }
      if (E.AnyOne || SameChar(E.Literal, Str[s], CaseInsensitive)) {
        p += E.Used;
        ++s;
        continue;
      }
    }
    if (RunPattern == None) return false;
    p = RunPattern;
    s = ++RunStr;
  }
  while (p < Pattern.size() && Pattern[p] == Char('%')) ++p;
  return p == Pattern.size();
}

template <class Map>
std::u16string MapCase(std::u16string_view S, Map map) {
  std::u16string out;
  out.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    UChar32 c;
    U16_NEXT(S.data(), i, S.size(), c);
    const UChar32 m = map(c);
    if (U_IS_BMP(m)) {
      out += static_cast<char16_t>(m);
    } else {
      out += U16_LEAD(m);
      out += U16_TRAIL(m);
    }
  }
  return out;
}

}  // namespace

bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool UseEscape, char EscapeChar,
                       bool CaseInsensitive) {
  return Match(Str, Pattern, UseEscape, EscapeChar, CaseInsensitive);
}

bool IsWideStrMatchPattern(std::u16string_view Str, std::u16string_view Pattern, bool UseEscape, char16_t EscapeChar,
                           bool CaseInsensitive) {
  return Match(Str, Pattern, UseEscape, EscapeChar, CaseInsensitive);
}

std::u16string WideUpperCase(std::u16string_view S) { return MapCase(S, [](UChar32 c) { return u_toupper(c); }); }

std::u16string WideLowerCase(std::u16string_view S) { return MapCase(S, [](UChar32 c) { return u_tolower(c); }); }

bool IsNAN(long double X) { return std::isnan(X) || std::isinf(X); }

long double DecimalRound(long double Value, int Digits, long double Tolerance, TVDRRoundingMode Mode) {
  if (IsNAN(Value) || Mode == TVDRRoundingMode::None) return Value;
  long double m = 1;
  for (int i = 0; i < std::abs(Digits); ++i) m *= 10;
  const long double v = Digits >= 0 ? Value * m : Value / m;
  const long double e = Digits >= 0 ? std::fabs(Tolerance * Value) * m : std::fabs(Tolerance * Value) / m;
  // Nearest integer, ties to even (the default rounding of the processor).
  auto nearest = [](long double x) { return std::nearbyint(x); };
  long double n = 0;
  bool awayFromSign = false;
  switch (Mode) {
    case TVDRRoundingMode::HalfEven: {
      n = nearest(v - e);
      if (std::fmod(n, 2.0L) != 0) n = nearest(v + e);
      break;
    }
    case TVDRRoundingMode::HalfPos: n = nearest(v + e); break;
    case TVDRRoundingMode::HalfNeg: n = nearest(v - e); break;
    case TVDRRoundingMode::HalfDown: n = nearest(std::fabs(v) - e); awayFromSign = true; break;
    case TVDRRoundingMode::HalfUp: n = nearest(std::fabs(v) + e); awayFromSign = true; break;
    case TVDRRoundingMode::RndNeg: n = nearest(v + e - 0.5L); break;
    case TVDRRoundingMode::RndPos: n = nearest(v - e + 0.5L); break;
    case TVDRRoundingMode::RndDown: n = nearest(std::fabs(v) + e - 0.5L); awayFromSign = true; break;
    case TVDRRoundingMode::RndUp: n = nearest(std::fabs(v) - e + 0.5L); awayFromSign = true; break;
    case TVDRRoundingMode::None: break;
  }
  long double result = Digits >= 0 ? n / m : n * m;
  if (awayFromSign && Value < 0) result = -result;
  return result;
}

double DecimalRoundDbl(double Value, int Digits, TVDRRoundingMode Mode) {
  // The double nearest 5.481726184209375e-16.
  static const long double kTolerance = std::bit_cast<double>(uint64_t{0x3CC3C0000001E5EDull});
  // A double's smallest step is 4.9e-324 and it holds 17 digits: scaled by
  // 10^343 every one is a whole number, so more digits (or tens) change no
  // result; they would only cost a loop step each and, past 10^4932, make
  // the scale infinite and the result NaN.
  constexpr int kMaxDigits = 350;
  return static_cast<double>(DecimalRound(Value, std::clamp(Digits, -kMaxDigits, kMaxDigits), kTolerance, Mode));
}
