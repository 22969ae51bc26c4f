#pragma once
// The engine's own date and time encodings (day number from 0001-01-01 = 1,
// milliseconds since midnight), their conversion to and from the platform's
// TDateTime, the ISO text forms and date pictures.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/foundation/VDRTypes.h"
#include "platform/rtl/DateTime.h"

using TVDRDate = int32_t;
using TVDRTime = int32_t;

#pragma pack(push, 1)
struct TVDRDateTime {
  TVDRDate Date;
  TVDRTime Time;
};
#pragma pack(pop)
static_assert(sizeof(TVDRDateTime) == 8);

constexpr int32_t VDRMSecsPerDay = 86400000;
// Day number of 1899-12-30, the platform's day 0.
constexpr int32_t VDRDateDelta = 693594;
// The day number that stands for a missing date.
constexpr TVDRDate VDREmptyDate = std::numeric_limits<int32_t>::min();

TDateTime VDRDateToDate(TVDRDate Value);
TVDRDate DateToVDRDate(TDateTime Value);
TDateTime VDRTimeToTime(TVDRTime Value);
TVDRTime TimeToVDRTime(TDateTime Value);
TDateTime VDRDateTimeToDateTime(const TVDRDateTime& Value);
TVDRDateTime DateTimeToVDRDateTime(TDateTime Value);

// True and the value for a text of the ISO shape; false for any other shape.
// An impossible date or time in the right shape raises EConvertError.
bool ISODateStrToDate(const std::string& Text, TDateTime& Value);
bool ISOTimeStrToTime(const std::string& Text, TDateTime& Value);
bool ISOTimeStampStrToDateTime(const std::string& Text, TDateTime& Value);

enum TDateFormatType : uint8_t {
  dfYYYY,
  dfYY,
  dfYEAR,
  dfQ,
  dfMONTH,
  dfMON,
  dfMM,
  dfM,
  dfRM,
  dfDDD,
  dfDD,
  dfDAY,
  dfDY,
  dfDW,
  dfD,
  dfHH12,
  dfHH24,
  dfHH,
  dfH12,
  dfH24,
  dfH,
  dfNN,
  dfN,
  dfSS,
  dfS,
  dfAMPM,
  dfText
};

struct TDateFormatToken {
  TDateFormatType TokenType;
  std::string Text;
};

// A date picture such as "DD.MM.YYYY HH24:NN" for the SQL functions that
// turn dates into text and back.
class TDateFormater {
 public:
  explicit TDateFormater(const std::string& DateFormat);

  std::string ToString(TDateTime DateTime) const;
  TDateTime ToDate(const std::string& Text) const;
  int32_t GetStringMaxSize() const;
  TVDRAdvancedFieldType GetDataType() const;
  std::string DebugGetTotenList() const;

  const std::vector<TDateFormatToken>& Tokens() const { return FDateFormat; }

 private:
  std::vector<TDateFormatToken> FDateFormat;
};
