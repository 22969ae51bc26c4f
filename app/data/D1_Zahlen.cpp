// Amounts, entered numbers, dates, holidays and bank working days.

#include <cmath>

#include "app/data/C1_.h"
#include "app/data/D1_.h"
#include "app/data/Money.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Rounding.h"
#include "platform/rtl/Strings.h"

namespace {

// Strict bound on both sides, used by gleich: 10 and 10,003 are equal, 10 and 10,004 are not, and
// amounts a whole cent apart are always unequal.
constexpr double cent_tolerance = 0.004;
// Bank transfers of today are executed when given until 15:01.
constexpr Word cut_off_hour = 15;
// First minute after the cut-off hour that is too late: 15:01:59 is still in time, 15:02:00 is
// not.
constexpr Word cut_off_minute = 2;

const TFormatSettings& settings() { return rtl::format_settings(); }

std::string without_first(std::string text, const std::string& part) {
  if (const size_t at = text.find(part); !part.empty() && at != std::string::npos) text.erase(at, part.size());
  return text;
}

std::string without_all(std::string text, char c) {
  std::erase(text, c);
  return text;
}

// Steps 2 and 3 of every amount: currency format, currency string removed.
// The amount is rounded as a merchant rounds before it is formatted, so that
// 5,355 shows 5,36 although its binary form lies below.
std::string currency_text(double x, int decimals) {
  // The blank between number and currency string is left over once the string is removed, so Trim
  // has to come last. Thousand separators stay in; callers that do not want them strip them from
  // the result.
  return Trim(without_first(FloatToStrF(rtl::round_money(x, decimals), ffCurrency, 15, decimals, settings()),
                            settings().CurrencyString));
}

double converted(double x, TDateTime d, std::string& name) { return x * C1->wf(d, name); }

}  // namespace

std::string formfloat(double x, TDateTime d) {
  std::string name;
  // A statement of its own, because this call fills name and the operands of + below have no fixed
  // order of evaluation.
  const double value = converted(x, d, name);
  return currency_text(value, settings().CurrencyDecimals) + " " + name;
}

// The converted amount as a bare number, without currency name and thousand separators: with
// German settings and a factor of 1, 1234.5 gives "1234,50".
std::string formfloatow(double x, TDateTime d) {
  std::string name;
  return without_all(currency_text(converted(x, d, name), settings().CurrencyDecimals), settings().ThousandSeparator);
}

// Differs from formfloat in taking its decimals from C1->nachkommastellen and in dropping the
// thousand separators.
std::string formfloatNKW(double x, TDateTime d) {
  std::string name;
  const double value = converted(x, d, name);
  return without_all(currency_text(value, C1->nachkommastellen), settings().ThousandSeparator) + " " + name;
}

// Converts nothing: a caller that wants another currency multiplies by the factor first, as
// money_text does.
std::string formfloatA(double x) {
  return without_all(currency_text(x, settings().CurrencyDecimals), settings().ThousandSeparator);
}

std::string formfloatNK(double x, int n) { return currency_text(x, n); }

std::string formfloat2(double x) { return IntToStr(Round(x)); }

// Expects a percentage, not a fraction; percent_text_one_decimal multiplies by 100 before it
// calls.
std::string formfloatproz(double x) { return FloatToStrF(x, ffFixed, 15, 1, settings()); }

std::string floattosqlstr(double x) {
  // Works on a copy, so that the decimal point needed in SQL does not change the separator for the
  // rest of the program.
  TFormatSettings sql = settings();
  sql.DecimalSeparator = '.';
  return FloatToStrF(rtl::round_money(x, settings().CurrencyDecimals), ffFixed, 15, settings().CurrencyDecimals, sql);
}

double dezreal(double x) { return rtl::round_money(x, settings().CurrencyDecimals); }

double cents_at(double x, TDateTime d) {
  std::string name;
  return data::cent_exact(x, C1->wf(d, name));
}

double line_amount_at(double epreis, double anzahl, TDateTime d) {
  std::string name;
  return data::line_total(epreis, anzahl, C1->wf(d, name), C1->nachkommastellen);
}

// Truncates toward zero instead of rounding: a total of 10 in 3 parts gives 6 for n = 2, from
// 6.67. parts must not be 0.
int gw(double total, double parts, double n) { return static_cast<int>(std::trunc(total / parts * n)); }

// Only thousand separators are removed before parsing, so any other extra text makes the result 0,
// the same as an entered zero.
double _strtofloat(std::string_view s) {
  double value = 0;
  return TryStrToFloat(without_all(std::string(s), settings().ThousandSeparator), value) ? value : 0;
}

// Drops currency signs, blanks and thousand separators: "1.234,50 €" becomes "1234,50" with German
// settings. A minus is kept wherever it stands, so "5-3" stays as it is and does not parse later.
std::string wbereinigt(std::string_view s) {
  std::string kept;
  for (char c : s)
    if ((c >= '0' && c <= '9') || c == '-' || c == settings().DecimalSeparator) kept += c;
  return kept;
}

// More lenient than _strtofloat: "12,50 €" gives 12.5 here and 0 there. Text without a readable
// number gives 0.
double WstrToFloat(std::string_view s) {
  double value = 0;
  const std::string cleaned = wbereinigt(s);
  return !cleaned.empty() && TryStrToFloat(cleaned, value) ? value : 0;
}

// The difference is taken to nine decimals first, so that an amount typed
// as 10,004 counts as 0,004 away from 10 and not as the binary 0,0039999...
bool gleich(double a, double b) {
  const double difference = std::round((b - a) * 1e9) / 1e9;
  return difference > -cent_tolerance && difference < cent_tolerance;
}
bool ungleich(double a, double b) { return !gleich(a, b); }

int jahr(TDateTime d) { return YearOf(d); }
int monat(TDateTime d) { return MonthOf(d); }
int tag(TDateTime d) { return DayOf(d); }

// Values below 1 hold no date beyond day zero and are replaced by the current moment, including
// its time of day.
TDateTime getdat(TDateTime d) { return d >= 1 ? d : Now(); }

TDateTime firstdayofmonth(TDateTime d) { return EncodeDate(YearOf(d), MonthOf(d), 1); }

TDateTime lastdayofmonth(TDateTime d) {
  return EncodeDate(YearOf(d), MonthOf(d), DaysInAMonth(YearOf(d), MonthOf(d)));
}

std::string datetostring(TDateTime d) {
  std::string format = UpperCase(settings().ShortDateFormat);
  // Widens a two-digit year to four digits: "DD.MM.YY" becomes "DD.MM.YYYY". The upper-casing
  // before it lets one count find both spellings of the letter.
  if (std::count(format.begin(), format.end(), 'Y') == 2) format.insert(format.find('Y'), "YY");
  return FormatDateTime(format, d);
}

std::string strichdatetostr(TDateTime d) {
  std::string text = DateToStr(d);
  for (char& c : text)
    if (c == '.' || c == '/' || c == ':') c = '-';
  return text;
}

std::string elsterdat(TDateTime d) { return FormatDateTime("yyyymmdd", d); }

// The dashes are quoted so that they are written literally, whatever date separator is set.
std::string sepadate(TDateTime d) { return FormatDateTime("yyyy\"-\"mm\"-\"dd", d); }

// Gregorian Easter Sunday in integer arithmetic; each division drops its remainder on purpose, so
// terms must not be merged or reordered. For 2024: c = 20, n = 10, k = 0, i = 4, j = 1, l = 3,
// which gives March 31.
TDateTime ostern(int year) {
  const int c = year / 100, n = year % 19, k = (c - 17) / 25;
  int i = (c - c / 4 - (c - k) / 3 + 19 * n + 15) % 30;
  // Changes i only when it is 28 or 29: 29 becomes 28, and 28 becomes 27 if n is above 10.
  i = i - (i / 28) * (1 - (i / 28) * (29 / (i + 1)) * ((21 - n) / 11));
  const int j = (year + year / 4 + i + 2 - c + c / 4) % 7;
  const int l = i - j;
  // l counts from March 28: up to 3 the day is in March, from 4 on this yields month 4, and the
  // next line takes off the 31 days of March.
  const int month = 3 + (l + 40) / 44;
  const int day = l + 28 - 31 * (month / 4);
  return EncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day));
}

namespace {

struct holiday {
  const char* name;
  // A fixed day, or days after Easter Sunday when month is 0.
  int month, day;
  std::vector<const char*> states;  // empty: every state
};

// The names are the keys feiertag looks up, and every row that applies to a state also closes the
// banks there for banktag.
const holiday holidays[] = {
    {"Neujahr", 1, 1, {}},
    {"Karfreitag", 0, -2, {}},
    {"Ostermontag", 0, 1, {}},
    {"1.Mai", 5, 1, {}},
    {"Heiligabend", 12, 24, {}},
    {"1.Weihnachtstag", 12, 25, {}},
    {"2.Weihnachtstag", 12, 26, {}},
    {"Silvester", 12, 31, {}},
    {"Himmelfahrt", 0, 39, {}},
    {"Pfingstmontag", 0, 50, {}},
    {"3.Oktober", 10, 3, {}},
    {"Drei Könige", 1, 6, {"BW", "BY", "SN"}},
    {"Fronleichnam", 0, 60, {"BW", "BY", "HE", "NW", "RP", "SL"}},
    {"Mariä Himmelfahrt", 8, 15, {"SL"}},
    {"Reformation", 10, 31, {"BB", "MV", "SN", "ST"}},
    {"Allerheiligen", 11, 1, {"BW", "BY", "NW", "RP", "SL"}},
    // Month 11, day 0: the last Wednesday before November 23.
    {"Buß und Bettag", 11, 0, {"SN"}},
};

TDateTime date_of(const holiday& h, int year) {
  if (h.month == 0) return ostern(year) + h.day;
  if (h.day != 0) return EncodeDate(static_cast<Word>(year), static_cast<Word>(h.month), static_cast<Word>(h.day));
  // Starts at the latest possible day and walks back at most six days; in 2026 November 22 is a
  // Sunday, so the result is November 18.
  TDateTime day = EncodeDate(static_cast<Word>(year), 11, 22);
  while (DayOfTheWeek(day) != 3) day -= 1;
  return day;
}

bool observed_in(const holiday& h, const std::string& land) {
  if (h.states.empty()) return true;
  for (const char* state : h.states)
    if (land == state) return true;
  return false;
}

}  // namespace

// Returns 0 both for an unknown name and for a holiday that the given state does not observe.
TDateTime feiertag(int year, const std::string& name, const std::string& land) {
  for (const holiday& h : holidays)
    if (name == h.name) return observed_in(h, land) ? date_of(h, year) : 0;
  return 0;
}

// Holidays are compared by exact equality, so d has to be a date without a time of day.
bool banktag(TDateTime d, const std::string& land) {
  const Word weekday = DayOfTheWeek(d);
  if (weekday == 6 || weekday == 7) return false;
  for (const holiday& h : holidays)
    if (observed_in(h, land) && date_of(h, YearOf(d)) == d) return false;
  return true;
}

TDateTime folgebanktag(TDateTime d, int n, const std::string& land) {
  auto next = [&](TDateTime day) {
    // Steps before it tests, so the result is always later than the day passed in, even if that is
    // a bank day.
    do day += 1;
    while (!banktag(day, land));
    return day;
  };
  while (!banktag(d, land)) d += 1;
  // Read once, so that date, hour and minute below belong to the same moment.
  const TDateTime now = Now();
  // Tested after d has moved to a bank day: an order given on a Saturday already stands on a later
  // day and loses no further one. Given on a Friday at 15:02 with n = 1, and no holidays near, it
  // goes to Monday here and to Tuesday in the loop.
  if (DateOf(d) == DateOf(now) &&
      (HourOf(now) > cut_off_hour || (HourOf(now) == cut_off_hour && MinuteOf(now) >= cut_off_minute)))
    d = next(d);
  for (int i = 0; i < n; ++i) d = next(d);
  return d;
}
