#pragma once
// Text fields. TStringField keeps Windows-1252 bytes, zero-terminated, in
// Size + 1 bytes; TWideStringField keeps UTF-16 code units, zero-terminated,
// in (Size + 1) * 2 bytes. Both speak UTF-8, cut a longer text to Size
// characters and store a character the code page lacks as "?".

#include <string>
#include <string_view>

#include "platform/db/Field.h"

class TStringField : public TField {
 public:
  explicit TStringField(int size = 20) : TField(ftString, size) {}

  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool v) { SetDataType(v ? ftFixedChar : ftString); }
  int DataSize() const override { return Size() + 1; }

 protected:
  TStringField(TFieldType type, int size) : TField(type, size) {}

  // The value as UTF-8; false for null.
  virtual bool ReadText(std::string& text) const;
  virtual void WriteText(std::string_view text);

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t v) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override;
  TVariant GetValue() const override { return TVariant(GetAsString()); }
  int DefaultDisplayWidth() const override { return Size(); }
};

// A GUID in its 38-character text form.
class TGuidField : public TStringField {
 public:
  TGuidField() : TStringField(ftGuid, 38) {}
};

class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(int size = 20) : TStringField(ftWideString, size) {}
  int DataSize() const override { return (Size() + 1) * 2; }

 protected:
  bool ReadText(std::string& text) const override;
  void WriteText(std::string_view text) override;
};
