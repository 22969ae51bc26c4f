#pragma once
// TVariant: the dataset framework's value of any field type. A deliberately
// small tagged union: null, Boolean, 64-bit integer, double, currency (an
// amount kept as double), date-time (TDateTime), UTF-8 text, raw bytes, and
// an array of values for several key or result fields at once. Conversions
// between kinds use the fixed German number and date text forms.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rtl/DateTime.h"

enum class TVarType { Null, Boolean, Integer, Double, Currency, DateTime, String, Bytes, Array };

class TVariant {
 public:
  using Bytes = std::vector<uint8_t>;
  using Array = std::vector<TVariant>;

  TVariant() = default;
  TVariant(bool v) : value_(v) {}
  TVariant(int v) : value_(int64_t{v}) {}
  TVariant(long v) : value_(int64_t{v}) {}
  TVariant(long long v) : value_(int64_t{v}) {}
  TVariant(unsigned v) : value_(int64_t{v}) {}
  TVariant(double v) : value_(v) {}
  TVariant(std::string v) : value_(std::move(v)) {}
  TVariant(std::string_view v) : value_(std::string(v)) {}
  TVariant(const char* v) : value_(std::string(v)) {}
  TVariant(Bytes v) : value_(SharedBytes{std::make_shared<const Bytes>(std::move(v))}) {}
  TVariant(Array v) : value_(std::move(v)) {}

  static TVariant Null() { return TVariant(); }
  static TVariant FromCurrency(double v);
  static TVariant FromDateTime(TDateTime v);
  static TVariant ArrayOf(std::initializer_list<TVariant> items) { return TVariant(Array(items)); }

  TVarType Type() const;
  bool IsNull() const { return Type() == TVarType::Null; }
  bool IsArray() const { return Type() == TVarType::Array; }
  bool IsNumeric() const;

  // Conversions; EConvertError when the kind cannot be converted, e.g. null
  // to a number or "abc" to an integer. True is -1 as a number, as the
  // runtime's variants have it; doubles round half to even into integers.
  bool AsBoolean() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;
  Bytes AsBytes() const;
  // The bytes of a Bytes value without a copy, kept alive by the result;
  // null for any other kind. Nobody changes them: a new value replaces them.
  std::shared_ptr<const Bytes> SharedBytesValue() const;
  const Array& AsArray() const;

  // Same kind and value; numbers and dates compare by value across integer,
  // double, currency and date-time.
  bool operator==(const TVariant& other) const;

 private:
  struct CurrencyValue {
    double v;
    bool operator==(const CurrencyValue&) const = default;
  };
  struct DateTimeValue {
    double v;
    bool operator==(const DateTimeValue&) const = default;
  };
  // Copies of a value share its bytes: a large BLOB bound as a parameter
  // reaches the engine without a copy at each hand-over.
  struct SharedBytes {
    std::shared_ptr<const Bytes> bytes;
    bool operator==(const SharedBytes& other) const { return *bytes == *other.bytes; }
  };
  using Storage = std::variant<std::monostate, bool, int64_t, double, CurrencyValue, DateTimeValue,
                               std::string, SharedBytes, Array>;
  explicit TVariant(Storage s) : value_(std::move(s)) {}
  [[noreturn]] void ConvertError(const char* target) const;

  Storage value_;
};
