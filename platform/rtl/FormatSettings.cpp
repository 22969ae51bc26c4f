/*
 * Fills in the German month and day names and hands out one shared, constant settings object.
 */
#include "platform/rtl/FormatSettings.h"

// The escape for the umlaut ends at the "r", which is no hex digit.
TFormatSettings::TFormatSettings()
    : ShortMonthNames{"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
      LongMonthNames{"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni",
                     "Juli", "August", "September", "Oktober", "November", "Dezember"},
      ShortDayNames{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
      LongDayNames{"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag",
                   "Samstag"} {}

namespace rtl {

const TFormatSettings& format_settings() {
  // Built on the first call, thread-safe.
  static const TFormatSettings settings;
  return settings;
}

}  // namespace rtl
