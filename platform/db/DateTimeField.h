#pragma once
// Date and time fields in the engine's forms: a date is the 32-bit day
// number (0001-01-01 = 1), a time the 32-bit milliseconds since midnight, a
// date-time both (day number, then milliseconds; 8 bytes). Values cross the
// interface as TDateTime; text uses the German short date and long time.

#include <cstdint>
#include <string>

#include "platform/db/Field.h"

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TDateTimeField(ftDateTime) {}

  // FormatDateTime picture for showing; empty: the settings' forms.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string v) { display_format_ = std::move(v); }
  int DataSize() const override;

 protected:
  explicit TDateTimeField(TFieldType type) : TField(type, 0) {}

  bool ReadValue(TDateTime& value) const;
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double v) override { SetAsDateTimeValue(v); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime v) override;
  TVariant GetValue() const override { return TVariant::FromDateTime(GetAsDateTime()); }
  void GetText(std::string& text, bool display) const override;
  int DefaultDisplayWidth() const override;
  bool AsMade() const override { return TField::AsMade() && display_format_.empty(); }

 private:
  std::string display_format_;
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};

class TSQLTimeStampField : public TDateTimeField {
 public:
  TSQLTimeStampField() : TDateTimeField(ftTimeStamp) {}
};

namespace db {

// The engine's date-time: day number (0001-01-01 = 1) and milliseconds.
struct engine_date_time {
  int32_t date;
  int32_t time;
};

// Time of day in milliseconds, ties to the even one; whole days carry over.
engine_date_time to_engine_date_time(TDateTime value);
TDateTime from_engine_date_time(engine_date_time value);

}  // namespace db
