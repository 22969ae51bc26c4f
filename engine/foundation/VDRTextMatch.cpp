#include "engine/foundation/VDRTextMatch.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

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

// Recurses only at "%", so the depth is bounded by the pattern, not the text.
template <class Char>
bool Match(std::basic_string_view<Char> Str, std::basic_string_view<Char> Pattern, bool UseEscape, Char EscapeChar,
           bool CaseInsensitive) {
  for (;;) {
    // A trailing run of "%" matches anything, the empty rest included.
    if (!Pattern.empty() && Pattern.find_first_not_of(Char('%')) == Pattern.npos) return true;
    if (Str.empty()) return Pattern.empty();
    if (Pattern.empty()) return false;
    const Char p = Pattern.front();
    if (p == Char('%')) {
      const auto rest = Pattern.substr(1);
      for (size_t i = 0; i < Str.size(); ++i)
        if (Match(Str.substr(i), rest, UseEscape, EscapeChar, CaseInsensitive)) return true;
      return false;
    }
    size_t used = 1;
    if (p != Char('_')) {
      Char literal = p;
      if (UseEscape && p == EscapeChar && Pattern.size() > 1) {
        literal = Pattern[1];
        used = 2;
      }
      if (!SameChar(literal, Str.front(), CaseInsensitive)) return false;
    }
    Str.remove_prefix(1);
    Pattern.remove_prefix(used);
  }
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
  return static_cast<double>(DecimalRound(Value, Digits, kTolerance, Mode));
}
