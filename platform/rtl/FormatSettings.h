#pragma once
// The one set of number and date conventions the program uses (German).
// Nothing here reads the process locale: the text forms of numbers and dates
// must not change with the environment the program happens to run in.

#include <array>
#include <string>

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '.';
  char TimeSeparator = ':';
  char ListSeparator = ';';
  std::string CurrencyString = "\xE2\x82\xAC";  // €
  // Positive: 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €".
  int CurrencyFormat = 3;
  // Negative, 0..15 as the classic runtime numbers them; 8 is "-1 €".
  int NegCurrFormat = 8;
  int CurrencyDecimals = 2;
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongDateFormat = "dddd, d. mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;   // Sunday first
  // Two-digit years fall within this many years before the current year
  // and the years after it; 0 keeps them in the current century.
  int TwoDigitYearCenturyWindow = 50;

  TFormatSettings();  // the German settings
};

namespace rtl {

// The fixed German settings every formatting and parsing routine uses when
// it is not given others.
const TFormatSettings& format_settings();

}  // namespace rtl
