/*
 * Converts between the platform's TDateTime, whose whole part counts days and whose fraction is
 * the time of day, and the engine's integer day numbers and milliseconds. ISO texts pass through
 * one digit-group reader and then EncodeDate and EncodeTime. A date picture is split once, in the
 * TDateFormater constructor; printing, parsing, sizing and typing then walk that token list
 * without changing it. A token type doubles as an index into kWords, so table and enum must keep
 * the same order.
 */
#include "engine/foundation/VDRDate.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/foundation/VDRError.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// The platform counts days before 1899-12-30 as negative numbers whose
// fraction is still the time of day forward from midnight.
TDateTime CombineDateAndTime(double Days, double DayFraction) {
  // Day -1 at 06:00 is -1.25; adding the fraction would give -0.75, which reads back as day 0 at
  // 18:00.
  return Days < 0 ? Days - DayFraction : Days + DayFraction;
}

double TimeFraction(TDateTime Value) { return std::fabs(Value - std::trunc(Value)); }

}  // namespace

TDateTime VDRDateToDate(TVDRDate Value) { return static_cast<double>(Value) - VDRDateDelta; }

// Truncation toward zero also suits negative values: -1.25 becomes -1 and so day number 693593,
// where rounding down would give the day before.
TVDRDate DateToVDRDate(TDateTime Value) { return static_cast<TVDRDate>(std::trunc(Value) + VDRDateDelta); }

TDateTime VDRTimeToTime(TVDRTime Value) {
  const double t = static_cast<double>(Value) / VDRMSecsPerDay;
  // Whole days are dropped, so 86400000 gives 0 rather than 1 and cannot shift a date it is
  // combined with.
  return t - std::trunc(t);
}

namespace {

// Milliseconds of the day, rounded; a value that rounds up to midnight
// reports a whole day.
int64_t RoundedMSecs(TDateTime Value) { return Round(TimeFraction(Value) * VDRMSecsPerDay); }

}  // namespace

// The remainder turns a time that rounds up to a whole day into 0, as there is no date here to
// carry into.
TVDRTime TimeToVDRTime(TDateTime Value) { return static_cast<TVDRTime>(RoundedMSecs(Value) % VDRMSecsPerDay); }

TDateTime VDRDateTimeToDateTime(const TVDRDateTime& Value) {
  return CombineDateAndTime(VDRDateToDate(Value.Date), VDRTimeToTime(Value.Time));
}

TVDRDateTime DateTimeToVDRDateTime(TDateTime Value) {
  const int64_t ms = RoundedMSecs(Value);
  // Rounding up to midnight moves on to the next calendar day.
  if (ms >= VDRMSecsPerDay) return {DateToVDRDate(Value) + 1, 0};
  return {DateToVDRDate(Value), static_cast<TVDRTime>(ms)};
}

// ------------------------------------------------------------------ ISO texts

namespace {

// Reads digit groups of the given widths, each ended by any one non-digit
// character (or the end); the whole text must be used.
template <size_t N>
bool ReadIsoParts(const std::string& Text, const std::array<int, N>& Widths, std::array<Word, N>& Parts) {
  size_t i = 0;
  for (size_t p = 0; p < N; ++p) {
    const size_t start = i;
    unsigned value = 0;
    while (i < Text.size() && std::isdigit(static_cast<unsigned char>(Text[i]))) value = value * 10 + (Text[i++] - '0');
    // The digit count must match exactly, so "2024-1-05" fails on its second group. This also
    // rejects long digit runs whose value may have wrapped round.
    if (static_cast<int>(i - start) != Widths[p]) return false;
    Parts[p] = static_cast<Word>(value);
    // Steps over the separator, or one past the end after the last group: "2024-01-15" leaves i at
    // 11 with a size of 10, hence the final test with >=.
    ++i;
  }
  return i >= Text.size();
}

}  // namespace

// Value is written only once the shape is accepted, so a false result leaves the caller's variable
// as it was.
bool ISODateStrToDate(const std::string& Text, TDateTime& Value) {
  std::array<Word, 3> p{};
  if (!ReadIsoParts(Text, std::array{4, 2, 2}, p)) return false;
  Value = EncodeDate(p[0], p[1], p[2]);
  return true;
}

bool ISOTimeStrToTime(const std::string& Text, TDateTime& Value) {
  std::array<Word, 3> p{};
  if (!ReadIsoParts(Text, std::array{2, 2, 2}, p)) return false;
  Value = EncodeTime(p[0], p[1], p[2], 0);
  return true;
}

bool ISOTimeStampStrToDateTime(const std::string& Text, TDateTime& Value) {
  std::array<Word, 6> p{};
  if (!ReadIsoParts(Text, std::array{4, 2, 2, 2, 2, 2}, p)) return false;
  Value = CombineDateAndTime(EncodeDate(p[0], p[1], p[2]), EncodeTime(p[3], p[4], p[5], 0));
  return true;
}

// ------------------------------------------------------------- date pictures

namespace {

struct PictureWord {
  std::string_view Word;
  int MaxWidth;
};

// Indexed by TDateFormatType; dfText has no word.
constexpr std::array<PictureWord, 26> kWords = {{
    {"YYYY", 4}, {"YY", 2}, {"YEAR", 4}, {"Q", 1},    {"MONTH", 9}, {"MON", 3}, {"MM", 2},  {"M", 2},   {"RM", 4},
    {"DDD", 3},  {"DD", 2}, {"DAY", 12}, {"DY", 4},   {"DW", 2},    {"D", 2},   {"HH12", 2}, {"HH24", 2}, {"HH", 2},
    {"H12", 2},  {"H24", 2}, {"H", 2},   {"NN", 2},   {"N", 2},     {"SS", 2},  {"S", 2},   {"AMPM", 2},
}};
constexpr size_t kLongestWord = 5;

// Relies on the hour, minute, second and AM/PM types standing together in the enum, from dfHH12 to
// dfAMPM.
bool IsTimeToken(TDateFormatType T) { return T >= dfHH12 && T <= dfAMPM; }

[[noreturn]] void UnknownType() { throw Exception("Unknown DateFormatType"); }

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.2d", v);
  return buf;
}

// Entry Number (from 1) of a name table; empty for the zero month and day
// that a date outside the years 1 to 9999 decodes to.
template <typename Table>
std::string NameAt(const Table& Names, int Number) {
  if (Number < 1 || static_cast<size_t>(Number) > Names.size()) return {};
  return std::string(Names[static_cast<size_t>(Number - 1)]);
}

std::string Roman(int Month) {
  static constexpr std::array<std::string_view, 12> kRoman = {"I",   "II",  "III", "IV", "V",  "VI",
                                                               "VII", "VIII", "IX", "X",  "XI", "XII"};
  return NameAt(kRoman, Month);
}

// Reads Width characters at Pos as a number.
int ReadNumber(const std::string& Text, size_t& Pos, size_t Width) {
  // The bounds test keeps substr from throwing when earlier tokens have used up the text. Pos
  // moves on by Width even then, so it can lie past the end.
  const std::string part = Pos < Text.size() ? Text.substr(Pos, Width) : std::string();
  Pos += Width;
  return StrToInt(part);
}

// One digit when the character after it is not a digit, else two.
int ReadShortNumber(const std::string& Text, size_t& Pos) {
  // Only the second character decides: "5.3" reads one character, "15.3" two.
  const bool twoDigits = Pos + 1 < Text.size() && std::isdigit(static_cast<unsigned char>(Text[Pos + 1]));
  return ReadNumber(Text, Pos, twoDigits ? 2 : 1);
}

}  // namespace

// Tries picture words at each position from the longest candidate down, ignoring case, so "YYYY"
// is not taken as two "YY" nor "MONTH" as "MON" and "TH". Characters that start no word gather in
// pending, which is flushed before the next word or quoted part to keep the order. "DD.MM" becomes
// dfDD, the text "." and dfMM.
TDateFormater::TDateFormater(const std::string& DateFormat) {
  std::string pending;
  auto flush = [&](std::string Text) {
    if (!Text.empty()) FDateFormat.push_back({dfText, std::move(Text)});
  };
  size_t i = 0;
  while (i < DateFormat.size()) {
    const char c = DateFormat[i];
    if (c == '\'' || c == '"') {
      const size_t close = DateFormat.find(c, i + 1);
      // The search is for the opening quote character, so the other kind may appear inside.
      // Without a closing quote the literal runs to the end of the picture.
      const size_t end = close == std::string::npos ? DateFormat.size() : close;
      flush(std::exchange(pending, {}));
      flush(DateFormat.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    bool matched = false;
    for (size_t len = std::min(kLongestWord, DateFormat.size() - i); len >= 1 && !matched; --len) {
      const std::string candidate = DateFormat.substr(i, len);
      const std::string upper = UpperCase(candidate);
      for (size_t w = 0; w < kWords.size(); ++w) {
        if (kWords[w].Word != upper) continue;
        flush(std::exchange(pending, {}));
        FDateFormat.push_back({static_cast<TDateFormatType>(w), candidate});
        i += len;
        matched = true;
        break;
      }
    }
    if (!matched) pending += DateFormat[i++];
  }
  flush(std::move(pending));
}

std::string TDateFormater::ToString(TDateTime DateTime) const {
  const auto& fs = rtl::format_settings();
  Word year, month, day, hour, minute, second, msec;
  DecodeDate(DateTime, year, month, day);
  DecodeTime(DateTime, hour, minute, second, msec);
  std::string out;
  for (const auto& t : FDateFormat) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%.4d", year);
        out += buf;
        break;
      }
      case dfYY: out += TwoDigits(year % 100); break;
      // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
      case dfQ: out += std::to_string((month - 1) / 3 + 1); break;
      case dfMONTH: out += NameAt(fs.LongMonthNames, month); break;
      case dfMON: out += NameAt(fs.ShortMonthNames, month); break;
      case dfMM: out += TwoDigits(month); break;
      case dfM: out += std::to_string(month); break;
      case dfRM: out += Roman(month); break;
      case dfDDD: out += NameAt(fs.ShortDayNames, DayOfWeek(DateTime)); break;
      case dfDD: out += TwoDigits(day); break;
      case dfDAY: out += NameAt(fs.LongDayNames, DayOfWeek(DateTime)); break;
      case dfDY: out += std::to_string(DayOfTheYear(DateTime)); break;
      case dfDW: out += std::to_string(DayOfTheWeek(DateTime)); break;
      case dfD: out += std::to_string(day); break;
      case dfHH12:
      case dfHH: out += TwoDigits(hour % 12); break;
      case dfHH24: out += TwoDigits(hour); break;
      case dfH12:
      case dfH: out += std::to_string(hour % 12); break;
      case dfH24: out += std::to_string(hour); break;
      case dfNN: out += TwoDigits(minute); break;
      case dfN: out += std::to_string(minute); break;
      case dfSS: out += TwoDigits(second); break;
      case dfS: out += std::to_string(second); break;
      case dfAMPM: out += hour > 11 ? "PM" : "AM"; break;
      case dfText: out += t.Text; break;
      default: UnknownType();
    }
  }
  return out;
}

// Moves a cursor through Text token by token and encodes only after the last one, so day, month
// and year may come in any order. An AM/PM word adjusts the hour read so far and therefore has to
// follow the hour token.
TDateTime TDateFormater::ToDate(const std::string& Text) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  size_t pos = 0;
  for (const auto& t : FDateFormat) {
    switch (t.TokenType) {
      case dfYYYY:
      case dfYEAR: year = ReadNumber(Text, pos, 4); break;
      case dfYY: {
        const int yy = ReadNumber(Text, pos, 2);
        // Two-digit years pivot at 30: 29 means 2029 and 30 means 1930.
        year = yy < 30 ? yy + 2000 : yy + 1900;
        break;
      }
      // A quarter stands for its first month: 3 gives 3 * 3 - 2 = 7, July.
      case dfQ: month = 3 * ReadNumber(Text, pos, 1) - 2; break;
      case dfMM: month = ReadNumber(Text, pos, 2); break;
      case dfM: month = ReadShortNumber(Text, pos); break;
      case dfDD: day = ReadNumber(Text, pos, 2); break;
      case dfD: day = ReadShortNumber(Text, pos); break;
      case dfHH12:
      case dfHH:
      case dfH24: hour = ReadShortNumber(Text, pos); break;
      case dfHH24: hour = ReadNumber(Text, pos, 2); break;
      case dfNN: minute = ReadNumber(Text, pos, 2); break;
      case dfN: minute = ReadShortNumber(Text, pos); break;
      case dfSS: second = ReadNumber(Text, pos, 2); break;
      case dfS: second = ReadShortNumber(Text, pos); break;
      case dfAMPM: {
        const std::string word = pos < Text.size() ? Text.substr(pos, 2) : std::string();
        pos += 2;
        const std::string upper = UpperCase(word);
        if (upper == "PM")
          hour += 12;
        else if (upper != "AM")
          throw EVDRException(30129, "AM/PM word expected, but '%s' found", word);
        break;
      }
      // Literal text is passed over by its length and not compared, so "15/01" also reads under
      // "DD.MM".
      default: pos += t.Text.size();  // skipped
    }
  }
  // A part the picture does not mention stays 0, and one such part makes the whole date day 0. A
  // time-only picture thus yields a pure fraction of a day.
  const TDateTime date = (year == 0 || month == 0 || day == 0)
                             ? 0.0
                             : EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
  const TDateTime time = EncodeTime(static_cast<Word>(hour), static_cast<Word>(minute), static_cast<Word>(second), 0);
  return CombineDateAndTime(date, time);
}

// Adds up literal lengths and table widths: "DD.MM.YYYY" gives 2 + 1 + 2 + 1 + 4 = 10. The
// comparison with dfText keeps the index inside kWords, since dfText is the enum's last value.
int32_t TDateFormater::GetStringMaxSize() const {
  int32_t size = 0;
  for (const auto& t : FDateFormat) {
    if (t.TokenType == dfText)
      size += static_cast<int32_t>(t.Text.size());
    else if (t.TokenType < dfText)
      size += kWords[t.TokenType].MaxWidth;
    else
      UnknownType();
  }
  return size;
}

// Literal text has no say. A picture with both kinds of token, or with neither, is reported as
// aftDateTime.
TVDRAdvancedFieldType TDateFormater::GetDataType() const {
  bool hasDate = false, hasTime = false;
  for (const auto& t : FDateFormat) {
    if (t.TokenType == dfText) continue;
    (IsTimeToken(t.TokenType) ? hasTime : hasDate) = true;
  }
  if (hasTime && !hasDate) return aftTime;
  if (hasDate && !hasTime) return aftDate;
  return aftDateTime;
}

std::string TDateFormater::DebugGetTotenList() const {
  std::string out;
  int n = 0;
  for (const auto& t : FDateFormat) {
    out += std::to_string(++n);
    out += t.TokenType == dfText ? std::string(" <dfText>") : " <df" + std::string(kWords[t.TokenType].Word);
    out += "> = '" + t.Text + "'\r\n";
  }
  return out;
}
