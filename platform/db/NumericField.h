#pragma once
// Number and Boolean fields, each keeping its value as the machine number
// of its width: smallint int16, word uint16, integer and auto-increment
// int32, largeint int64, float and currency double, Boolean int16 (0 false,
// anything else true). Text forms use the German settings.

#include <cstdint>
#include <string>

#include "platform/db/Field.h"

class TNumericField : public TField {
 public:
  // Pictures for showing and for editing (FormatFloat); empty: plain form.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string v) { display_format_ = std::move(v); }
  const std::string& EditFormat() const { return edit_format_; }
  void SetEditFormat(std::string v) { edit_format_ = std::move(v); }

 protected:
  using TField::TField;
  // The picture for a text form, or empty.
  const std::string& Picture(bool display) const;
  bool AsMade() const override { return TField::AsMade() && display_format_.empty() && edit_format_.empty(); }

 private:
  std::string display_format_;
  std::string edit_format_;
};

// Integers of every width; the range of the width always holds, MinValue
// and MaxValue narrow it unless both are 0.
class TIntegerField : public TNumericField {
 public:
  TIntegerField() : TIntegerField(ftInteger) {}

  int64_t MinValue() const { return min_; }
  void SetMinValue(int64_t v) { min_ = v; }
  int64_t MaxValue() const { return max_; }
  void SetMaxValue(int64_t v) { max_ = v; }
  int DataSize() const override;

 protected:
  explicit TIntegerField(TFieldType type) : TNumericField(type, 0) {}
  bool AsMade() const override { return TNumericField::AsMade() && min_ == 0 && max_ == 0; }

  bool ReadValue(int64_t& value) const;
  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t v) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double v) override;
  TVariant GetValue() const override { return TVariant(GetAsLargeInt()); }
  void GetText(std::string& text, bool display) const override;

 private:
  int64_t min_ = 0;
  int64_t max_ = 0;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint) {}
};

class TWordField : public TIntegerField {
 public:
  TWordField() : TIntegerField(ftWord) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TIntegerField {
 public:
  TLargeintField() : TIntegerField(ftLargeint) {}
};

// Doubles; MinValue and MaxValue limit the value unless both are 0.
class TFloatField : public TNumericField {
 public:
  TFloatField() : TFloatField(ftFloat) {}

  double MinValue() const { return min_; }
  void SetMinValue(double v) { min_ = v; }
  double MaxValue() const { return max_; }
  void SetMaxValue(double v) { max_ = v; }
  // Significant digits of the plain text form.
  int Precision() const { return precision_; }
  void SetPrecision(int v) { precision_ = v; }
  // Shown as money ("1.234,50 €"), edited with the currency's decimals.
  bool Currency() const { return currency_; }
  void SetCurrency(bool v) { currency_ = v; }
  int DataSize() const override { return 8; }

 protected:
  explicit TFloatField(TFieldType type) : TNumericField(type, 0), currency_(type == ftCurrency) {}
  bool AsMade() const override {
    return TNumericField::AsMade() && min_ == 0 && max_ == 0 && precision_ == kPrecision &&
           currency_ == (DataType() == ftCurrency);
  }

  std::string GetAsString() const override;
  void SetAsStringValue(std::string_view v) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t v) override { SetAsFloatValue(static_cast<double>(v)); }
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  TVariant GetValue() const override;
  void GetText(std::string& text, bool display) const override;

 private:
  double min_ = 0;
  double max_ = 0;
  static constexpr int kPrecision = 15;
  int precision_ = kPrecision;
  bool currency_;
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};

class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}

  // "True;False": the texts of true and false.
  const std::string& DisplayValues() const { return display_values_; }
  void SetDisplayValues(std::string v) { display_values_ = std::move(v); }
  int DataSize() const override { return 2; }

 protected:
  std::string GetAsString() const override;
  // "" stores null; otherwise a case-insensitive start of either text.
  void SetAsStringValue(std::string_view v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override;
  TVariant GetValue() const override { return TVariant(GetAsBoolean()); }
  int DefaultDisplayWidth() const override { return 5; }
  bool AsMade() const override { return TField::AsMade() && display_values_ == kDisplayValues; }

 private:
  std::string Texts(bool value) const;

  static constexpr const char* kDisplayValues = "True;False";
  std::string display_values_ = kDisplayValues;
};
